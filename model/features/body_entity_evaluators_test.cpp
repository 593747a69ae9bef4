// The body-entity evaluators on the real store and kernel: the normal offset and the extreme
// angle at the extreme point, along the view, of the face a node's identity names on a block, and
// the centre value at the centre of the body a node's link is sought in, in the view's axes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/class_module_double.h"

namespace {

using namespace evaluator_constants;

constexpr double near = 1e-9;

void expect_point(const persistent_object* item, std::int32_t word, const evaluator_vec& want,
                  const char* what) {
    const evaluator_vec got = evaluator_item_point(item, word);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

class BodyEntityEvaluators : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        ASSERT_EQ(kernel_entity_items_b(block, &count, &faces), 0);
        // The face the view's first axis leaves last: the one at x = 1.
        for (std::int32_t k = 0; k < count; ++k) {
            double box[6] = {};
            std::int32_t error = 0;
            kernel_entry_094(&faces[k], box, &error);
            ASSERT_EQ(error, 0);
            if (std::abs(box[0] - 1.0) < near && std::abs(box[3] - 1.0) < near) far_face = faces[k];
        }
        mem_free(faces);
        ASSERT_NE(far_face, 0);
        evaluator_context_current_get(&context);
        // The normal of the face's surface there, as the kernel evaluates it (the plane's own
        // sense, which may face either way).
        std::int32_t surface = 0, sense = 0, error = 0, defined = 0;
        kernel_entry_141(&far_face, &surface, &sense, &error);
        ASSERT_EQ(error, 0);
        double foot[3] = {}, uv[2] = {}, distance = 0.0;
        kernel_entry_112(&surface, extreme.data(), normal.data(), foot, uv, &distance, &defined,
                         &error);
        ASSERT_EQ(error, 0);
        ASSERT_NEAR(std::abs(normal[0]), 1.0, near) << "the face at x = 1 is square to x";
    }
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A node of the class whose identity names the far face.
    persistent_object* on_far_face(class_id cls) {
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, object_create_current(cls));
        node_identity_tag_create(node, far_face, 1);
        return node;
    }
    std::vector<persistent_object*> evaluate(persistent_object* node, std::int32_t* count) {
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        std::int32_t status = 0;  // as class operation 16 hands it over
        *count = definition_evaluator_get(node)(node, &context, slots.data(), &status);
        EXPECT_EQ(status, 0);
        std::vector<persistent_object*> items;
        for (std::int32_t k = 0; k < *count; ++k)
            items.push_back(evaluator_input_at(slots.data(), k));
        for (const persistent_object* item : items)
            EXPECT_TRUE(evaluator_item_points_finite(item)) << "no point holds a NaN or infinity";
        return items;
    }
    kernel_tag block = 0;
    kernel_tag far_face = 0;
    evaluator_context context{};
    // The extreme point of the far face along X, ties along Y and then N, and the normal of its
    // surface there.
    const evaluator_vec extreme{1, 2, 3};
    evaluator_vec normal{};
};

// The normal offset ends on the extreme point and starts its value back along the normal: value 0
// gives A = B = U P. Both classes, each with its own value word.
TEST_F(BodyEntityEvaluators, TheNormalOffsetEndsOnTheExtremePoint) {
    struct Case {
        const char* name;
        class_id cls;
        std::int32_t word;
        double value;
    };
    const Case cases[] = {
        {"a, value 0", class_module_double::class_named("normal_offset_def_a"), 5, 0.0},
        {"a, value 0.25", class_module_double::class_named("normal_offset_def_a"), 5, 0.25},
        {"b, value 2", definition_class(25), 4, 2.0},
    };
    for (const Case& c : cases) {
        persistent_object* node = on_far_face(c.cls);
        persistent_object* shown = value(c.value);
        object_ref_set(object_ref(node, NODE_DEFINITION), c.word, shown);
        std::int32_t count = 0;
        const std::vector<persistent_object*> items = evaluate(node, &count);
        ASSERT_EQ(count, 1) << c.name;
        EXPECT_EQ(evaluator_item_value_ref(items[0]), shown) << c.name;
        expect_point(items[0], EVALUATOR_INPUT_ANCHOR, extreme - c.value * normal, c.name);
        expect_point(items[0], EVALUATOR_INPUT_END, extreme, c.name);
    }
}

