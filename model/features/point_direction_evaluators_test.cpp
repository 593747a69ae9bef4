// The point-and-direction evaluators on the real store and kernel: a kernel point placed with two
// directions of parameter values, each class's items as long as their values about the point, the
// first direction reversed, the depth read whether or not it is shown, an angle without a finite
// leg kept as its value only, and a point the kernel cannot read leaving every item without points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/evaluator_members.h"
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

void expect_point(const persistent_object* item, std::int32_t word, const evaluator_vec& want,
                  const std::string& what) {
    const evaluator_vec got = evaluator_item_point(item, word);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], near) << what << " [" << k << "]";
}

double length_of(const persistent_object* item) {
    return evaluator_length(evaluator_item_point(item, EVALUATOR_INPUT_END) -
                            evaluator_item_point(item, EVALUATOR_INPUT_ANCHOR));
}

class PointDirectionEvaluators : public nodes_test::CurrentContainer {
protected:
    static persistent_object* value(double v) {
        persistent_object* made = object_create_current(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return made;
    }
    // A body of the class at the point o = (1, 2, 3) with u along x and w along z (given as
    // unnormalised values), values from word 9 on, the depth in its word and the mode word set.
    persistent_object* body(const char* name, std::int32_t depth_word, double depth,
                            std::int32_t mode_word, std::uint32_t mode,
                            const std::vector<double>& values, bool with_point = true) {
        persistent_object* definition =
            object_create_current(class_module_double::class_named(name));
        if (with_point) {
            const double at[3] = {1.0, 2.0, 3.0};
            std::int32_t point = 0, error = 0;
            kernel_entry_033(&at[0], &at[1], &at[2], &point, &error);
            EXPECT_EQ(error, 0);
            object_word_set(definition, 0, static_cast<std::uint32_t>(point));
        }
        const double u[3] = {4.0, 0.0, 0.0}, w[3] = {0.0, 0.0, 0.5};
        for (std::int32_t k = 0; k < 3; ++k) {
            object_ref_set(definition, 3 + k, value(u[k]));
            object_ref_set(definition, 6 + k, value(w[k]));
        }
        for (std::size_t k = 0; k < values.size(); ++k)
            object_ref_set(definition, 9 + static_cast<std::int32_t>(k), value(values[k]));
        object_ref_set(definition, depth_word, value(depth));
        object_word_set(definition, mode_word, mode);
        persistent_object* node = new_node();
        object_ref_set(node, NODE_DEFINITION, definition);
        return node;
    }
    static std::vector<persistent_object*> evaluate(persistent_object* node, std::int32_t* status) {
        std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
        evaluator_context context{};
        evaluator_context_current_get(&context);
        *status = -1;
        const std::int32_t count =
            definition_evaluator_get(node)(node, &context, slots.data(), status);
        std::vector<persistent_object*> items;
        for (std::int32_t k = 0; k < count; ++k)
            items.push_back(evaluator_input_at(slots.data(), k));
        for (const persistent_object* item : items)
            EXPECT_TRUE(evaluator_item_points_finite(item)) << "no point holds a NaN or infinity";
        return items;
    }
    // The frame of every body here: O at the point, W along z, D against u, S = D x W.
    const evaluator_vec O{1, 2, 3}, W{0, 0, 1}, D{-1, 0, 0}, S{0, 1, 0};
};

// Every class: item 0 about the first depth end, as long as its value along S; item 1 from item
// 0's anchor against u; the depth, when shown, from F1 to F2. Then each class's extra items.
TEST_F(PointDirectionEvaluators, EachClassShowsItsValuesOnTheSharedFrame) {
    struct Case {
        const char* name;
        std::int32_t depth_word, mode_word;
        std::uint32_t mode;
        std::vector<double> values;
        std::size_t count;
        bool depth_shown;
    };
    const Case cases[] = {
        {"body_def_1", 12, 13, 2, {3.0, 5.0, 60.0}, 3, false},
        {"body_def_1", 12, 13, 1, {3.0, 5.0, 45.0}, 4, true},
        {"body_def_2", 13, 14, 1, {3.0, 5.0, 2.0, 7.0}, 5, true},
        {"body_def_2", 13, 14, 0, {3.0, 5.0, 2.0, 7.0}, 4, false},
        {"body_def_3", 12, 13, 1, {3.0, 5.0, 1.5}, 4, true},
        {"body_def_4", 11, 12, static_cast<std::uint32_t>(BODY_DEF_4_MODE), {3.0, 5.0}, 3, true},
        {"body_def_5", 11, 12, 0, {3.0, 5.0}, 2, false},
    };
    const double d = 8.0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + " mode " + std::to_string(c.mode);
        std::int32_t status = -1;
        const std::vector<persistent_object*> items =
            evaluate(body(c.name, c.depth_word, d, c.mode_word, c.mode, c.values), &status);
        EXPECT_EQ(status, 0) << name;
        ASSERT_EQ(items.size(), c.count) << name;
        const double c1 = -0.5, c2 = 0.5;  // every class's row
        const evaluator_vec f1 = O + (d * c1) * W, f2 = O + (d * c2) * W;
        const double v0 = c.values[0], v1 = c.values[1];
        const evaluator_vec g = f1 + (v0 * c1) * W;
        expect_point(items[0], EVALUATOR_INPUT_ANCHOR, g + (v0 * c2) * S, name + " item 0");
        expect_point(items[0], EVALUATOR_INPUT_END, g + (v0 * c1) * S, name + " item 0");
        EXPECT_NEAR(length_of(items[0]), v0, near) << name;
        expect_point(items[1], EVALUATOR_INPUT_ANCHOR, g + (v0 * c2) * S, name + " item 1");
        expect_point(items[1], EVALUATOR_INPUT_END, g + (v0 * c2) * S + v1 * D,
                     name + " item 1 runs against u");
        if (c.depth_shown) {
            expect_point(items.back(), EVALUATOR_INPUT_ANCHOR, f1, name + " depth");
            expect_point(items.back(), EVALUATOR_INPUT_END, f2, name + " depth");
            EXPECT_NEAR(length_of(items.back()), d, near) << name;
        }
        const std::string cls = c.name;
        if (cls == "body_def_1") {
            const double a = c.values[2] * k_angle;
            const evaluator_vec h = v1 * D + (v1 / std::tan(a)) * S;
            const evaluator_vec anchor = f2 + (v0 * c1) * W + h;
            expect_point(items[2], EVALUATOR_INPUT_ANCHOR, anchor, name + " angle");
            expect_point(items[2], EVALUATOR_INPUT_END, anchor - std::sin(a) * h, name + " angle");
            expect_point(items[2], EVALUATOR_INPUT_ARC, anchor - v1 * S, name + " angle");
        } else if (cls == "body_def_2") {
            const double v2 = c.values[2];
            const evaluator_vec g2 = f2 + (v2 * c2) * W + v1 * D;
            expect_point(items[2], EVALUATOR_INPUT_ANCHOR, g2 + (v2 * c2) * S, name + " item 2");
            EXPECT_NEAR(length_of(items[2]), v2, near) << name;
            expect_point(items[3], EVALUATOR_INPUT_END, g2 + (v2 * c2) * S + c.values[3] * D,
                         name + " item 3");
        } else if (cls == "body_def_3") {
            const double v2 = c.values[2];
            const evaluator_vec anchor = f2 + (v0 * c1) * W + (v1 - v2) * D + (v0 * c2 - v2) * S;
            expect_point(items[2], EVALUATOR_INPUT_ANCHOR, anchor, name + " diagonal");
            EXPECT_NEAR(length_of(items[2]), v2, near) << name << " the diagonal is its value long";
        }
    }
}

