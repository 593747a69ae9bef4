// Placement records and matrices on the real store: the matrix routines as a table (inverse of
// the identity and of a translation, the transposed pairs), the composition of a node's own record
// and its groups (scaling before delivery, a null matrix, a stop group, the restricted mode), and
// the deletion of groups left empty.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "archive/archive.h"
#include "curves/curves.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"

namespace {

using matrix = std::array<double, 16>;

matrix identity() {
    matrix m{};
    matrix4_identity(m.data());
    return m;
}
matrix translation(double x, double y, double z) {
    matrix m = identity();
    m[3] = x;
    m[7] = y;
    m[11] = z;
    return m;
}
// A quarter turn about z with a translation, stored order.
matrix turned(double x, double y, double z) {
    matrix m = translation(x, y, z);
    m[0] = 0.0;
    m[1] = -1.0;
    m[4] = 1.0;
    m[5] = 0.0;
    return m;
}

TEST(PlacementMatrices, InverseAndTranspose) {
    matrix out{};
    const matrix one = identity();
    matrix4_inverse_from_frame(out.data(), one.data());
    EXPECT_EQ(out, one);
    matrix4_inverse_from_frame(out.data(), translation(1.5, -2.0, 4.0).data());
    EXPECT_EQ(out, translation(-1.5, 2.0, -4.0));
    // A rigid frame times its inverse is the identity (exact for a quarter turn).
    const matrix frame = turned(3.0, 5.0, 7.0);
    matrix4_inverse_from_frame(out.data(), frame.data());
    matrix product{};
    mat4_product(out.data(), frame.data(), product.data());
    EXPECT_EQ(product, one);

    matrix m{};
    for (std::int32_t k = 0; k < 16; ++k) m[static_cast<std::size_t>(k)] = k;
    matrix4_transpose(m.data());
    const std::set<std::pair<int, int>> pairs = {{1, 4}, {2, 8},  {3, 12},
                                                 {6, 9}, {7, 13}, {11, 14}};
    for (int k = 0; k < 16; ++k) {
        int partner = k;
        for (const auto& [a, b] : pairs) partner = k == a ? b : k == b ? a : partner;
        EXPECT_EQ(m[static_cast<std::size_t>(k)], partner) << k;
    }
}

class Placements : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    persistent_object* record_of(const matrix* m, std::int32_t role = RELATION_ROLE_OWN) {
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        EXPECT_EQ(relation_record_create(role, nullptr, m == nullptr ? nullptr : m->data(), &record,
                                         &status),
                  0);
        EXPECT_EQ(status, 0);
        return record;
    }
    persistent_object* group_with(const matrix* m, std::int32_t role, persistent_object* parent) {
        persistent_object* group = placement_group_create();
        if (m != nullptr) object_ref_set(group, PLACEMENT_GROUP_RECORD, record_of(m, role));
        if (parent != nullptr) placement_group_add_child(group, parent);
        return group;
    }
    matrix placed(persistent_object* node, std::int32_t keep, std::int32_t scale) {
        matrix out{};
        node_placement_matrix_get(node, keep, scale, out.data());
        return out;
    }
};

TEST_F(Placements, OwnRecordAndGroupsCompose) {
    persistent_object* node = new_node();
    EXPECT_EQ(placed(node, 1, 0), identity());  // no record, no group
    object_ref_set(node, NODE_PLACEMENT_RECORD, record_of(nullptr));
    EXPECT_EQ(placed(node, 1, 0), identity());  // a null matrix composes as no transform

    const matrix own = translation(1.0, 2.0, 3.0);
    object_ref_set(node, NODE_PLACEMENT_RECORD, record_of(&own));
    const matrix outer_m = translation(100.0, 0.0, 0.0);
    const matrix inner_m = turned(0.0, 10.0, 0.0);
    persistent_object* outer = group_with(&outer_m, RELATION_ROLE_RESTRICTED, nullptr);
    persistent_object* inner = group_with(&inner_m, RELATION_ROLE_OWN, outer);
    placement_group_add_node(node, inner);
    // The node's own matrix first, then the inner group's, then the outer one's: the point
    // (1, 2, 3) turned to (-2, 1, 3), moved by (0, 10, 0) and then by (100, 0, 0).
    const matrix whole = placed(node, 1, 0);
    EXPECT_EQ(whole[3], 98.0);
    EXPECT_EQ(whole[7], 11.0);
    EXPECT_EQ(whole[11], 3.0);
    // Delivered order with scaling: the scaled translation is found in 12 to 14.
    unit_factors_set(1.0, 0.5);
    const matrix delivered = placed(node, 0, 1);
    EXPECT_EQ(delivered[12], 49.0);
    EXPECT_EQ(delivered[13], 5.5);
    EXPECT_EQ(delivered[14], 1.5);
    EXPECT_EQ(delivered[1], whole[4]);
    unit_factors_set(1.0, 1.0);
    // The restricted mode counts only the role-1 group records and not the node's own.
    matrix restricted{};
    node_placement_compose(node, 1, 0, PLACEMENT_MODE_RESTRICTED, restricted.data(), 0);
    EXPECT_EQ(restricted, outer_m);
    // A node whose stop group is its own group gets no group matrix.
    object_ref_set(node, NODE_STOP_GROUP, inner);
    EXPECT_EQ(placed(node, 1, 0), own);
    // Stopping at the outer group keeps the inner one.
    object_ref_set(node, NODE_STOP_GROUP, outer);
    const matrix up_to_outer = placed(node, 1, 0);
    EXPECT_EQ(up_to_outer[3], -2.0);
    EXPECT_EQ(up_to_outer[7], 11.0);
}

