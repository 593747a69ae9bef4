// The profile plane and the extents up to references on the real kernel and store: the profile's
// points and oriented normal, the point up to a face of an earlier feature's body (and the point
// taken from its box when the ray misses), the far point of a ray kept within 500, the two
// extreme hits of a sweep through a body, and the angle about an axis up to a face.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/profile_extents.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

class ProfileExtents : public nodes_test::CurrentContainer {
protected:
    void TearDown() override {
        if (state_.first_points != nullptr) mem_free(state_.first_points);
        nodes_test::CurrentContainer::TearDown();
    }
    static kernel_tag block(std::vector<double> low, std::vector<double> high) {
        const double size[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(low.data(), size, &made), 0);
        return made;
    }
    // The face of the block that lies flat at the value of the axis.
    static kernel_tag face_at(kernel_tag body, std::int32_t axis, double value) {
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        kernel_tag found = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto box = nodes_test::box_of(faces[i]);
            if (std::fabs(box[axis] - value) < 1e-9 && std::fabs(box[axis + 3] - value) < 1e-9)
                found = faces[i];
        }
        mem_free(faces);
        EXPECT_NE(found, 0) << "no face at " << value;
        return found;
    }
    // A reference link to the face of an earlier feature whose body is the block.
    persistent_object* reference_to(kernel_tag body, kernel_tag face) {
        persistent_object* feature = new_node();
        object_word_set(feature, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        persistent_object* link = nullptr;
        one_ended_link_create(feature, 1, 0, &link);
        object_word_set(link, LINK_ONE_REFERENCE, static_cast<std::uint32_t>(face));
        return link;
    }
    static entity_tag line(std::vector<double> from, std::vector<double> to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    // A profile plane at the point with the normal, without profile points.
    solid_op_state* plane(std::vector<double> point, std::vector<double> normal) {
        for (std::size_t k = 0; k < 3; ++k) {
            state_.plane_point[k] = point[k];
            state_.plane_normal[k] = normal[k];
        }
        return &state_;
    }
    solid_op_state state_{};
};

void expect_point(const double got[3], std::vector<double> wanted, const char* what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], wanted[k], 1e-9) << what << " " << k;
}

// A rectangle in z = 5 gives its four corners and their centroid; its normal comes from the
// entities' enclosed area and is turned to +z when the rectangle runs clockwise, which marks the
// flags; a single circle gives its centre.
TEST_F(ProfileExtents, TheProfilePlaneIsTheCentroidAndTheOrientedNormalOfTheProfile) {
    const struct {
        bool clockwise;
        bool turned;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        std::vector<std::int32_t> handles = {
            static_cast<std::int32_t>(line({0, 0, 5}, {40, 0, 5})),
            static_cast<std::int32_t>(line({40, 0, 5}, {40, 20, 5})),
            static_cast<std::int32_t>(line({40, 20, 5}, {0, 20, 5})),
            static_cast<std::int32_t>(line({0, 20, 5}, {0, 0, 5}))};
        if (c.clockwise)
            handles = {static_cast<std::int32_t>(line({0, 0, 5}, {0, 20, 5})),
                       static_cast<std::int32_t>(line({0, 20, 5}, {40, 20, 5})),
                       static_cast<std::int32_t>(line({40, 20, 5}, {40, 0, 5})),
                       static_cast<std::int32_t>(line({40, 0, 5}, {0, 0, 5}))};
        solid_op_state state{};
        state.first_count = 4;
        state.first_handles = handles.data();
        state.first_flags = SOLID_LIST_PLANE_SHEET;
        message_code status = -1;
        profile_plane_compute(0, &state, &status);
        ASSERT_EQ(status, 0);
        expect_point(state.first_points + 6, {40, 20, 5}, "third corner");
        expect_point(state.plane_point, {20, 10, 5}, "centroid");
        expect_point(state.plane_normal, {0, 0, 1}, "normal");
        EXPECT_EQ(state.plane_known, 1);
        EXPECT_EQ((state.flags & SOLID_OP_PLANE_FRESH) != 0, c.turned) << c.clockwise;
        mem_free(state.first_points);
    }

    const double block[6] = {0, 2 * std::numbers::pi, 3, 4, 7, 2};
    entity_tag circle = 0;
    arc_entity_create_plain(block, 0, &circle);
    const std::int32_t one = static_cast<std::int32_t>(circle);
    solid_op_state state{};
    state.first_count = 1;
    state.first_handles = const_cast<std::int32_t*>(&one);
    message_code status = -1;
    profile_plane_compute(0, &state, &status);
    ASSERT_EQ(status, 0);
    expect_point(state.plane_point, {3, 4, 7}, "centre");
    mem_free(state.first_points);

    solid_op_state empty{};
    profile_plane_compute(0, &empty, &status);
    EXPECT_EQ(status, SOLID_OP_NO_PROFILE_ENTITIES);
}