// An angle of 0 has no finite leg: its item keeps the value only (state 2) and gets no points,
// the other items are shown. A definition whose point the kernel cannot read answers the kernel's
// status with every item holding its value and no points.
TEST_F(PointDirectionEvaluators, UndefinedGeometryLeavesItemsWithTheirValues) {
    std::int32_t status = -1;
    std::vector<persistent_object*> items =
        evaluate(body("body_def_1", 12, 1.0, 13, 2, {3.0, 5.0, 0.0}), &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(evaluator_item_state(items[2]), evaluator_state_value_only);
    expect_point(items[2], EVALUATOR_INPUT_END, {0, 0, 0}, "no points");
    EXPECT_EQ(evaluator_item_state(items[0]), evaluator_state_shown);
    EXPECT_NEAR(length_of(items[0]), 3.0, near);

    items = evaluate(body("body_def_5", 11, 1.0, 12, 1, {3.0, 5.0}, /*with_point=*/false), &status);
    EXPECT_NE(status, 0);
    ASSERT_EQ(items.size(), 3u);
    for (const persistent_object* item : items) {
        EXPECT_NE(evaluator_item_value_ref(item), nullptr);
        expect_point(item, EVALUATOR_INPUT_ANCHOR, {0, 0, 0}, "no points");
    }
}

}  // namespace
