// The placed-frame evaluators on the real store and kernel: a kernel point placed with parameter
// directions, items that stand off the body by a screen-sized length (which follows the view's
// scale while each item keeps its model length), side directions turned to face the viewer, the
// view's first axis as side when the direction runs along the view, and a flat cone's leg kept as
// its value only.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/class_module_double.h"

namespace {

using namespace evaluator_constants;

constexpr double near = 1e-9;

evaluator_vec point_of(const persistent_object* item, std::int32_t word) {
    return evaluator_item_point(item, word);
}
evaluator_vec span_of(const persistent_object* item) {
    return point_of(item, EVALUATOR_INPUT_END) - point_of(item, EVALUATOR_INPUT_ANCHOR);
}
void expect_vec(const evaluator_vec& got, const evaluator_vec& want, const char* what) {
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

class PlacedFrameEvaluators : public nodes_test::CurrentContainer {
protected:
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A body of the class at (1, 2, 3) along u (and w for body_def_6), its values from the word.
    persistent_object* body(const char* name, const evaluator_vec& u, const evaluator_vec* w,
                            std::int32_t first_value, const std::vector<double>& values) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named(name));
        const double at[3] = {1.0, 2.0, 3.0};
        std::int32_t point = 0, error = 0;
        kernel_entry_033(&at[0], &at[1], &at[2], &point, &error);
        EXPECT_EQ(error, 0);
        object_word_set(definition, 0, static_cast<std::uint32_t>(point));
        for (std::size_t k = 0; k < 3; ++k) {
            object_ref_set(definition, 3 + static_cast<std::int32_t>(k), value(u[k]));
            if (w != nullptr)
                object_ref_set(definition, 6 + static_cast<std::int32_t>(k), value((*w)[k]));
        }
        for (std::size_t k = 0; k < values.size(); ++k)
            object_ref_set(definition, first_value + static_cast<std::int32_t>(k),
                           value(values[k]));
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, definition);
        return node;
    }
    static std::vector<persistent_object*> evaluate(persistent_object* node, double scale) {
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        evaluator_context context{};
        evaluator_context_current_get(&context);
        context.scale = scale;
        std::int32_t status = -1;
        const std::int32_t count =
            definition_evaluator_get(node)(node, &context, slots.data(), &status);
        EXPECT_EQ(status, 0);
        std::vector<persistent_object*> items;
        for (std::int32_t k = 0; k < count; ++k)
            items.push_back(evaluator_input_at(slots.data(), k));
        for (const persistent_object* item : items)
            EXPECT_TRUE(evaluator_item_points_finite(item)) << "no point holds a NaN or infinity";
        return items;
    }
    const evaluator_vec O{1, 2, 3};
};

// Halving the view's scale doubles the screen offset: items 0 to 2 of body_def_6 and item 1 of
// body_def_7 move their anchors by the offset's growth along their stand-off direction, while each
// B - A keeps its model length.
TEST_F(PlacedFrameEvaluators, HalvingTheScaleMovesTheAnchorsAndKeepsTheLengths) {
    const evaluator_vec u{0, 0, -1}, w{1, 0, -0.5};
    const std::vector<double> values6 = {6.0, 4.0, 5.0, 1.0, 2.0, 60.0};
    persistent_object* hole = body("body_def_6", u, &w, 9, values6);
    const std::vector<persistent_object*> near_view = evaluate(hole, 2.0);
    std::vector<evaluator_vec> anchors, spans;
    for (const persistent_object* item : near_view) {
        anchors.push_back(point_of(item, EVALUATOR_INPUT_ANCHOR));
        spans.push_back(span_of(item));
    }
    const std::vector<persistent_object*> far_view = evaluate(hole, 1.0);
    ASSERT_EQ(far_view.size(), 6u);
    const double growth = handle_size / 1.0 - handle_size / 2.0;
    // The stand-off directions: N' for item 0, u for item 1, W' for item 2, each of n and w
    // reversed when it faces the viewer (its part along the view's normal at 0 or above).
    const auto shown = [](const evaluator_vec& v) {
        return evaluator_dot(v, evaluator_vec{0, 0, 1}) >= 0.0 ? -1.0 * v : v;
    };
    const evaluator_vec w_unit = evaluator_normalised(w, 0.0);
    const evaluator_vec n_unit = evaluator_normalised(evaluator_cross(u, w_unit), 0.0);
    const evaluator_vec offsets[3] = {shown(n_unit), u, shown(w_unit)};
    for (std::size_t k = 0; k < 6; ++k) {
        const evaluator_vec moved = point_of(far_view[k], EVALUATOR_INPUT_ANCHOR) - anchors[k];
        expect_vec(moved, k < 3 ? growth * offsets[k] : evaluator_vec{}, "anchor moves");
        expect_vec(span_of(far_view[k]), spans[k], "B - A keeps its model length");
    }
    EXPECT_NEAR(evaluator_length(spans[0]), 6.0, near);
    EXPECT_NEAR(evaluator_length(spans[1]), 4.0, near);
    EXPECT_NEAR(evaluator_length(spans[2]), 5.0, near);

    persistent_object* step = body("body_def_7", u, nullptr, 6, {6.0, 5.0, 2.0, 30.0});
    const std::vector<persistent_object*> step_near = evaluate(step, 2.0);
    const evaluator_vec before = point_of(step_near[1], EVALUATOR_INPUT_ANCHOR);
    const std::vector<persistent_object*> step_far = evaluate(step, 1.0);
    ASSERT_EQ(step_far.size(), 4u);
    // u runs along the view's normal: the side is the view's first axis.
    expect_vec(point_of(step_far[1], EVALUATOR_INPUT_ANCHOR) - before,
               growth * evaluator_vec{1, 0, 0}, "item 1 moves along the first axis");
    expect_vec(point_of(step_far[0], EVALUATOR_INPUT_ANCHOR), O + evaluator_vec{3, 0, 0},
               "the diameter about the axis along the first axis");
    expect_vec(point_of(step_far[0], EVALUATOR_INPUT_END), O - evaluator_vec{3, 0, 0},
               "the diameter about the axis along the first axis");
    expect_vec(span_of(step_far[1]), 5.0 * u, "the depth along u");
}

