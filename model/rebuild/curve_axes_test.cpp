// The direction of three direction parameters and the axis of a curve feature that a link ending
// on it stands for, on the real store and kernel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "archive/archive.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/curve_features.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/shared/model_links.h"

namespace {

using vec3 = std::array<double, 3>;

class CurveAxes : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
        static const class_id parameters =
            class_define("probe_axis_parameter_node", model_item_class(), PARAMETER_NODE_WORDS);
        parameter_node_class_bind(parameters);
    }
    void TearDown() override {
        unit_factors_set(1.0, 1.0);
        parameter_node_class_bind(CLASS_NONE);
        CurrentContainer::TearDown();
    }
    static std::uint32_t value(double v) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, v);
        return object_id(made);
    }
    // A curve feature of the kind whose written-back point has the three coordinates and whose
    // written-back direction has the three values.
    persistent_object* curve_feature(double kind, const vec3& point, const vec3& direction) {
        static const class_id definitions = class_define("probe_curve_definition", CLASS_NONE, 34);
        persistent_object* definition = object_create(definitions);
        object_word_set(definition, CURVE_DEFINITION_VARIANT, value(kind));
        for (std::int32_t k = 0; k < 3; ++k) {
            object_word_set(definition, CURVE_DEFINITION_WRITTEN_POINT + k, value(point[k]));
            object_word_set(definition, CURVE_DEFINITION_WRITTEN_DIRECTION + k,
                            value(direction[k]));
        }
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

// The entities of the kind around a kernel entity (entry 131), the kernel list deleted again.
std::vector<kernel_tag> curve_axes_related(kernel_tag tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    EXPECT_EQ(error, 0);
    std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    kernel_entry_086(&list, &error);
    return tags;
}

// The axis of a curve feature from its reference, as a table: a parameter node whose payload
// names a line edge gives the edge from its end towards its start (side codes 1 and 2 reverse it
// and take the start); a face gives its normal; a circle is no axis, and neither is a feature
// without a reference: both fall back on the stored direction, and on the written-back point for
// the kinds turned about an axis.
TEST_F(CurveAxes, TheAxisOfAFeatureComesFromItsReferenceOrTheStoredDirection) {
    kernel_tag block = 0;
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const std::vector<kernel_tag> edges = curve_axes_related(block, KERNEL_EDGE);
    ASSERT_FALSE(edges.empty());
    kernel_tag edge = 0;
    vec3 start{}, end{};
    for (const kernel_tag candidate : edges) {
        std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
        const std::int32_t flag = 0;
        double t0 = 0, t1 = 0;
        kernel_entry_175(&candidate, &flag, &curve, &kind, start.data(), &t0, end.data(), &t1,
                         &sense, &error);
        if (error == 0 && kind == KERNEL_LINE && std::fabs(end[2] - start[2]) == 3.0) {
            edge = candidate;
            break;
        }
    }
    ASSERT_NE(edge, 0) << "a block has an edge of length 3 along z";
    const std::vector<kernel_tag> faces = curve_axes_related(block, KERNEL_FACE);
    kernel_tag top = 0;
    for (const kernel_tag face : faces) {
        double box[6] = {};
        ASSERT_EQ(kernel_entity_box_checked(face, box), 0);
        if (box[2] == 3.0 && box[5] == 3.0) top = face;
    }
    ASSERT_NE(top, 0);
    std::int32_t circle = 0, error = 0;
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 1.0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, 0);

    // A model curve from (1, 2, 3) to (1, 2, 7) that a feature's direction reference links.
    const entity_tag model_curve = entitydb_test::make(container_, CLASS_PIECEWISE.value, 1);
    entitydb_test::append_reals(model_curve, curve_keys::piecewise_vertices(),
                                {0, 1, 2, 3, 0, 0, 1, 4, 1, 2, 7, 0, 0, 1});
    const std::uint32_t linked_handle = entitydb_test::make(container_, CLASS_POINT.value, 1);
    ASSERT_EQ(model_link_add(MODEL_LINKS_SET_B, linked_handle, model_curve), 1);

    const double down = start[2] > end[2] ? 1.0 : -1.0;  // start - end along z, unit
    const vec3 stored = {0.0, 0.6, 0.8};
    constexpr kernel_tag LINKED = -1;
    const struct {
        const char* what;
        double kind;
        kernel_tag target;  // 0: no parameter node in the axis word; LINKED: a linked curve
        std::uint32_t side;
        vec3 direction;
        vec3 point;
    } cases[] = {
        {"a line edge", 1, edge, 0, {0, 0, down}, end},
        {"a line edge, side code 2", 1, edge, 2, {0, 0, -down}, start},
        {"a line edge, side code 1, turned", 8, edge, 1, {0, 0, -down}, start},
        {"a face", 1, top, 0, {0, 0, 1}, {0, 0, 0}},
        {"a circle", 1, static_cast<kernel_tag>(circle), 0, stored, {7, 7, 7}},
        {"a circle, turned", 9, static_cast<kernel_tag>(circle), 0, stored, {4, 5, 6}},
        {"a linked model curve", 1, LINKED, 0, {0, 0, -1}, {1, 2, 7}},
        {"a linked model curve, side code 2", 2, LINKED, 2, {0, 0, 1}, {1, 2, 3}},
        {"no reference", 1, 0, 0, stored, {7, 7, 7}},
        {"no reference, turned", 10, 0, 2, stored, {4, 5, 6}},
    };
    static const class_id definitions = class_define("probe_axis_curve_definition", CLASS_NONE,
                                                     CURVE_DEFINITION_SIDE + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* definition = object_create(definitions);
        object_word_set(definition, CURVE_DEFINITION_VARIANT, value(c.kind));
        object_word_set(definition, CURVE_DEFINITION_SIDE, c.side);
        for (std::int32_t k = 0; k < 3; ++k) {
            object_word_set(definition, CURVE_DEFINITION_WRITTEN_DIRECTION + k,
                            value(2.0 * stored[k]));
            object_word_set(definition, CURVE_DEFINITION_WRITTEN_POINT + k, value(4.0 + k));
        }
        persistent_object* node = new_node();
        node_type_name_set(node, type_name_curve_feature.text);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        if (c.target == LINKED) object_word_set(node, MODEL_NODE_ENTITY, linked_handle);
        if (c.target != 0 && c.target != LINKED) {
            persistent_object* parameter = object_create(parameter_node_class());
            persistent_object* payload = nullptr;
            // The link finds its target in the body of its end node's result.
            persistent_object* end_node = new_node();
            if (c.target != static_cast<kernel_tag>(circle))
                object_word_set(end_node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block));
            one_ended_link_create(end_node, 1, 0, &payload);
            ASSERT_NE(payload, nullptr);
            node_reference_set(payload, c.target);
            object_list_append(payload,
                               &object_words(parameter)[PARAMETER_NODE_TWO_ENDED_USERS]);
            const std::int32_t word = curve_kind_is_axial(static_cast<std::int32_t>(c.kind))
                                          ? CURVE_DEFINITION_AXIS_DIRECTION
                                          : CURVE_DEFINITION_DIRECTION;
            object_word_set(definition, word, object_id(parameter));
        }
        vec3 point = {7, 7, 7}, direction{};
        std::int32_t status = -1;
        extrude_axis_get(node, point.data(), direction.data(), &status);
        EXPECT_EQ(status, 0);
        for (std::int32_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(direction[k], c.direction[k], 1e-12) << "direction " << k;
            EXPECT_NEAR(point[k], c.point[k], 1e-12) << "point " << k;
        }
    }
}

}  // namespace
