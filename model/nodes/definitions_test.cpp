// The definition classes and their dispatch on the real object store after the services'
// start-up: what each (class, variant) chooses, in the order that makes the solid features win
// over the later rows, and the inputs of a node read into an array and written back.
#include <gtest/gtest.h>

#include <vector>

#include "model/features/solid_feature_create.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using nodes_inner::CHOSE_DEFAULT;
using nodes_inner::CHOSE_WITHOUT_DEFINITION;

class DefinitionDispatch : public nodes_test::CurrentModel {
protected:
    persistent_object* node_of(persistent_object* definition) {
        persistent_object* made = new_node();
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        return made;
    }
    static persistent_object* definition_of_row(std::int32_t row) {
        return object_create(definition_class(row));
    }
};

TEST_F(DefinitionDispatch, CreationChoosesByClassAndVariant) {
    // A solid feature whose class is derived from the family's base, and a class of no row.
    static const class_id solid =
        class_define("probe_solid_feature", definition_class(DEFINITION_ROW_SOLID_FEATURE), 1);
    static const class_id unlisted = class_define("probe_unlisted", definition_root_class(), 1);
    static const class_id below_eight = class_define("probe_below_eight", definition_class(8), 0);
    struct Case {
        class_id cls;  // CLASS_NONE: no definition
        char variant;
        std::int32_t row;
        char chosen_variant;
    };
    const Case cases[] = {
        {CLASS_NONE, '&', CHOSE_WITHOUT_DEFINITION, '&'},
        {CLASS_NONE, 'x', CHOSE_DEFAULT, 0},
        {definition_class(1), 0, 1, 0},
        {definition_class(4), 0, CHOSE_DEFAULT, 0},
        {definition_class(6), 0, 6, 0},
        {solid, 0, DEFINITION_ROW_SOLID_FEATURE, 0},
        {definition_class(7), 0, CHOSE_DEFAULT, 0},
        {definition_class(8), 0, 8, 0},
        {definition_class(25), ',', 25, ','},
        {definition_class(25), '-', 25, '-'},
        {definition_class(25), 'x', CHOSE_DEFAULT, 0},
        {definition_class(27), ' ', 27, ' '},
        {definition_class(27), '!', 27, '!'},
        {definition_class(27), ',', CHOSE_DEFAULT, 0},
        {definition_class(30), 0, CHOSE_DEFAULT, 0},
        {definition_class(63), 0, 63, 0},
        {definition_class(64), 0, CHOSE_DEFAULT, 0},  // warned of: listed for inputs only
        {unlisted, 0, CHOSE_DEFAULT, 0},              // warned of
        {below_eight, 0, CHOSE_DEFAULT, 0},           // rows match their own class only
    };
    for (const Case& c : cases) {
        const persistent_object* definition = c.cls == CLASS_NONE ? nullptr : object_create(c.cls);
        const nodes_inner::dispatch_choice chosen =
            nodes_inner::definition_create_choice(definition, c.variant);
        EXPECT_EQ(chosen.row, c.row) << class_name(c.cls) << " '" << c.variant << "'";
        EXPECT_EQ(chosen.variant, c.chosen_variant) << class_name(c.cls);
        // The default choices make nothing; a kind's own row names its module's handler, the
        // solid features the creation of their body.
        const bool nothing = c.row == CHOSE_DEFAULT || c.row == CHOSE_WITHOUT_DEFINITION;
        // Rows 25 and 27 name the normal offset's and the extreme angle's handlers by side code.
        const node_create_fn own =
            c.row == 25   ? (c.variant == ',' ? normal_offset_handler_b : normal_offset_handler_c)
            : c.row == 27 ? (c.variant == ' ' ? extreme_angle_handler_a : extreme_angle_handler_b)
                          : feature_create_nothing;
        const node_create_fn expected = c.row == DEFINITION_ROW_SOLID_FEATURE ? solid_feature_create
                                        : nothing ? creation_handler_none
                                                  : own;
        EXPECT_EQ(definition_create_handler_get(definition, c.variant), expected)
            << class_name(c.cls) << " '" << c.variant << "'";
    }
}