// The extreme angle stands at the extreme point: its end a fixed leg along the normal, its arc
// point the leg turned by the angle towards the direction's part square to the normal. Value 0
// gives C = B; a direction along the normal gives C = A + L cos(a) n.
TEST_F(BodyEntityEvaluators, TheExtremeAngleTurnsFromTheNormalTowardsTheDirection) {
    struct Case {
        const char* name;
        double degrees;
        evaluator_vec direction;
        evaluator_vec square;  // the direction's unit part square to the normal (0 if none)
    };
    const Case cases[] = {
        {"value 0", 0.0, {0, 1, 0}, {0, 1, 0}},
        {"30 degrees towards y", 30.0, {0, 3, 0}, {0, 1, 0}},
        {"60 degrees towards z, d slanted", 60.0, {1, 0, 2}, {0, 0, 1}},
        {"d along the normal", 40.0, {2, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        persistent_object* node = on_far_face(definition_class(27));
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        object_ref_set(definition, 6, value(c.degrees));
        for (std::int32_t k = 0; k < 3; ++k)
            object_ref_set(definition, 3 + k, value(c.direction[static_cast<std::size_t>(k)]));
        std::int32_t count = 0;
        const std::vector<persistent_object*> items = evaluate(node, &count);
        ASSERT_EQ(count, 1) << c.name;
        const double a = c.degrees * k_angle;
        expect_point(items[0], EVALUATOR_INPUT_ANCHOR, extreme, c.name);
        expect_point(items[0], EVALUATOR_INPUT_END, extreme + L_fixed * normal, c.name);
        expect_point(items[0], EVALUATOR_INPUT_ARC,
                     extreme + L_fixed * (std::sin(a) * c.square + std::cos(a) * normal), c.name);
    }
}

// The centre value without a child list leaves its item without points; with a link it stands at
// the centre of the body the link is sought in (its end node's result) and runs its value along
// the diagonal of the view's first two axes.
TEST_F(BodyEntityEvaluators, TheCentreValueStandsAtTheCentreOfTheLinkedBody) {
    const class_id cls = class_module_double::class_named("centre_value_def");
    persistent_object* bare = new_node();
    object_ref_set(bare, NODE_DEFINITION, object_create_current(cls));
    object_ref_set(object_ref(bare, NODE_DEFINITION), 0, value(4.0));
    std::int32_t count = 0;
    std::vector<persistent_object*> items = evaluate(bare, &count);
    ASSERT_EQ(count, 1);
    expect_point(items[0], EVALUATOR_INPUT_ANCHOR, {0, 0, 0}, "no child list: no points");
    expect_point(items[0], EVALUATOR_INPUT_END, {0, 0, 0}, "no child list: no points");

    persistent_object* node = new_node();
    object_ref_set(node, NODE_DEFINITION, object_create_current(cls));
    object_ref_set(object_ref(node, NODE_DEFINITION), 0, value(4.0));
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
    node_link_attribute_set(far_face, node, 2, 0);
    persistent_object* link = nullptr;
    one_ended_link_create(node, 2, 0, &link);
    ASSERT_NE(link, nullptr);
    items = evaluate(node, &count);
    ASSERT_EQ(count, 1);
    const evaluator_vec centre{0.5, 1.0, 1.5};
    expect_point(items[0], EVALUATOR_INPUT_ANCHOR, centre, "the block's centre");
    const evaluator_vec diagonal = evaluator_vec{1, 1, 0};
    expect_point(items[0], EVALUATOR_INPUT_END, centre + (4.0 / std::sqrt(2.0)) * diagonal,
                 "the value along the diagonal");
    EXPECT_NEAR(evaluator_length(evaluator_item_point(items[0], EVALUATOR_INPUT_END) - centre), 4.0,
                near);
}

}  // namespace
