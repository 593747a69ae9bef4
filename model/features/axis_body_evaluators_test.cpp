// The point-and-axis evaluators on the real store and kernel, a table of the cases their shapes
// turn on: a height of 0 shown as a tiny one, the side of the second direction the view sees, the
// second size of a cylinder beyond its diameter, a hole's flat bottom, the holes of mode 2 showing
// only their diameters, a view along the axis, and a cylinder seen along its axis. Every item of
// every case holds finite points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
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

evaluator_vec anchor_of(const persistent_object* item) {
    return evaluator_item_point(item, EVALUATOR_INPUT_ANCHOR);
}
evaluator_vec end_of(const persistent_object* item) {
    return evaluator_item_point(item, EVALUATOR_INPUT_END);
}
void expect_vec(const evaluator_vec& got, const evaluator_vec& want, const std::string& what) {
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

class AxisBodyEvaluators : public nodes_test::CurrentContainer {
protected:
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A body of the class at (1, 2, 3) along the axis, with value objects in the words given.
    persistent_object* body(const char* name, const evaluator_vec& axis,
                            const std::map<std::int32_t, double>& values, std::uint32_t mode = 0) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named(name));
        const double at[3] = {1.0, 2.0, 3.0};
        std::int32_t point = 0, error = 0;
        kernel_entry_033(&at[0], &at[1], &at[2], &point, &error);
        EXPECT_EQ(error, 0);
        object_word_set(definition, 0, static_cast<std::uint32_t>(point));
        for (std::size_t k = 0; k < 3; ++k)
            object_ref_set(definition, 3 + static_cast<std::int32_t>(k), value(axis[k]));
        for (const auto& [word, number] : values) object_ref_set(definition, word, value(number));
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, definition);
        object_word_set(node, MODEL_NODE_SIDE_MODE, mode << 16);
        return node;
    }
    static std::vector<persistent_object*> evaluate(persistent_object* node) {
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        evaluator_context context{};
        evaluator_context_current_get(&context);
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
    const evaluator_vec X{1, 0, 0}, Y{0, 1, 0}, N{0, 0, 1};
    const double h = handle_size;  // the view's scale is 1
};

// body_def_8: a height of 0 is shown as 1e-7; seen from the side its second direction faces, the
// base moves by a * k_off along W and the first size points along -W.
TEST_F(AxisBodyEvaluators, TheRectangularBodyShowsItsSizesOnTheSideSeen) {
    struct Case {
        const char* name;
        evaluator_vec w;
        double height;
        bool faces;
    };
    const Case cases[] = {{"height 0, w away from the viewer", {0, 0.6, -0.8}, 0.0, false},
                          {"height 2, w towards the viewer", {0, 0.6, 0.8}, 2.0, true}};
    const evaluator_vec u = X;
    for (const Case& c : cases) {
        persistent_object* node =
            body("body_def_8", u, {{9, 6.0}, {10, 4.0}, {11, c.height}, {12, 1.0}, {13, 0.0}});
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        for (std::size_t k = 0; k < 3; ++k)
            object_ref_set(definition, 6 + static_cast<std::int32_t>(k), value(c.w[k]));
        const std::vector<persistent_object*> items = evaluate(node);
        ASSERT_EQ(items.size(), 5u) << c.name;
        const evaluator_vec w_shown = c.faces ? -1.0 * c.w : c.w;
        expect_vec(end_of(items[0]) - anchor_of(items[0]), 6.0 * w_shown, c.name);
        const double shown_height = c.height > 0.0 ? c.height : small_height;
        expect_vec(end_of(items[2]) - anchor_of(items[2]), shown_height * u, c.name);
        const evaluator_vec n = evaluator_cross(u, c.w);
        const evaluator_vec n_shown = evaluator_dot(N, n) >= 0.0 ? -1.0 * n : n;
        const double f_n = evaluator_dot(N, n) >= 0.0 ? 1.0 : 0.0;
        const evaluator_vec base = anchor_of(items[1]) - h * u;
        expect_vec(base, O + ((c.faces ? 1.0 : 0.0) * 6.0 * 0.5) * c.w + (4.0 * f_n * 0.5) * n,
                   std::string(c.name) + ": the base");
        expect_vec(end_of(items[1]) - anchor_of(items[1]), 4.0 * n_shown, c.name);
    }
}