TEST_F(DefinitionDispatch, EvaluatorsChooseByClassAndMode) {
    struct Case {
        std::int32_t row;  // 0: no definition
        std::uint32_t mode;
        std::int32_t chosen;
    };
    const std::int32_t solid = DEFINITION_ROW_SOLID_FEATURE;
    const Case cases[] = {
        {0, 0, CHOSE_DEFAULT}, {3, 0, 3},   {4, 0, CHOSE_DEFAULT},
        {7, 0, CHOSE_DEFAULT}, {30, 0, 30}, {31, 0, CHOSE_DEFAULT},
        {48, 0, 35},           {49, 0, 35}, {38, 0, CHOSE_DEFAULT},
        {38, 1, 38},           {62, 0, 62}, {63, 0, CHOSE_DEFAULT},
        {25, 0, 25},           {27, 2, 27}, {solid, 0, solid},
    };
    for (const Case& c : cases) {
        persistent_object* node = node_of(c.row == 0 ? nullptr : definition_of_row(c.row));
        object_word_set(node, MODEL_NODE_SIDE_MODE, c.mode << 16);
        EXPECT_EQ(nodes_inner::definition_evaluator_choice(node).row, c.chosen)
            << "row " << c.row << " mode " << c.mode;
        // A placed instance declares the items of the node it refers to; rows 25 and 27 are the
        // normal offset and the extreme angle.
        node_evaluate_fn wanted = feature_evaluate_nothing;
        if (c.chosen == CHOSE_DEFAULT) wanted = evaluator_declare_none;
        if (c.chosen == DEFINITION_ROW_REFERENCED_NODE) wanted = referenced_node_declare;
        if (c.chosen == 25) wanted = normal_offset_b_declare;
        if (c.chosen == 27) wanted = extreme_angle_declare;
        if (c.chosen == DEFINITION_ROW_SOLID_FEATURE) wanted = solid_feature_evaluate;
        EXPECT_EQ(definition_evaluator_get(node), wanted) << "row " << c.row << " mode " << c.mode;
    }
}

TEST_F(DefinitionDispatch, FlattenListsTheInputsOfTheClass) {
    std::uint32_t* array = nullptr;
    EXPECT_EQ(definition_flatten(node_of(nullptr), &array), 0);
    EXPECT_EQ(array, nullptr);

    // Row 30: words 0 to 5, word 8 only when set, word 9 only when set.
    persistent_object* thirty = definition_of_row(30);
    for (std::int32_t w = 0; w < 10; ++w)
        object_word_set(thirty, w, 100u + static_cast<std::uint32_t>(w));
    object_word_set(thirty, 8, 0);
    ASSERT_EQ(definition_flatten(node_of(thirty), &array), 7);
    EXPECT_EQ(std::vector<std::uint32_t>(array, array + 7),
              (std::vector<std::uint32_t>{100, 101, 102, 103, 104, 105, 109}));
    mem_free(array);

    // Row 62: word 3, one element of word 4's block, two of word 5's, word 6, every element of
    // the blocks in words 7 and 8: sized from the blocks, here beyond any fixed list.
    persistent_object* sixty_two = definition_of_row(62);
    const std::int32_t block_sizes[4][2] = {{4, 3}, {5, 3}, {7, 20}, {8, 12}};
    std::uint32_t next = 1;
    for (const auto& [w, size] : block_sizes) {
        persistent_object* block = value_block_create(int_block_class, size);
        for (std::int32_t e = 0; e < size; ++e) value_block_elements(block)[e] = next++;
        object_word_set(sixty_two, w, object_id(block));
    }
    object_word_set(sixty_two, 3, 900);
    object_word_set(sixty_two, 6, 901);
    const std::int32_t count = definition_flatten(node_of(sixty_two), &array);
    ASSERT_EQ(count, 1 + 1 + 2 + 1 + 20 + 12);
    EXPECT_EQ(array[0], 900u);
    EXPECT_EQ(array[1], 1u);  // element 0 of word 4's block
    EXPECT_EQ(array[2], 4u);  // elements 0 and 1 of word 5's block
    EXPECT_EQ(array[3], 5u);
    EXPECT_EQ(array[4], 901u);
    EXPECT_EQ(array[5], 7u);  // word 7's block from its first element
    EXPECT_EQ(array[count - 1], next - 1);
    mem_free(array);

    // An entity list takes the first 8, 6 or no elements of its block by its form word.
    static const class_id entity_list =
        class_define("probe_entity_list", definition_class(DEFINITION_ROW_ENTITY_LIST), 0);
    const std::uint32_t forms[][2] = {{1, 8}, {3, 6}, {2, 0}, {5, 0}};
    for (const auto& [form, taken] : forms) {
        persistent_object* list = object_create(entity_list);
        persistent_object* block = value_block_create(int_block_class, 10);
        object_word_set(list, 4, object_id(block));
        object_word_set(list, 5, form);
        EXPECT_EQ(definition_flatten(node_of(list), &array), 3 + static_cast<std::int32_t>(taken))
            << "form " << form;
        mem_free(array);
    }
}

