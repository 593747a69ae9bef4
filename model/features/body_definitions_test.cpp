// The body-building creation handlers on the real store and kernel: what each member hands to its
// body service, the side code of the node, the directions kept as read by the members that do not
// normalise, the picked-entity lists read and never cleared, the framed members without a pick,
// and the holes the kernel makes read back at their radii.
#include "model/features/body_definitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/features/body_definitions_testing.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/evaluator_inputs.h"

namespace {

class BodyDefinitions : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        // Values made from picks are parameter nodes of the model.
        static const class_id parameters = class_define("probe_body_pick_parameter_node",
                                                        model_item_class(), PARAMETER_NODE_WORDS);
        parameter_node_class_bind(parameters);
    }
    void TearDown() override {
        pending_profile_list_set(0);
        pending_profile_lists_ab_set(0, 0);
        parameter_node_class_bind(CLASS_NONE);
        CurrentContainer::TearDown();
    }
    static class_id body_class(std::int32_t member) {
        const std::string name = "body_def_" + std::to_string(member);
        const class_id known = class_by_name(name.c_str());
        return known != CLASS_NONE ? known
                                   : class_define(name.c_str(), definition_root_class(), 16);
    }
    static persistent_object* value(double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        return made;
    }
    // A source of the member: the point, the direction in words 3-5 (and 6-8 when given), and
    // value objects in the words from 6 (or 9) on.
    static persistent_object* source(std::int32_t member, const double point[3], const double d3[3],
                                     const double* d6,
                                     const std::vector<std::pair<std::int32_t, double>>& values) {
        persistent_object* made = object_create(body_class(member));
        kernel_tag tag = 0;
        std::int32_t error = 0;
        kernel_entry_033(&point[0], &point[1], &point[2], &tag, &error);
        EXPECT_EQ(error, 0);
        object_word_set(made, BODY_SOURCE_POINT, static_cast<std::uint32_t>(tag));
        for (std::int32_t k = 0; k < 3; ++k) {
            object_ref_set(made, BODY_SOURCE_DIRECTION + k, value(d3[k]));
            if (d6 != nullptr) object_ref_set(made, BODY_SOURCE_SECOND_DIRECTION + k, value(d6[k]));
        }
        for (const auto& [word, number] : values) object_ref_set(made, word, value(number));
        return made;
    }
    // A one-ended link to the cylindrical face of a cylinder of the diameter a node made; the
    // kernel list of the picked link.
    std::int32_t picked_cylinder(double diameter) {
        const double base[3] = {0, 0, -50}, axis[3] = {0, 0, 1};
        kernel_tag body = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, diameter * 0.5, 40, &body), 0);
        persistent_object* maker = new_node();
        EXPECT_EQ(rebuild_test::body_maker_init(maker, body), 0);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        kernel_tag side = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            std::int32_t geometry = 0, sense = 0, error = 0, kind = 0, orientation = 0;
            double o[3], a[3], r1 = 0, r2 = 0;
            kernel_geometry_of(&faces[k], &geometry, &sense, &error);
            kernel_geometry_frame_get(&geometry, &kind, o, a, &r1, &r2, &orientation, &error);
            if (kind == KERNEL_CYLINDER) side = faces[k];
        }
        mem_free(faces);
        persistent_object* link = nullptr;
        node_owner_get(side, &link);
        EXPECT_NE(link, nullptr);
        std::int32_t list = 0, error = 0;
        const std::int32_t ints = KERNEL_LIST_INTS;
        kernel_list_create(&ints, &list, &error);
        kernel_list_write_objects(list, 0, 1, &link);
        return list;
    }
    static std::vector<double> call_values() {
        const body_service_call& call = body_service_last_call();
        return {call.values, call.values + call.value_count};
    }
};

constexpr double to_radians = 0.017453292519943295;