// A second direction facing the viewer is reversed for item 0 and moves the base by a * k_half
// along w; one facing away is shown as it is.
TEST_F(PlacedFrameEvaluators, ADirectionFacingTheViewerIsReversed) {
    const evaluator_vec u{1, 0, 0};
    const std::vector<double> values = {6.0, 4.0, 5.0, 1.0, 2.0, 60.0};
    struct Case {
        const char* name;
        evaluator_vec w;
        bool faces;
    };
    for (const Case& c :
         {Case{"away", {0, 0.6, -0.8}, false}, Case{"towards", {0, 0.6, 0.8}, true}}) {
        const std::vector<persistent_object*> items =
            evaluate(body("body_def_6", u, &c.w, 9, values), 1.0);
        ASSERT_EQ(items.size(), 6u) << c.name;
        const evaluator_vec shown = (c.faces ? -1.0 : 1.0) * c.w;
        expect_vec(span_of(items[0]), 6.0 * shown, c.name);
        // Item 2 stands off the base along W' by the screen offset: the base is its anchor less
        // that offset.
        const evaluator_vec base = point_of(items[2], EVALUATOR_INPUT_ANCHOR) - handle_size * shown;
        const evaluator_vec n = evaluator_cross(u, c.w);
        const double f_n = evaluator_dot(n, evaluator_vec{0, 0, 1}) >= 0.0 ? 1.0 : 0.0;
        expect_vec(base, O + ((c.faces ? 1.0 : 0.0) * 6.0 * 0.5) * c.w + (4.0 * f_n * 0.5) * n,
                   c.name);
    }
}

// A flat cone (angle 0) has no finite leg: the item keeps its value only; the others are shown.
TEST_F(PlacedFrameEvaluators, AFlatConeKeepsItsLegAsAValue) {
    const evaluator_vec u{0, 0, -1}, w{1, 0, 0};
    const std::vector<persistent_object*> hole =
        evaluate(body("body_def_6", u, &w, 9, {6.0, 4.0, 5.0, 1.0, 2.0, 0.0}), 1.0);
    ASSERT_EQ(hole.size(), 6u);
    EXPECT_EQ(evaluator_item_state(hole[4]), evaluator_state_value_only);
    EXPECT_EQ(evaluator_item_state(hole[0]), evaluator_state_shown);
    const std::vector<persistent_object*> step =
        evaluate(body("body_def_7", u, nullptr, 6, {6.0, 5.0, 2.0, 0.0}), 1.0);
    ASSERT_EQ(step.size(), 4u);
    EXPECT_EQ(evaluator_item_state(step[2]), evaluator_state_value_only);
    EXPECT_EQ(evaluator_item_state(step[3]), evaluator_state_shown);
}

}  // namespace
