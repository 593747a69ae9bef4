// The direction of three direction parameters and the axis of a curve feature that a link ending
// on it stands for, on the real store and kernel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "archive/archive.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/curve_features.h"
#include "objdb/objdb.h"

namespace {

using vec3 = std::array<double, 3>;

class CurveAxes : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        unit_factors_set(1.0, 1.0);
        static const class_id parameters =
            class_define("probe_axis_parameter_node", model_item_class(), 18);
        parameter_node_class_bind(parameters);
    }
    void TearDown() override {
        unit_factors_set(1.0, 1.0);
        parameter_node_class_bind(CLASS_NONE);
        CurrentModel::TearDown();
    }
    static std::uint32_t value(double v) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return object_id(made);
    }
    // A curve feature of the kind whose written-back point is the kernel point and whose
    // written-back direction has the three values.
    persistent_object* curve_feature(double kind, const vec3& point, const vec3& direction) {
        static const class_id definitions = class_define("probe_curve_definition", CLASS_NONE, 34);
        persistent_object* definition = object_create(definitions);
        object_word_set(definition, CURVE_DEFINITION_VARIANT, value(kind));
        std::int32_t tag = 0, error = 0;
        kernel_entry_033(&point[0], &point[1], &point[2], &tag, &error);
        EXPECT_EQ(error, 0);
        object_word_set(definition, CURVE_DEFINITION_WRITTEN_POINT,
                        static_cast<std::uint32_t>(tag));
        for (std::int32_t k = 0; k < 3; ++k)
            object_word_set(definition, CURVE_DEFINITION_WRITTEN_DIRECTION + k,
                            value(direction[k]));
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_curve_feature.text);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        return node;
    }
};

TEST_F(CurveAxes, ThreeParametersGiveTheirUnitVector) {
    const struct {
        vec3 values;
        vec3 expected;
        const char* what;
    } cases[] = {
        {{0.0, -0.0, 0.0}, {0.0, 0.0, 0.0}, "three zeros of either sign"},
        {{3.0, 0.0, 4.0}, {0.6, 0.0, 0.8}, "divided by its length"},
        {{0.0, -2.0, 0.0}, {0.0, -1.0, 0.0}, "the sign kept"},
        {{1e-13, 0.0, 0.0}, {1e-13, 0.0, 0.0}, "too short to divide: as read"},
    };
    unit_factors_set(2.0, 0.5);  // a direction is not a length
    for (const auto& c : cases) {
        const std::uint32_t params[3] = {value(c.values[0]), value(c.values[1]),
                                         value(c.values[2])};
        vec3 out = {9, 9, 9};
        std::int32_t status = -1;
        param_vector_get(params, out.data(), &status);
        EXPECT_EQ(status, 0) << c.what;
        for (std::int32_t k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-15) << c.what;
        if (c.expected == vec3{0.0, 0.0, 0.0}) {
            EXPECT_FALSE(std::signbit(out[1])) << c.what;
        }
    }
}

TEST_F(CurveAxes, AParameterNodeInTheFirstSlotGivesItsVectorAsStored) {
    persistent_object* node = object_create(parameter_node_class());
    for (std::int32_t k = 0; k < 3; ++k)
        object_double_set(node, PARAMETER_NODE_VALUE + 2 * k, k == 0 ? 2.0 : 0.0);
    const std::uint32_t params[3] = {object_id(node), value(0.0), value(5.0)};
    vec3 out{};
    std::int32_t status = -1;
    param_vector_get(params, out.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (vec3{2.0, 0.0, 0.0}));
}

// A link with an empty slot on a curve feature turned about an axis gives the written-back point
// in model lengths and the unit direction; a link to a feature of another kind, or with a slot,
// gives nothing. Through point_node_eval the point is in kernel lengths again.
TEST_F(CurveAxes, ALinkEndingOnAnAxisGivesItsPointAndDirection) {
    unit_factors_set(2.0, 0.5);
    persistent_object* turned = curve_feature(8.0, {1.0, 2.0, 3.0}, {0.0, 0.0, -4.0});
    persistent_object* swept = curve_feature(1.0, {1.0, 2.0, 3.0}, {0.0, 0.0, -4.0});
    persistent_object* on_axis = nullptr;
    persistent_object* on_sweep = nullptr;
    persistent_object* slotted = nullptr;
    one_ended_link_create(turned, 0, 0, &on_axis);
    one_ended_link_create(swept, 0, 0, &on_sweep);
    one_ended_link_create(turned, 0, 0, &slotted);
    object_word_set(slotted, LINK_ONE_SLOT, 3);
    EXPECT_TRUE(link_axis_end_test(on_axis));
    EXPECT_FALSE(link_axis_end_test(on_sweep));
    EXPECT_FALSE(link_axis_end_test(slotted));

    vec3 point{}, direction{};
    std::int32_t status = -1;
    link_axis_point_get(&on_axis, point.data(), direction.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(point, (vec3{2.0, 4.0, 6.0}));
    EXPECT_EQ(direction, (vec3{0.0, 0.0, -1.0}));
    vec3 untouched = {7, 7, 7};
    link_axis_point_get(&on_sweep, untouched.data(), direction.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(untouched, (vec3{7, 7, 7}));

    // The feature is not live (nested), so the link is read from the feature's own data.
    std::uint32_t parents = 0;
    object_list_append(new_node(), &parents);
    object_word_set(turned, MODEL_NODE_PARENTS, parents);
    kernel_tag entity = 0;
    std::int32_t kind = -1;
    double first = 9.0, second = 9.0;
    point_node_eval(&on_axis, &entity, point.data(), direction.data(), &first, &second, &kind,
                    &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(point, (vec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(direction, (vec3{0.0, 0.0, -1.0}));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(first, 0.0);
}

}  // namespace