// The members of each variant: what reaches the body service, the node's side code, and the
// first direction as the service gets it (a direction of length 2 along z: unit for the members
// that normalise, as read for 13 and 15).
TEST_F(BodyDefinitions, EachMemberHandsItsServiceTheTablesArguments) {
    const double p[3] = {1, 2, 3}, d3[3] = {0, 0, -2}, d6[3] = {2, 0, 0};
    const struct {
        std::int32_t member;
        std::vector<std::pair<std::int32_t, double>> values;
        bool second_direction;
        std::vector<double> passed;
        std::uint32_t side;
        double direction_z;
    } cases[] = {
        // A plain hole: diameter w6, depth w7 (the handle value), tip angle w8.
        {14, {{6, 5}, {7, 12}, {8, 118}}, false, {5, 12, 118 * to_radians}, 2, -1},
        // A counterbore: small w6, total depth w8 (handle), large w7, step w9 (work), tip w10.
        {13,
         {{6, 5}, {7, 9}, {8, 20}, {9, 4}, {10, 118}},
         false,
         {5, 20, 9, 4, 118 * to_radians},
         2,
         -2},
        // A countersink: small w6, large w7, depth w8, the cone angle w9 given back, tip w10.
        {12,
         {{6, 5}, {7, 10}, {8, 15}, {9, 90}, {10, 118}},
         false,
         {5, 10, 15, 90 * to_radians, 118 * to_radians},
         2,
         -1},
        // A cylinder on the point before placement, side code 1.
        {15, {{6, 4}, {7, 8}, {8, 30}}, false, {4, 8, 30 * to_radians}, 1, -2},
        // A block of a sizes run w9-w11, w12 and a taper w13, side code 1.
        {8,
         {{9, 6}, {10, 4}, {11, 3}, {12, 1}, {13, 5}},
         true,
         {6, 4, 3, 1, 5 * to_radians},
         1,
         -1},
        // A slot of the two-list family with no picks: w9, w10, the scaled w11 and the handle w12.
        {1, {{9, 6}, {10, 2}, {11, 45}, {12, 3}}, true, {6, 2, 45 * to_radians, 3}, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        persistent_object* node = new_node();
        persistent_object* src =
            source(c.member, p, d3, c.second_direction ? d6 : nullptr, c.values);
        const node_create_fn handler = creation_member_by_class(src);
        ASSERT_NE(handler, nullptr);
        std::int32_t pending = 7, status = -1;
        handler(0, src, &node, &pending, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(body_service_last_call().member, c.member);
        const std::vector<double> got = call_values();
        ASSERT_EQ(got.size(), c.passed.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.passed[k], 1e-9) << k;
        EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu, c.side);
        EXPECT_EQ(body_service_last_call().first_direction[2], c.direction_z);
        EXPECT_NE(object_word(node, MODEL_NODE_RESULT), 0u);
        if (c.member == 1) {
            EXPECT_EQ(object_word(src, 13), 1u);  // mode 1: nothing picked
        }
    }
}

// The single list is read and never cleared: two holes in a row both make their depth a value
// measured up to the picked cylinder (keeping the depth given), and the node's mode becomes 2. A counterbore's total depth is at least its
// step depth plus the tolerance when a pick made it.
TEST_F(BodyDefinitions, PickedEntitiesStayPendingAcrossCreations) {
    pending_profile_list_set(picked_cylinder(7.0));
    const double p[3] = {0, 0, 0}, d3[3] = {0, 0, -1};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        persistent_object* node = new_node();
        persistent_object* src = source(14, p, d3, nullptr, {{6, 5}, {7, 12}, {8, 118}});
        std::int32_t pending = 1, status = -1;
        creation_member_by_class(src)(2, src, &node, &pending, &status);
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(call_values()[1], 12.0, 1e-9);  // the depth word is now a value up to the pick
        const persistent_object* depth = object_ref(src, 7);
        ASSERT_NE(depth, nullptr);
        EXPECT_TRUE(class_is_a(depth->class_id, parameter_node_class()));
        EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) >> 16, 2u);
        EXPECT_NE(pending_profile_list(), 0);
    }
    persistent_object* node = new_node();
    persistent_object* src =
        source(13, p, d3, nullptr, {{6, 5}, {7, 9}, {8, 1}, {9, 10}, {10, 118}});
    std::int32_t pending = 1, status = -1;
    creation_member_by_class(src)(2, src, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(call_values()[1], 10.0 + body_tolerance);
}

// The framed members took their link from the first object of an empty list (a null read);
// found by following the framed step with nothing picked. They answer FEATURE_AXIS_NONE now and
// create nothing; with a pick they make a through hole as deep as the picked body is far.
TEST_F(BodyDefinitions, FramedMembersNeedAPick) {
    const double p[3] = {0, 0, 0}, d3[3] = {0, 0, -1};
    for (const std::int32_t member : {9, 10, 11}) {
        SCOPED_TRACE(member);
        persistent_object* node = new_node();
        persistent_object* src = source(member, p, d3, nullptr, {{6, 3}, {7, 2}, {8, 1}});
        std::int32_t pending = 1, status = -1;
        creation_member_by_class(src)(2, src, &node, &pending, &status);
        EXPECT_EQ(status, FEATURE_AXIS_NONE);
        EXPECT_EQ(pending, 1);
        EXPECT_EQ(object_word(node, MODEL_NODE_RESULT), 0u);
        EXPECT_EQ(object_word(node, NODE_DEFINITION), 0u);
    }
    pending_profile_list_set(picked_cylinder(6.0));
    persistent_object* node = new_node();
    persistent_object* src = source(11, p, d3, nullptr, {{6, 3}, {7, 2}});
    std::int32_t pending = 1, status = -1;
    creation_member_by_class(src)(2, src, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(call_values()[0], 3.0, 1e-9);   // the diameter given, measured up to the pick
    EXPECT_NEAR(call_values()[1], 50.0, 1e-9);  // through the picked body, from z 0 to -50
    const std::uint32_t sense = object_word(src, 8);
    EXPECT_TRUE(sense == 1 || sense == 2);
}

}  // namespace
