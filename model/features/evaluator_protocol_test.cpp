// The evaluator protocol on the real store, entity database and kernel: class operation 16's root
// body keeping or dropping its array by status, the items each declaration gives (counts, indexes,
// states, reuse across evaluations), relation_def_14's length shown along a kernel edge's axis,
// the delegation of a placed instance to the node it refers to, and the refusal of more items than
// the array holds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "entitydb/entity_classes.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/class_module_double.h"

namespace {

class EvaluatorProtocol : public nodes_test::CurrentContainer {
protected:
    struct Listed {
        std::int32_t status = -1;
        std::int32_t count = -1;
        std::vector<persistent_object*> items;
        bool array = false;
    };
    static Listed listed(persistent_object* node) {
        Listed out;
        persistent_object** array = nullptr;
        evaluator_context context{};
        evaluator_context_current_get(&context);
        const std::int32_t answered =
            class_op_evaluate_list(node, &context, &array, &out.count, &out.status);
        EXPECT_EQ(answered, out.status);
        out.array = array != nullptr;
        for (std::int32_t k = 0; array != nullptr && k < out.count; ++k)
            out.items.push_back(array[k]);
        mem_free(array);
        return out;
    }
    persistent_object* node_of(persistent_object* definition, std::uint32_t mode = 0) {
        persistent_object* made = new_node();
        if (definition != nullptr) object_ref_set(made, NODE_DEFINITION, definition);
        object_word_set(made, MODEL_NODE_SIDE_MODE, mode << 16);
        return made;
    }
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A relation_def_14 node whose record's reference holds the value object and the handle.
    persistent_object* relation_14(std::uint32_t mode, persistent_object* shown,
                                   std::uint32_t handle) {
        persistent_object* reference =
            object_create_current(class_by_name("relation_reference_15"));
        object_ref_set(reference, 0, shown);
        object_word_set(reference, 1, handle);
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        relation_record_create(14, reference, nullptr, &record, &status);
        EXPECT_EQ(status, 0);
        persistent_object* definition =
            object_create_current(relation_definition_class("relation_def_14"));
        object_ref_set(definition, 2, record);
        return node_of(definition, mode);
    }
    // A kernel point, the placed point of the point-and-direction bodies (definition word 0).
    static std::uint32_t kernel_point() {
        const double at[3] = {1.0, 2.0, 3.0};
        std::int32_t point = 0, error = 0;
        kernel_entry_033(&at[0], &at[1], &at[2], &point, &error);
        EXPECT_EQ(error, 0);
        return static_cast<std::uint32_t>(point);
    }
    static std::array<double, 3> point_of(const persistent_object* item, std::int32_t word) {
        return {object_double(item, word), object_double(item, word + 2),
                object_double(item, word + 4)};
    }
    // The kernel edges of a new body, their mirror entities' handles.
    static std::vector<std::uint32_t> edge_entities(kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        EXPECT_EQ(kernel_entity_items_c(body, &count, &edges), 0);
        std::vector<std::uint32_t> out;
        for (std::int32_t k = 0; k < count; ++k)
            out.push_back(mirror_entity_make(edges[k], COMPOUND_CLASS_MEMBER));
        mem_free(edges);
        return out;
    }
};

TEST_F(EvaluatorProtocol, NodesWithoutInputsDeclareNothing) {
    // No definition; a class with no inputs; relation_def_14 outside mode 1.
    persistent_object* without_inputs = node_of(object_create_current(definition_class(4)));
    for (persistent_object* node : {node_of(nullptr), without_inputs, relation_14(2, value(1.0), 0),
                                    relation_14(0, value(1.0), 0)}) {
        const Listed got = listed(node);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.count, 0);
        EXPECT_TRUE(got.items.empty());
    }
}