// A relation record is a model item of its own class: its placement object, its reference, its
// users and its role code are its words 6 to 9; removing it deletes it and its users list.
TEST_F(Placements, RelationRecordsKeepTheirWordsAndAreRemovedWhole) {
    const matrix m = translation(4.0, 5.0, 6.0);
    persistent_object* record = record_of(&m, RELATION_ROLE_OWN);
    EXPECT_STREQ(class_name(record->class_id), "relation_record");
    EXPECT_NE(class_is_a(record->class_id, model_item_class()), 0);
    EXPECT_EQ(class_word_count(record->class_id), RELATION_RECORD_WORDS);
    EXPECT_EQ(object_word(record, RELATION_RECORD_ROLE),
              static_cast<std::uint32_t>(RELATION_ROLE_OWN));
    EXPECT_EQ(object_word(record, RELATION_RECORD_REFERENCE), 0u);
    matrix read{};
    placement_matrix_read(object_ref(record, RELATION_RECORD_PLACEMENT), read.data());
    EXPECT_EQ(read, m);

    persistent_object* user = new_node();
    relation_record_user_add(record, user);
    const std::uint32_t users = object_word(record, RELATION_RECORD_USERS);
    const std::uint32_t record_id = object_id(record);
    persistent_object* cell = record;
    std::int32_t status = -1;
    relation_record_remove(&cell, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(object_is_valid(object_at(record_id)), 0);
    EXPECT_EQ(object_is_valid(object_at(users)), 0);
    EXPECT_EQ(object_word(user, MODEL_NODE_RELATIONS), 0u)
        << "the user's list lost its only record";
}

TEST_F(Placements, RemovingTheOnlyMemberDeletesEmptyGroupsUpward) {
    persistent_object* top = group_with(nullptr, 0, nullptr);
    const matrix m = translation(1.0, 0.0, 0.0);
    persistent_object* lower = group_with(&m, RELATION_ROLE_OWN, top);
    persistent_object* node = new_node();
    placement_group_add_node(node, lower);
    const std::uint32_t top_id = object_id(top);
    const std::uint32_t lower_id = object_id(lower);
    const std::uint32_t record_id = object_word(lower, PLACEMENT_GROUP_RECORD);
    EXPECT_EQ(placement_group_remove_node(node), 0u);
    EXPECT_EQ(object_word(node, NODE_PLACEMENT_GROUP), 0u);
    for (const std::uint32_t id : {top_id, lower_id, record_id})
        EXPECT_EQ(object_is_valid(object_at(id)), 0) << id;

    // A parent that keeps another member stays, and its children word is answered.
    persistent_object* kept = group_with(nullptr, 0, nullptr);
    placement_group_add_node(new_node(), kept);
    persistent_object* child = group_with(nullptr, 0, kept);
    persistent_object* member = new_node();
    placement_group_add_node(member, child);
    const std::uint32_t child_id = object_id(child);
    const std::uint32_t answer = placement_group_remove_node(member);
    EXPECT_EQ(answer, object_word(kept, PLACEMENT_GROUP_CHILDREN));
    EXPECT_EQ(answer, 0u);  // the emptied child list went with its last element
    EXPECT_EQ(object_is_valid(object_at(child_id)), 0);
    EXPECT_NE(object_is_valid(kept), 0);
}

// A kernel point moved by a delivered-order matrix: kernel lengths turned into model lengths
// first; a source that is no point passes the kernel's status on and leaves out untouched; a
// direction of three parameters is turned as its unit vector, unscaled.
TEST_F(Placements, ApplyToPointsAndDirections) {
    unit_factors_set(2.0, 0.5);
    const double x = 1.0, y = 2.0, z = 3.0;
    std::int32_t point = 0;
    std::int32_t error = 0;
    kernel_entry_033(&x, &y, &z, &point, &error);
    ASSERT_EQ(error, 0);
    matrix m = turned(10.0, 20.0, 30.0);
    matrix4_transpose(m.data());
    std::array<double, 3> out{};
    std::int32_t status = -1;
    matrix4_apply_point(m.data(), point, out.data(), &status);
    EXPECT_EQ(status, 0);
    // (2, 4, 6) turned to (-4, 2, 6), then moved.
    EXPECT_EQ(out, (std::array<double, 3>{6.0, 22.0, 36.0}));
    std::array<double, 3> kept = {7.0, 7.0, 7.0};
    matrix4_apply_point(m.data(), 999999, kept.data(), &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(kept, (std::array<double, 3>{7.0, 7.0, 7.0}));
    std::uint32_t direction[3] = {};
    for (std::int32_t k = 0; k < 3; ++k) {
        persistent_object* value = object_create(param_value_class());
        object_double_set(value, NUMBERED_VALUE, k == 0 ? 3.0 : k == 2 ? 4.0 : 0.0);
        direction[k] = object_id(value);
    }
    matrix4_apply_vector(m.data(), direction, out.data(), &status);
    EXPECT_EQ(status, 0);
    // (0.6, 0, 0.8) turned to (0, 0.6, 0.8); the move does not touch a direction.
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(out[1], 0.6, 1e-12);
    EXPECT_NEAR(out[2], 0.8, 1e-12);
    unit_factors_set(1.0, 1.0);
}

}  // namespace