// The cylinders: a diameter across the axis on the side the view sees (the view's first axis when
// the view runs along the axis), the second size of body_def_10 beyond the diameter in form 2.
TEST_F(AxisBodyEvaluators, CylindersShowTheirDiameterAcrossTheAxis) {
    struct Case {
        const char* name;
        evaluator_vec axis;
        std::uint32_t form;
        evaluator_vec side;
        double second_at;  // where the second item stands along the side
    };
    const Case cases[] = {
        {"along y, form 0", {0, 1, 0}, 0, {1, 0, 0}, 3.0},
        {"along y, form 2", {0, 1, 0}, 2, {1, 0, 0}, 3.0 + 2.0},
        {"along the view", {0, 0, 1}, 0, {1, 0, 0}, 3.0},
    };
    for (const Case& c : cases) {
        persistent_object* node = body("body_def_10", c.axis, {{6, 6.0}, {7, 4.0}});
        object_word_set(object_ref(node, NODE_DEFINITION), 8, c.form);
        const std::vector<persistent_object*> items = evaluate(node);
        ASSERT_EQ(items.size(), 2u) << c.name;
        expect_vec(anchor_of(items[0]), O + 3.0 * c.side, c.name);
        expect_vec(end_of(items[0]), O - 3.0 * c.side, c.name);
        const evaluator_vec middle = 0.5 * (anchor_of(items[1]) + end_of(items[1]));
        expect_vec(middle, O + c.second_at * c.side, c.name);
        EXPECT_NEAR(evaluator_length(end_of(items[1]) - anchor_of(items[1])), 4.0, near) << c.name;
    }
}

// The holes: a tip angle below the tolerance is a flat bottom (the tip on the depth, its legs
// across the axis); mode 2 shows only the diameters, its depth and tip off; a view along the axis
// takes the view's first axis as side.
TEST_F(AxisBodyEvaluators, HolesShowTheirDepthAndTipUnlessInMode2) {
    const evaluator_vec down{0, -1, 0};
    struct Case {
        const char* name;
        evaluator_vec axis;
        double tip;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {"shallow tip", down, 0.0, 0},
        {"drill tip", down, 118.0, 0},
        {"mode 2", down, 118.0, 2},
        {"a view along the axis", {0, 0, -1}, 118.0, 0},
    };
    for (const Case& c : cases) {
        // body_def_14: diameter 6 (word 6), depth 10 (word 7), tip (word 8).
        const std::vector<persistent_object*> items =
            evaluate(body("body_def_14", c.axis, {{6, 6.0}, {7, 10.0}, {8, c.tip}}, c.mode));
        ASSERT_EQ(items.size(), 3u) << c.name;
        const evaluator_vec side = evaluator_normalised(evaluator_cross(N, c.axis), 1e-9);
        const evaluator_vec s = evaluator_length(evaluator_cross(N, c.axis)) < 1e-6 ? X : side;
        expect_vec(anchor_of(items[0]), O + 3.0 * s, c.name);
        expect_vec(end_of(items[0]), O - 3.0 * s, c.name);
        if (c.mode == 2) {
            EXPECT_EQ(evaluator_item_state(items[1]), evaluator_state_off) << c.name;
            EXPECT_EQ(evaluator_item_state(items[2]), evaluator_state_off) << c.name;
            continue;
        }
        expect_vec(end_of(items[1]) - anchor_of(items[1]), 10.0 * c.axis,
                   c.name + std::string(" depth"));
        const double beta = (c.tip == 0.0 ? 180.0 : c.tip) * std::numbers::pi / 360.0;
        const evaluator_vec tip = O + (3.0 / std::tan(beta) + 10.0) * c.axis;
        expect_vec(anchor_of(items[2]), tip, c.name + std::string(" tip"));
        if (c.tip == 0.0)  // exact: the value is set to 0
            expect_vec(end_of(items[2]), tip + h * s, "a flat bottom's leg runs across the axis");
    }
}

// A cylinder with a rim angle seen exactly along its axis takes the fallback perpendicular as
// side; seen from the side, its side is square to the axis and the view.
TEST_F(AxisBodyEvaluators, TheRimAngleFallsBackWhenSeenAlongTheAxis) {
    for (const evaluator_vec axis : {evaluator_vec{0, 0, 1}, evaluator_vec{1, 0, 0}}) {
        const std::vector<persistent_object*> items =
            evaluate(body("body_def_15", axis, {{6, 6.0}, {7, 5.0}, {8, 30.0}}));
        ASSERT_EQ(items.size(), 3u);
        const evaluator_vec across = end_of(items[0]) - anchor_of(items[0]);
        EXPECT_NEAR(evaluator_length(across), 6.0, near);
        EXPECT_NEAR(evaluator_dot(across, axis), 0.0, near) << "the diameter is square to the axis";
        expect_vec(end_of(items[1]) - anchor_of(items[1]), 5.0 * axis, "the length along the axis");
    }
}

}  // namespace