TEST_F(DefinitionDispatch, RestoreWritesTheInputsBackInTheirOrder) {
    // Row 63: a nonzero first value clears word 47 before word 40 is written, a nonzero second
    // value clears word 39; word 49 keeps its value.
    persistent_object* definition = definition_of_row(63);
    for (std::int32_t w = 39; w < 50; ++w)
        object_word_set(definition, w, 500u + static_cast<std::uint32_t>(w));
    persistent_object* node = node_of(definition);
    const std::uint32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    definition_restore(node, values);
    EXPECT_EQ(object_word(definition, 47), 0u);
    EXPECT_EQ(object_word(definition, 39), 0u);
    const std::int32_t written[8] = {40, 41, 43, 42, 44, 45, 46, 49};
    for (std::int32_t k = 0; k < 7; ++k)
        EXPECT_EQ(object_word(definition, written[k]), values[k]) << "word " << written[k];
    EXPECT_EQ(object_word(definition, 49), 549u);

    // A round trip through an array keeps a row 30 definition as it was.
    persistent_object* thirty = definition_of_row(30);
    for (std::int32_t w = 0; w < 10; ++w)
        object_word_set(thirty, w, 10u + static_cast<std::uint32_t>(w));
    persistent_object* thirty_node = node_of(thirty);
    std::uint32_t* array = nullptr;
    const std::int32_t count = definition_flatten(thirty_node, &array);
    ASSERT_EQ(count, 8);
    for (std::int32_t k = 0; k < count; ++k) array[k] += 1000;
    definition_restore(thirty_node, array);
    mem_free(array);
    for (std::int32_t w = 0; w < 10; ++w)
        EXPECT_EQ(object_word(thirty, w), (w == 6 || w == 7 ? 10u : 1010u) + w) << "word " << w;
}

}  // namespace

