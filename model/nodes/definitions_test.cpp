// The definition classes and their dispatch on the real object store after the services'
// start-up: what each (class, variant) chooses, in the order that makes the solid features win
// over the later rows, and the inputs of a node read into an array and written back.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_inner.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"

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
        EXPECT_EQ(definition_create_handler_get(definition, c.variant), feature_create_nothing);
    }
}

TEST_F(DefinitionDispatch, EvaluatorsChooseByClassAndMode) {
    struct Case {
        std::int32_t row;  // 0: no definition
        std::uint32_t mode;
        std::int32_t chosen;
    };
    const Case cases[] = {
        {0, 0, CHOSE_DEFAULT}, {3, 0, 3},   {4, 0, CHOSE_DEFAULT},
        {7, 0, CHOSE_DEFAULT}, {30, 0, 30}, {31, 0, CHOSE_DEFAULT},
        {48, 0, 35},           {49, 0, 35}, {38, 0, CHOSE_DEFAULT},
        {38, 1, 38},           {62, 0, 62}, {63, 0, CHOSE_DEFAULT},
    };
    for (const Case& c : cases) {
        persistent_object* node = node_of(c.row == 0 ? nullptr : definition_of_row(c.row));
        object_word_set(node, MODEL_NODE_SIDE_MODE, c.mode << 16);
        EXPECT_EQ(nodes_inner::definition_evaluator_choice(node).row, c.chosen)
            << "row " << c.row << " mode " << c.mode;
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