// The length of relation_def_14 starts on the axis of the edge its reference names and runs the
// value along the edge's direction; the item is the same one on the next evaluation.
TEST_F(EvaluatorProtocol, Relation14ShowsItsLengthAlongTheEdgesAxis) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const std::vector<std::uint32_t> edges = edge_entities(block);
    ASSERT_FALSE(edges.empty());
    persistent_object* shown = value(2.5);
    persistent_object* node = relation_14(1, shown, edges[0]);
    const Listed got = listed(node);
    EXPECT_EQ(got.status, 0);
    ASSERT_EQ(got.count, 1);
    ASSERT_TRUE(got.array);
    const persistent_object* item = got.items[0];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(object_ref(item, EVALUATOR_INPUT_VALUE), shown);
    EXPECT_EQ(object_word(item, EVALUATOR_INPUT_INDEX), 0u);
    EXPECT_EQ(object_word(item, EVALUATOR_INPUT_STATE), std::uint32_t{evaluator_state_shown});
    const auto anchor = point_of(item, EVALUATOR_INPUT_ANCHOR);
    const auto end = point_of(item, EVALUATOR_INPUT_END);
    // A block's edge runs along one axis, its other two coordinates on the block's faces.
    std::int32_t along = -1;
    for (std::int32_t k = 0; k < 3; ++k)
        if (std::abs(end[k] - anchor[k]) > 1e-9) along = k;
    ASSERT_GE(along, 0);
    EXPECT_NEAR(std::abs(end[along] - anchor[along]), 2.5, 1e-9);
    for (std::int32_t k = 0; k < 3; ++k) {
        if (k == along) continue;
        EXPECT_NEAR(end[k], anchor[k], 1e-9);
        EXPECT_TRUE(std::abs(anchor[k]) < 1e-9 || std::abs(anchor[k] - size[k]) < 1e-9) << k;
    }
    EXPECT_EQ(listed(node).items, got.items) << "the node's item is reused";
}

// An entity without a line or circle gives no axis: the item keeps its value only, and the array
// is kept; a circle's axis is its centre and normal.
TEST_F(EvaluatorProtocol, AnEntityWithoutAnAxisKeepsTheValueOnly) {
    persistent_object* shown = value(1.0);
    const std::uint32_t loose = entitydb_test::make(container_, CLASS_POINT.value);
    persistent_object* node = relation_14(1, shown, loose);
    const Listed got = listed(node);
    EXPECT_EQ(got.status, FEATURE_AXIS_NONE);
    ASSERT_EQ(got.count, 1);
    EXPECT_TRUE(got.array);
    EXPECT_EQ(object_ref(got.items[0], EVALUATOR_INPUT_VALUE), shown);
    EXPECT_EQ(object_word(got.items[0], EVALUATOR_INPUT_STATE),
              std::uint32_t{evaluator_state_value_only});
    EXPECT_EQ(point_of(got.items[0], EVALUATOR_INPUT_END), (std::array<double, 3>{}));

    const double base[3] = {1, 2, 0}, axis[3] = {0, 0, 1};
    kernel_tag cylinder = 0;
    ASSERT_EQ(kernel_cylinder_make(base, axis, 0.5, 4.0, &cylinder), 0);
    bool circle_seen = false;
    for (const std::uint32_t edge : edge_entities(cylinder)) {
        double point[3] = {}, direction[3] = {};
        std::int32_t kind = 0, status = -1;
        feature_axis_get(&edge, point, direction, &kind, &status);
        if (status != 0 || kind != KERNEL_CIRCLE) continue;
        circle_seen = true;
        EXPECT_NEAR(point[0], 1.0, 1e-9);
        EXPECT_NEAR(point[1], 2.0, 1e-9);
        EXPECT_NEAR(std::abs(direction[2]), 1.0, 1e-9);
    }
    EXPECT_TRUE(circle_seen);
}

// body_def_1 declares its fourth input only when definition word 13 is 1; edge_pair_def switches
// off by its mode, and in mode 2 takes its second list, whose second item shows an angle.
TEST_F(EvaluatorProtocol, DeclarationsCountAndSwitchTheirItems) {
    persistent_object* definition = object_create_current(definition_class(1));
    object_word_set(definition, 0, kernel_point());
    persistent_object* body = node_of(definition);
    evaluator_context context{};
    std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
    std::int32_t status = -1;
    for (const auto& [form, expected] : {std::pair{2u, 3}, std::pair{1u, 4}}) {
        object_word_set(definition, 13, form);
        EXPECT_EQ(body_def_1_declare(body, &context, slots.data(), &status), expected) << form;
        EXPECT_EQ(status, 0);
        for (std::int32_t k = 0; k < expected; ++k)
            EXPECT_EQ(object_word(evaluator_input_at(slots.data(), k), EVALUATOR_INPUT_INDEX),
                      static_cast<std::uint32_t>(k));
    }

    struct Case {
        std::uint32_t mode;
        std::array<std::int32_t, 3> states;
        std::array<std::int32_t, 3> kinds;
    };
    const Case cases[] = {{1, {1, 0, 0}, {1, 1, 1}},
                          {2, {1, 1, 0}, {1, 0, 1}},
                          {3, {1, 0, 1}, {1, 1, 1}},
                          {0, {1, 1, 1}, {1, 1, 1}}};
    for (const Case& c : cases) {
        persistent_object* pair = node_of(object_create_current(definition_class(1)), c.mode);
        status = -1;
        ASSERT_EQ(edge_pair_declare(pair, &context, slots.data(), &status), 3) << c.mode;
        EXPECT_EQ(status, 0);
        for (std::int32_t k = 0; k < 3; ++k) {
            const persistent_object* item = evaluator_input_at(slots.data(), k);
            EXPECT_EQ(static_cast<std::int32_t>(object_word(item, EVALUATOR_INPUT_STATE)),
                      c.states[static_cast<std::size_t>(k)])
                << "mode " << c.mode << " item " << k;
            EXPECT_EQ(static_cast<std::int32_t>(object_word(item, EVALUATOR_INPUT_MEASURE)),
                      c.kinds[static_cast<std::size_t>(k)])
                << "mode " << c.mode << " item " << k;
        }
    }
}