// A reference to the bottom face of an earlier block above the profile is met along the normal
// at that face; one below is missed along the normal, so mode 0 takes the middle of the face's
// box and turns the normal towards it.
TEST_F(ProfileExtents, TheExtentToAReferenceStopsAtItsFace) {
    const kernel_tag above = block({-50, -50, 10}, {50, 50, 15});
    persistent_object* up = reference_to(above, face_at(above, 2, 10));
    kernel_tag target = 0;
    std::int32_t found = 0;
    double point[3] = {};
    std::uint8_t flipped = 9;
    message_code status = -1;
    extent_to_reference(1, up, plane({1, 2, 0}, {0, 0, 1}), &target, &found, point, &flipped,
                        &status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(found, 1);
    expect_point(point, {1, 2, 10}, "up to the face");
    EXPECT_EQ(target, face_at(above, 2, 10));
    EXPECT_EQ(flipped, 0);
    expect_point(state_.plane_normal, {0, 0, 1}, "normal kept");

    const kernel_tag below = block({-50, -50, -15}, {-10, 50, -10});
    persistent_object* down = reference_to(below, face_at(below, 2, -10));
    extent_to_reference(0, down, plane({1, 2, 0}, {0, 0, 1}), &target, &found, point, &flipped,
                        &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(found, 1);
    expect_point(point, {-30, 0, -10}, "the middle of the face's box");
    expect_point(state_.plane_normal, {0, 0, -1}, "turned towards it");

    // A zero normal, and a link that belongs to no node.
    extent_to_reference(1, up, plane({1, 2, 0}, {0, 0, 0}), &target, &found, point, &flipped,
                        &status);
    EXPECT_EQ(status, SOLID_OP_NORMAL_ZERO);
    object_word_set(up, LINK_END_NODE, 0);
    extent_to_reference(1, up, plane({1, 2, 0}, {0, 0, 1}), &target, &found, point, &flipped,
                        &status);
    EXPECT_EQ(status, SOLID_OP_NO_MODEL_IDENTITY);
}

// The normal from a reference to the plane point: the direction from the point's foot on the face;
// when the foot falls on the face's edge the plane's own normal, turned to the point's side,
// stands for the slanting direction, whichever way the face looks.
// Regression: the plane's normal used to be reversed whenever it was not exactly along the
// slanting direction, so a face looking towards the point (the second case) gave +x, away from
// it; found when the slanting case was added beside the square one.
TEST_F(ProfileExtents, TheFrameDirectionComesFromTheReferencesPlane) {
    const struct {
        double low_x, high_x;  // the face is x = 5, the block's low or high side
        double low_y, high_y;
    } cases[] = {{5, 6, -10, 10}, {5, 6, 10, 20}, {4, 5, -10, 10}, {4, 5, 10, 20}};
    for (const auto& c : cases) {
        const kernel_tag body = block({c.low_x, c.low_y, -1}, {c.high_x, c.high_y, 1});
        solid_op_state* state = plane({0, 0, 0}, {0, 0, 1});
        state->referenced_nodes[0] = reference_to(body, face_at(body, 0, 5));
        frame_direction_to_reference(state);
        expect_point(state->plane_normal, {-1, 0, 0}, "towards the plane point");
    }
}

// A ray ends at the far point 500 away, each coordinate kept within -500 and 500: from x = 100 a
// wall just below 500 is met and one just beyond it is not, and the same holds going back.
TEST_F(ProfileExtents, ARaysFarPointIsKeptWithin500) {
    const struct {
        double from, direction, wall_low, wall_high;
        bool met;
    } cases[] = {{0, 1, 499.5, 499.9, true},       {100, 1, 499.5, 499.9, true},
                 {100, 1, 500.1, 501, false},      {0, 1, 500.1, 501, false},
                 {-100, -1, -499.9, -499.5, true}, {-100, -1, -501, -500.1, false}};
    for (const auto& c : cases) {
        const kernel_tag wall = block({c.wall_low, -5, -5}, {c.wall_high, 5, 5});
        std::vector<profile_hit> hits;
        profile_ray_hit(1, plane({c.from, 0, 0}, {c.direction, 0, 0}), wall, &hits);
        EXPECT_EQ(!hits.empty(), c.met) << c.from << " to " << c.wall_low;
        if (!hits.empty()) {
            EXPECT_NEAR(hits.front().point[0], c.direction > 0 ? c.wall_low : c.wall_high, 1e-9);
        }
    }
}

// Through a block from a plane inside it: the nearer of the two far faces becomes the first
// reference and extent, the farther the second, and the normal points from the first to the
// second; with the option the bodies of the model's items are swept through. A block that no ray
// meets, or no block at all, gives 1070068.
TEST_F(ProfileExtents, ThroughAllTheNearerFarFaceIsTheFirstReference) {
    const struct {
        double low, high;
        double normal_z;
    } cases[] = {{-3, 10, 1}, {-10, 3, -1}};
    for (const auto& c : cases) {
        const kernel_tag body = block({-50, -50, c.low}, {50, 50, c.high});
        persistent_object* top = new_node();
        persistent_object* bottom = new_node();
        node_link_attribute_set(face_at(body, 2, c.high), top, 1, 0);
        node_link_attribute_set(face_at(body, 2, c.low), bottom, 1, 0);
        std::int32_t count = 1;
        kernel_tag* bodies = static_cast<kernel_tag*>(mem_alloc(sizeof(kernel_tag)));
        bodies[0] = body;
        kernel_tag* given = bodies;
        message_code status = -1;
        solid_op_state* state = plane({0, 0, 0}, {0, 0, 1});
        extent_through_all(state, &count, &bodies, &status);
        mem_free(given);
        ASSERT_EQ(status, 0) << c.low;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(bodies[0], body);
        mem_free(bodies);
        const bool bottom_nearer = -c.low < c.high;
        EXPECT_EQ(state->referenced_nodes[0], bottom_nearer ? bottom : top) << c.low;
        EXPECT_EQ(state->referenced_nodes[1], bottom_nearer ? top : bottom) << c.low;
        EXPECT_NEAR(state->extent[0], 3, 1e-9);
        EXPECT_NEAR(state->extent[1], 10, 1e-9);
        expect_point(state->plane_normal, {0, 0, c.normal_z}, "towards the second");
        expect_point(state->frame_direction, {0, 0, c.normal_z}, "frame");
    }

    // The bodies of the model's numbered items, with no bodies passed in.
    const kernel_tag body = block({-50, -50, -4}, {50, 50, 6});
    persistent_object* item = numbered_item_create_valued();
    object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));
    persistent_object* top = new_node();
    node_link_attribute_set(face_at(body, 2, 6), top, 1, 0);
    node_link_attribute_set(face_at(body, 2, -4), new_node(), 1, 0);
    solid_op_state* state = plane({0, 0, 0}, {0, 0, 1});
    state->options = PROFILE_THROUGH_MODEL;
    std::int32_t count = 0;
    kernel_tag* bodies = nullptr;
    message_code status = -1;
    extent_through_all(state, &count, &bodies, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(bodies[0], body);
    mem_free(bodies);
    EXPECT_NE(state->referenced_nodes[0], top) << "the bottom face is the nearer";
    EXPECT_EQ(state->referenced_nodes[1], top);
    state->options = 0;

    const kernel_tag aside = block({100, 100, -5}, {110, 110, 5});
    count = 1;
    bodies = static_cast<kernel_tag*>(mem_alloc(sizeof(kernel_tag)));
    bodies[0] = aside;
    kernel_tag* given = bodies;
    extent_through_all(plane({0, 0, 0}, {0, 0, 1}), &count, &bodies, &status);
    mem_free(given);
    EXPECT_EQ(status, SOLID_OP_NOTHING_THROUGH);
    count = 0;
    bodies = nullptr;
    extent_through_all(plane({0, 0, 0}, {0, 0, 1}), &count, &bodies, &status);
    EXPECT_EQ(status, SOLID_OP_NOTHING_THROUGH);
}

// A profile point 10 from the z axis turns about it until it meets the face y = 5 of a block:
// 30 degrees on.
TEST_F(ProfileExtents, TheAngleToAReferenceIsWhereTheTurnedPointMeetsIt) {
    const kernel_tag body = block({-20, 5, -5}, {20, 6, 5});
    persistent_object* reference = reference_to(body, face_at(body, 1, 5));
    solid_op_state* state = plane({10, 0, 0}, {0, 0, 1});
    state->frame_direction[2] = 1;
    std::int32_t found = 0;
    double angle = 0;
    message_code status = -1;
    angle_to_reference(reference, state, &found, &angle, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(angle, 30.0, 1e-6);
}

}  // namespace