namespace {

using nodes_inner::CHOSE_COPY_NAME;
using nodes_inner::CHOSE_GROUP_HEAD;
using nodes_inner::CHOSE_LIST_NAME;
using nodes_inner::CHOSE_NONE;
using nodes_inner::CHOSE_SHARED_R1;
using testsupport::raised;

TEST_F(DefinitionDispatch, SecondEvaluatorsAndChildrenCollectors) {
    const struct {
        std::int32_t row;  // 0: no definition
        std::int32_t second;
        std::int32_t children;
    } cases[] = {
        {0, CHOSE_DEFAULT, CHOSE_DEFAULT},
        {11, CHOSE_DEFAULT, CHOSE_DEFAULT},
        {12, 12, CHOSE_DEFAULT},
        {13, 12, CHOSE_DEFAULT},
        {14, 12, CHOSE_DEFAULT},
        {23, CHOSE_DEFAULT, 23},
        {25, CHOSE_DEFAULT, 25},
        {27, CHOSE_DEFAULT, 27},
        {28, CHOSE_DEFAULT, CHOSE_DEFAULT},
        {30, CHOSE_DEFAULT, CHOSE_DEFAULT},
    };
    for (const auto& c : cases) {
        persistent_object* node = c.row == 0 ? new_node() : node_of(definition_of_row(c.row));
        EXPECT_EQ(nodes_inner::definition_evaluator2_choice(node).row, c.second) << c.row;
        EXPECT_EQ(nodes_inner::definition_children_choice(node).row, c.children) << c.row;
        EXPECT_EQ(definition_evaluator2_get(node),
                  c.second == 12 ? node_result_build_a : node_result_build_b)
            << c.row;
        EXPECT_EQ(definition_children_collector_get(node), feature_collect_nothing);
    }
}

// The references collectors: the type-name tests decide before the classes, and the group
// head's test comes between rows 31 and 58.
TEST_F(DefinitionDispatch, ReferencesCollectorsTestTypeNamesFirst) {
    static const class_id solid =
        class_define("probe_references_solid", definition_class(DEFINITION_ROW_SOLID_FEATURE), 1);
    const struct {
        const char* type_name;
        class_id cls;  // CLASS_NONE: no definition
        std::int32_t chosen;
    } cases[] = {
        {type_name_t4b.text, CLASS_NONE, CHOSE_COPY_NAME},
        {type_name_t14.text, definition_class(1), CHOSE_SHARED_R1},
        {nullptr, CLASS_NONE, CHOSE_DEFAULT},
        {type_name_t5.text, CLASS_NONE, CHOSE_DEFAULT},
        {type_name_t5.text, definition_class(1), CHOSE_LIST_NAME},
        {nullptr, definition_class(61), 61},
        {nullptr, definition_class(7), 1},
        {nullptr, definition_class(4), 1},
        {nullptr, definition_class(11), 9},
        {nullptr, definition_class(14), 12},
        {nullptr, definition_class(17), 16},
        {nullptr, definition_class(22), 18},
        {nullptr, definition_class(31), 31},
        {type_name_t4.text, definition_class(31), 31},
        {type_name_t4.text, definition_class(6), CHOSE_GROUP_HEAD},
        {type_name_t4.text, solid, CHOSE_GROUP_HEAD},
        {nullptr, definition_class(6), 6},
        {nullptr, solid, DEFINITION_ROW_SOLID_FEATURE},
        {nullptr, definition_class(60), 60},
        {nullptr, definition_class(29), CHOSE_SHARED_R1},
        {nullptr, definition_class(59), 59},
        {nullptr, definition_class(40), CHOSE_DEFAULT},
    };
    for (const auto& c : cases) {
        persistent_object* node = c.cls == CLASS_NONE ? new_node() : node_of(object_create(c.cls));
        node_type_name_set(node, c.type_name);
        EXPECT_EQ(nodes_inner::definition_references_choice(node).row, c.chosen)
            << (c.type_name == nullptr ? "-" : c.type_name) << " " << class_name(c.cls);
        EXPECT_EQ(definition_references_collector_get(node), feature_collect_nothing);
    }
}

TEST_F(DefinitionDispatch, ParameterHandlersAndEvaluators) {
    static const class_id parameter_node = class_define("probe_parameter_node", CLASS_NONE, PARAMETER_NODE_WORDS);
    parameter_node_class_bind(parameter_node);
    // Row 6 has a handler of its own but the default evaluator.
    const struct {
        std::int32_t row;  // 0: no definition
        std::int32_t handler;
        std::int32_t evaluator;
    } cases[] = {
        {0, CHOSE_NONE, CHOSE_NONE}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {6, 6, CHOSE_DEFAULT}};
    for (const auto& c : cases) {
        persistent_object* definition =
            c.row == 0 ? nullptr : object_create(parameter_definition_class(c.row));
        persistent_object* node = object_create(parameter_node);
        object_word_set(node, PARAMETER_NODE_DEFINITION, object_id(definition));
        EXPECT_EQ(nodes_inner::parameter_handler_choice(definition).row, c.handler) << c.row;
        EXPECT_EQ(nodes_inner::parameter_evaluator_choice(node).row, c.evaluator) << c.row;
        EXPECT_EQ(parameter_handler_get(definition) == nullptr, c.handler == CHOSE_NONE);
        EXPECT_EQ(parameter_evaluator_get(node) == nullptr, c.evaluator == CHOSE_NONE);
    }
    // An unlisted class falls back on the default; rows 3 and 4 have no routine at all.
    persistent_object* other = object_create(definition_class(2));
    EXPECT_EQ(nodes_inner::parameter_handler_choice(other).row, CHOSE_DEFAULT);
    std::int32_t value = 7;
    parameter_handler_get(other)(other, &value);
    EXPECT_EQ(value, 0);
    for (const std::int32_t refused : {3, 4}) {
        persistent_object* definition = object_create(parameter_definition_class(refused));
        EXPECT_EQ(raised([&] { (void)parameter_handler_get(definition); }), GENERIC_ERROR_CODE);
    }
}

TEST_F(DefinitionDispatch, RelationHandlersChooseByTheTargetsClass) {
    static const class_id relation_record = class_define("probe_relation_record", CLASS_NONE, 10);
    relation_record_class_bind(relation_record);
    static const class_id derived_f =
        class_define("probe_derived_f", relation_target_class(RELATION_TARGET_F), 0);
    const std::int32_t d_last = RELATION_TARGET_E_FIRST - 1;
    const std::int32_t e_last = RELATION_TARGET_F - 1;
    const struct {
        class_id cls;  // CLASS_NONE: no target
        std::int32_t a;
        std::int32_t b;
        std::int32_t kind;
    } cases[] = {
        {CLASS_NONE, CHOSE_DEFAULT, CHOSE_NONE, CHOSE_DEFAULT},
        {relation_target_class(RELATION_TARGET_A), 1, 1, CHOSE_DEFAULT},
        {relation_target_class(RELATION_TARGET_B), 2, 2, CHOSE_DEFAULT},
        {relation_target_class(RELATION_TARGET_C), 3, CHOSE_DEFAULT, 3},
        {relation_target_class(d_last), RELATION_TARGET_D_FIRST, CHOSE_DEFAULT,
         RELATION_TARGET_D_FIRST},
        {relation_target_class(e_last), CHOSE_DEFAULT, CHOSE_DEFAULT, RELATION_TARGET_E_FIRST},
        {derived_f, CHOSE_DEFAULT, CHOSE_DEFAULT, CHOSE_DEFAULT},
        {definition_class(3), CHOSE_DEFAULT, CHOSE_DEFAULT, CHOSE_DEFAULT},
    };
    for (const auto& c : cases) {
        persistent_object* target = c.cls == CLASS_NONE ? nullptr : object_create(c.cls);
        persistent_object* record = object_create(relation_record);
        object_word_set(record, RELATION_RECORD_TARGET, object_id(target));
        EXPECT_EQ(nodes_inner::reference_handler_a_choice(target).row, c.a) << class_name(c.cls);
        EXPECT_EQ(nodes_inner::reference_handler_b_choice(record).row, c.b) << class_name(c.cls);
        EXPECT_EQ(nodes_inner::relation_kind_choice(record).row, c.kind) << class_name(c.cls);
        EXPECT_EQ(reference_handler_b_get(record) == nullptr, c.b == CHOSE_NONE);
        EXPECT_NE(reference_handler_a_get(target), nullptr);
        EXPECT_NE(relation_kind_handler_get(record), nullptr);
    }
    EXPECT_EQ(relation_target_row_of(derived_f), RELATION_TARGET_F);
}

}  // namespace

namespace {

// A class that the creation table does not list gets the default handler with one warning each
// time it is asked; a listed class and a node without definition are asked without one.
TEST_F(DefinitionDispatch, AnUnlistedClassIsWarnedOfOnce) {
    static const class_id unlisted =
        class_define("probe_unlisted_warned", definition_root_class(), 1);
    const struct {
        const char* what;
        const persistent_object* definition;
        char variant;
        std::int32_t warnings;
        node_create_fn handler;
    } cases[] = {
        {"unlisted", object_create(unlisted), 0, 1, creation_handler_none},
        {"listed for inputs only", object_create(definition_class(64)), 0, 1,
         creation_handler_none},
        {"listed", object_create(definition_class(1)), 0, 0, feature_create_nothing},
        {"no definition", nullptr, '&', 0, creation_handler_none},
    };
    for (const auto& c : cases) {
        std::int32_t before = 0, after = 0, errors = 0, generic = 0;
        error_counts(&before, &errors, &generic);
        EXPECT_EQ(definition_create_handler_get(c.definition, c.variant), c.handler) << c.what;
        error_counts(&after, &errors, &generic);
        EXPECT_EQ(after - before, c.warnings) << c.what;
    }
}

}  // namespace