// A placed instance declares the items of the node it refers to, evaluated under the instance's
// placement, and leaves that node's own placement record as it was. The frame angle it refers to
// names no entities: no frame, its value kept and the array with the caller.
TEST_F(EvaluatorProtocol, AnInstanceDeclaresTheItemsOfTheNodeItRefersTo) {
    persistent_object* target =
        node_of(object_create_current(relation_definition_class("relation_def_19")));
    persistent_object* instance = node(0, type_name_t9.text);
    persistent_object* definition =
        object_create_current(definition_class(DEFINITION_ROW_REFERENCED_NODE));
    persistent_object* own = new_node();
    object_ref_set(own, MODEL_NODE_REFERENCE, target);
    object_ref_set(definition, DEFINITION_OWN_NODE, own);
    object_ref_set(instance, NODE_DEFINITION, definition);
    const std::uint32_t placement_before = object_word(target, NODE_PLACEMENT_RECORD);

    const Listed got = listed(instance);
    EXPECT_EQ(got.status, FEATURE_AXIS_NONE);
    ASSERT_EQ(got.count, 1);
    EXPECT_TRUE(got.array);
    EXPECT_EQ(object_ref(got.items[0], EVALUATOR_INPUT_NODE), target);
    EXPECT_EQ(object_word(target, NODE_PLACEMENT_RECORD), placement_before);
}

// The normal offset (row 25) and the extreme angle (row 27) declare one item each: a length and an
// angle.
TEST_F(EvaluatorProtocol, TheNormalOffsetAndTheExtremeAngleDeclareOneItem) {
    for (const auto& [row, measure] : {std::pair{25, 1u}, std::pair{27, 0u}}) {
        const Listed got = listed(node_of(object_create_current(definition_class(row))));
        EXPECT_EQ(got.status, 0) << row;
        ASSERT_EQ(got.count, 1) << row;
        EXPECT_EQ(object_word(got.items[0], EVALUATOR_INPUT_MEASURE), measure) << row;
        EXPECT_EQ(object_word(got.items[0], EVALUATOR_INPUT_INDEX), 0u) << row;
    }
}

// relation_def_14 has its callback in mode 1 only; the three frame-angle classes share one.
TEST_F(EvaluatorProtocol, RelationClassesGetTheirCallbacks) {
    EXPECT_EQ(definition_evaluator_get(relation_14(1, value(1.0), 0)), relation_def_14_declare);
    EXPECT_EQ(definition_evaluator_get(relation_14(3, value(1.0), 0)), evaluator_declare_none);
    for (const char* angle : {"relation_def_19", "relation_def_30", "relation_def_31"})
        EXPECT_EQ(definition_evaluator_get(
                      node_of(object_create_current(relation_definition_class(angle)))),
                  frame_angle_declare)
            << angle;
    EXPECT_EQ(definition_evaluator_get(
                  node_of(object_create_current(relation_definition_class("relation_def_39")))),
              evaluator_declare_none);
}

