// Part references on the real store, entity database and kernel: the direction a reference takes
// from its links as a table (a kept stored vector, the frame's first axis without links, the
// end-to-end direction of a curve link in its own sense and ordered by the direction test, a
// vanished vector, the reversed byte, an entity without end vertices, a link naming no entity),
// the refresh of a reference held by a placement mode, the frame of a node's part reference moved
// by a non-symmetric transform, and the single references' entities moved all or flagged only.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "access/access.h"
#include "archive/archive.h"
#include "model/features/feature_handlers.h"
#include "model/features/part_references.h"
#include "model/features/part_tolerances.h"
#include "model/features/placements.h"
#include "model/features/reference_handlers.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/reference_kinds.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "services/features/part_reference_services.h"
#include "services/features/reference_services.h"
#include "services/kernel/kernel.h"
#include "services/shared/entity_transforms.h"
#include "testsupport/raised.h"

namespace {

using vec = std::array<double, 3>;
using matrix = std::array<double, 16>;

// A quarter turn about z with a move (stored order): x goes to y, y to -x.
matrix quarter_turn(double x, double y, double z) {
    return {0, -1, 0, x, 1, 0, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

class PartReferences : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        unit_factors_set(1.0, 1.0);
    }
    void TearDown() override {
        feature_mode_set(0);
        CurrentContainer::TearDown();
    }
    // A part reference whose frame placement's first axis is (0, 1, 0) and second (-1, 0, 0),
    // with the direction attribute set to a value no step computes.
    persistent_object* reference() {
        persistent_object* made = object_create_current(relation_target_class(RELATION_TARGET_C));
        const matrix frame = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7, 0, 0, 0, 1};
        object_ref_set(made, PART_REFERENCE_FRAME, placement_object_create(frame.data()));
        direction_set(made, {9, 9, 9});
        return made;
    }
    static void direction_set(persistent_object* made, vec value) {
        attr_doubles_set(made, reference_point_attribute(), 0, 3, value.data());
    }
    static vec direction_of(const persistent_object* made) {
        vec out{};
        attr_doubles_get(made, reference_point_attribute(), 0, 3, out.data());
        return out;
    }
    static void stored_vector_set(persistent_object* made, vec value) {
        for (std::int32_t k = 0; k < 3; ++k)
            object_double_set(made, PART_REFERENCE_VECTOR + 2 * k, value[k]);
    }
    // A two-ended link whose first end node is a curve link carrying the entity.
    persistent_object* curve_link(entity_tag curve) {
        persistent_object* end = new_node();
        node_type_name_set(end, type_name_curve_link.text);
        object_word_set(end, MODEL_NODE_ENTITY, curve);
        persistent_object* link = nullptr;
        edge_link_create(end, new_node(), 1, 2, 0, &link);
        return link;
    }
    // A two-ended link naming the kernel entity of the body, whose first end node has the body's
    // identity.
    persistent_object* kernel_link(kernel_tag entity, kernel_tag body) {
        persistent_object* first = new_node();
        node_identity_tag_create(first, body, 5);
        persistent_object* link = nullptr;
        edge_link_create(first, new_node(), 1, 2, 0, &link);
        node_reference2_set(link, entity);
        return link;
    }
    static entity_tag line(vec from, vec to) {
        const double ends[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
        entity_tag made = 0;
        line_create_plain(ends, &made);
        return made;
    }
};

TEST_F(PartReferences, TheDirectionComesFromTheLinksOrTheFrame) {
    struct Case {
        const char* what;
        int link;  // 0 none, 1 a line from (1, 4, 0) back to (1, 1, 0), 2 a point
        vec stored;
        std::int32_t keep;
        std::uint8_t from_links, reversed;
        vec expected;
    };
    const Case cases[] = {
        {"a long enough stored vector is kept", 0, {0, 0, 2}, 1, 0, 0, {9, 9, 9}},
        {"without keep the frame's first axis", 0, {0, 0, 2}, 0, 0, 0, {0, 1, 0}},
        {"a missing vector gives the first axis", 0, {0, 0, 1e-9}, 1, 0, 0, {0, 1, 0}},
        {"the line's own sense, normalised", 1, {}, 0, 0, 0, {0, -1, 0}},
        {"ordered by the direction test", 1, {}, 0, 1, 0, {0, 1, 0}},
        {"reversed byte: from end to start", 1, {}, 0, 0, 1, {0, 1, 0}},
        {"a vanished vector gives the first axis", 2, {}, 0, 0, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        persistent_object* made = reference();
        stored_vector_set(made, c.stored);
        part_reference_flag_set(made, PART_FLAG_FROM_LINKS, c.from_links);
        part_reference_flag_set(made, PART_FLAG_REVERSED, c.reversed);
        if (c.link == 1)
            object_ref_set(made, PART_REFERENCE_LINK_B, curve_link(line({1, 4, 0}, {1, 1, 0})));
        if (c.link == 2) {
            const double at[3] = {3, 3, 3};
            entity_tag point = 0;
            point_create_plain(at, &point);
            object_ref_set(made, PART_REFERENCE_LINK_A, curve_link(point));
        }
        std::int32_t status = -1;
        part_reference_direction_set(nullptr, made, c.keep, &status);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(direction_of(made), c.expected) << c.what;
    }
}

TEST_F(PartReferences, ALinkNamingNoEntityStopsWithItsCodeAndKeepsTheDirection) {
    // The link of an imported node is not bound again: it names no entity.
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* link = kernel_link(faces.front(), block);
    node_type_name_set(object_ref(link, LINK_END_NODE), type_name_t6c.text);
    double start[3] = {};
    double end[3] = {};
    std::int32_t status = -1;
    link_entity_end_points(link, 0, start, end, &status);
    EXPECT_EQ(status, PART_LINK_NO_ENTITY);
    persistent_object* made = reference();
    object_ref_set(made, PART_REFERENCE_LINK_A, link);
    part_reference_direction_set(nullptr, made, 0, &status);
    EXPECT_EQ(status, PART_LINK_NO_ENTITY);
    EXPECT_EQ(direction_of(made), (vec{9, 9, 9}));
    // A reference of another class is an error.
    persistent_object* other = object_create_current(relation_target_class(RELATION_TARGET_A));
    status = 0;
    EXPECT_NE(
        testsupport::raised([&] { part_reference_direction_set(nullptr, other, 0, &status); }), 0);
}

TEST_F(PartReferences, AnEdgesEndPointsAreItsVerticesInItsSense) {
    kernel_tag block = 0;
    (void)nodes_test::block_faces(&block);
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_a(block, &count, &edges), 0);
    kernel_tag edge = 0;
    for (std::int32_t k = 0; k < count && edge == 0; ++k) {
        const auto box = nodes_test::box_of(edges[k]);
        if (box[4] - box[1] > 1.5 && box[3] - box[0] < 1e-9 && box[5] - box[2] < 1e-9)
            edge = edges[k];  // an edge along y, of length 2
    }
    mem_free(edges);
    ASSERT_NE(edge, 0);
    kernel_tag first = 0;
    kernel_tag second = 0;
    ASSERT_EQ(kernel_entity_end_vertices(edge, &first, &second), 0);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    persistent_object* link = kernel_link(edge, block);
    double start[3] = {};
    double end[3] = {};
    std::int32_t status = -1;
    // Ordered by the direction test the vector points along +y, whatever the edge's sense.
    link_entity_end_points(link, 1, start, end, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(end[1] - start[1], 2.0);
    EXPECT_EQ(start[0], end[0]);
    EXPECT_EQ(start[2], end[2]);
    // A face gives no end vertices at all.
    std::int32_t faces = 0;
    kernel_tag* face_array = nullptr;
    ASSERT_EQ(kernel_entity_items_b(block, &faces, &face_array), 0);
    EXPECT_EQ(kernel_entity_end_vertices(face_array[0], &first, &second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    mem_free(face_array);
}

TEST_F(PartReferences, APlacementModeKeepsTheOldFrameFittedUnlessFeaturesAreEdited) {
    // The old frame's axes are not unit (2 and 3 long); the placing link names nothing, so a
    // frame asked of it fails with the generic error.
    persistent_object* made = reference();
    const double frame[12] = {0, 2, 0, -3, 0, 0, 0, 0, 1, 5, 6, 7};
    part_reference_frame_set(made, frame);
    stored_vector_set(made, {0, 0, 2});
    for (const auto& [type, feature_mode, status] :
         {std::tuple{"MATED", 0, 0}, std::tuple{"PART", 0, GENERIC_ERROR_CODE},
          std::tuple{"MATED", 1, GENERIC_ERROR_CODE}}) {
        persistent_object* node = new_node();
        node_type_name_set(node, type);
        feature_mode_set(feature_mode);
        std::int32_t got = -1;
        part_reference_update(node, made, 0, &got);
        EXPECT_EQ(got, status) << type << " " << feature_mode;
    }
    double fitted[12] = {};
    part_reference_frame_get(made, fitted);
    const double expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    for (std::int32_t k = 0; k < 12; ++k) EXPECT_EQ(fitted[k], expected[k]) << k;
}

TEST_F(PartReferences, ANodesPartReferenceFrameAndDirectionMoveWithTheTransform) {
    persistent_object* node = new_node();
    persistent_object* made = reference();
    const double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0};
    part_reference_frame_set(made, frame);
    direction_set(made, {1, 0, 0});
    persistent_object* record = nullptr;
    std::int32_t status = -1;
    // The record is made before its reference is set, so that no creation handler runs.
    (void)relation_record_create(2, nullptr, nullptr, &record, &status);
    object_ref_set(record, RELATION_RECORD_REFERENCE, made);
    relation_record_user_add(record, node);
    const matrix turn = quarter_turn(10, 20, 30);
    part_reference_frame_transform(node, turn.data());
    double moved[12] = {};
    part_reference_frame_get(made, moved);
    const double expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 22, 30};
    for (std::int32_t k = 0; k < 12; ++k) EXPECT_EQ(moved[k], expected[k]) << k;
    EXPECT_EQ(direction_of(made), (vec{0, 1, 0}));
    // A node without a part reference keeps everything.
    part_reference_frame_transform(new_node(), turn.data());
}

TEST_F(PartReferences, SingleReferencesMoveTheirEntitiesAllOrFlaggedOnly) {
    // The current object is the numbered item 42: the stamp the moved entities get.
    persistent_object* item = numbered_item_create_valued();
    object_word_set(item, NUMBERED_NUMBER, 42);
    model_current_set(model, item);
    for (const std::int32_t flagged_only : {0, 1}) {
        const double at[2][3] = {{1, 0, 0}, {0, 2, 0}};
        entity_tag points[2] = {};
        for (std::int32_t k = 0; k < 2; ++k) point_create_plain(at[k], &points[k]);
        persistent_object* single = object_create_current(relation_target_class(RELATION_TARGET_F));
        persistent_object* entities = value_block_create(int_block_class, 2);
        persistent_object* flags = value_block_create(int_block_class, 2);
        for (std::int32_t k = 0; k < 2; ++k) {
            value_block_elements(entities)[k] = points[k];
            value_block_elements(flags)[k] = k == 0 ? 1u : 0u;
        }
        object_ref_set(single, SINGLE_REFERENCE_ENTITIES, entities);
        object_ref_set(single, SINGLE_REFERENCE_FLAGS, flags);
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        (void)relation_record_create(2, nullptr, nullptr, &record, &status);
        object_ref_set(record, RELATION_RECORD_REFERENCE, single);
        persistent_object* node = new_node();
        relation_record_user_add(record, node);

        const matrix turn = quarter_turn(10, 0, 0);
        node_reference_entities_transform(node, turn.data(), flagged_only);
        double first[3] = {};
        double second[3] = {};
        entity_point_get_ref(&points[0], first);
        entity_point_get_ref(&points[1], second);
        EXPECT_EQ((vec{first[0], first[1], first[2]}), (vec{10, 1, 0})) << flagged_only;
        const vec second_expected = flagged_only != 0 ? vec{0, 2, 0} : vec{8, 0, 0};
        EXPECT_EQ((vec{second[0], second[1], second[2]}), second_expected) << flagged_only;
        EXPECT_EQ(entity_model_stamp_get(points[0]), flagged_only != 0 ? 42 : 0);
        EXPECT_EQ(entity_model_stamp_get(points[1]), 0);
    }
}

}  // namespace