// Items appended after others fit the array or are refused whole: nothing is written past it.
TEST_F(EvaluatorProtocol, MoreItemsThanTheArrayHoldsAreRefused) {
    std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY + 1> slots{};
    slots.back() = -7;
    const std::array<std::int32_t, 4> more = {11, 12, 13, 14};
    struct Case {
        std::int32_t count;
        std::int32_t added;
        std::int32_t total;
        std::int32_t status;
    };
    for (const Case c : {Case{29, 3, 32, 0}, Case{30, 3, 0, EVALUATOR_INPUTS_FULL},
                         Case{32, 1, 0, EVALUATOR_INPUTS_FULL}, Case{0, 4, 4, 0}}) {
        std::int32_t status = 0;
        EXPECT_EQ(evaluator_inputs_append(slots.data(), c.count, more.data(), c.added, &status),
                  c.total)
            << c.count << " + " << c.added;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(slots.back(), -7);
    }
    EXPECT_EQ(slots[29], 11);
    EXPECT_EQ(slots[31], 13);
}

}  // namespace

namespace {

// The members whose classes the class modules define are found by their class's name: each
// declares its count (an optional last input by a word of its definition), indexes 0..n-1, the
// lengths and angles of its list; a class of another name declares nothing.
TEST_F(EvaluatorProtocol, ClassModuleMembersAreFoundByName) {
    struct Case {
        const char* name;
        std::int32_t word;  // the definition word set (-1: none)
        std::uint32_t value;
        std::uint32_t mode;
        std::int32_t count;
        std::vector<std::uint32_t> measures;  // 1 a length, 0 an angle
    };
    const Case cases[] = {
        {"offset_frame_def", -1, 0, 0, 4, {1, 1, 1, 0}},
        {"placement_values_def_3", -1, 0, 0, 3, {1, 1, 1}},
        {"placement_values_def_4", -1, 0, 0, 4, {1, 1, 1, 1}},
        {"normal_offset_def_a", -1, 0, 0, 1, {1}},
        {"centre_value_def", -1, 0, 0, 1, {1}},
        {"edge_pair_def", -1, 0, 2, 3, {1, 0, 1}},
        {"body_def_1", 13, 1, 0, 4, {1, 1, 1, 1}},
        {"body_def_1", 13, 2, 0, 3, {1, 1, 1}},
        {"body_def_2", 14, 1, 0, 5, {1, 1, 1, 1, 1}},
        {"body_def_2", 14, 0, 0, 4, {1, 1, 1, 1}},
        {"body_def_3", 13, 1, 0, 4, {1, 1, 1, 1}},
        {"body_def_3", 13, 3, 0, 3, {1, 1, 1}},
        {"body_def_4", 12, static_cast<std::uint32_t>(BODY_DEF_4_MODE), 0, 3, {1, 1, 1}},
        {"body_def_4", 12, 2, 0, 2, {1, 1}},
        {"body_def_5", 12, 1, 0, 3, {1, 1, 1}},
        {"body_def_5", 12, 0, 0, 2, {1, 1}},
        {"body_def_6", -1, 0, 0, 6, {1, 1, 1, 1, 1, 0}},
        {"body_def_7", -1, 0, 0, 4, {1, 1, 1, 0}},
        {"body_def_8", -1, 0, 0, 5, {1, 1, 1, 1, 0}},
        {"body_def_12", -1, 0, 0, 5, {1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named(c.name));
        if (c.word >= 0) object_word_set(definition, c.word, c.value);
        if (std::strncmp(c.name, "body_def_", 9) == 0)
            object_word_set(definition, 0, kernel_point());
        persistent_object* node = node_of(definition, c.mode);
        const Listed got = listed(node);
        EXPECT_EQ(got.status, 0) << c.name;
        ASSERT_EQ(got.count, c.count) << c.name << " word " << c.word << " = " << c.value;
        for (std::int32_t k = 0; k < c.count; ++k) {
            const persistent_object* item = got.items[static_cast<std::size_t>(k)];
            EXPECT_EQ(object_ref(item, EVALUATOR_INPUT_NODE), node) << c.name;
            EXPECT_EQ(object_word(item, EVALUATOR_INPUT_INDEX), static_cast<std::uint32_t>(k))
                << c.name;
            EXPECT_EQ(object_word(item, EVALUATOR_INPUT_MEASURE),
                      c.measures[static_cast<std::size_t>(k)])
                << c.name << " item " << k;
        }
    }
    // The edge pair switches off its third item in mode 2 through the dispatch too.
    const Listed pair = listed(
        node_of(object_create_current(class_module_double::class_named("edge_pair_def")), 2));
    ASSERT_EQ(pair.count, 3);
    EXPECT_EQ(object_word(pair.items[2], EVALUATOR_INPUT_STATE),
              std::uint32_t{evaluator_state_off});
}

}  // namespace
