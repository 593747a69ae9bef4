// The viewport regions, the working origin and the frame entities found or made for a frame.
#include "app/session_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/properties.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"

namespace {

TEST(SessionFrame, ViewportRegionsTileTheSquare) {
    viewport_regions_fill();
    const double s = 32000.0, t = 32000.0 / 3.0;
    struct region_case {
        std::int32_t region;
        double expected[4];
    };
    const region_case cases[] = {
        {1, {-s, s, -s, s}},   {2, {-s, 0, -s, s}},    {3, {0, s, -s, s}},    {4, {-s, s, 0, s}},
        {5, {-s, s, -s, 0}},   {6, {-s, 0, 0, s}},     {7, {-s, 0, -s, 0}},   {8, {0, s, 0, s}},
        {9, {0, s, -s, 0}},    {10, {-s, -t, 0, s}},   {11, {-s, -t, -s, 0}}, {12, {-t, t, 0, s}},
        {13, {-t, t, -s, 0}},  {14, {t, s, 0, s}},     {15, {t, s, -s, 0}},   {16, {-s, -t, t, s}},
        {17, {-s, -t, -t, t}}, {18, {-s, -t, -s, -t}}, {19, {-t, t, t, s}},   {20, {-t, t, -t, t}},
        {21, {-t, t, -s, -t}}, {22, {t, s, t, s}},     {23, {t, s, -t, t}},   {24, {t, s, -s, -t}},
    };
    for (const region_case& c : cases) {
        const double* region = viewport_region(c.region);
        ASSERT_NE(region, nullptr) << c.region;
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(region[k], c.expected[k]) << c.region;
    }
    EXPECT_NEAR(viewport_region(12)[0], -10666.67, 0.005);
    EXPECT_NEAR(viewport_region(20)[3], 10666.67, 0.005);
    // The six-view and nine-view columns each cover the square without gaps.
    for (std::int32_t first : {10, 16}) {
        double area = 0.0;
        for (std::int32_t region = first; region < (first == 10 ? 16 : 25); ++region) {
            const double* r = viewport_region(region);
            area += (r[1] - r[0]) * (r[3] - r[2]);
        }
        EXPECT_NEAR(area, 4.0 * s * s, 1e-3) << first;
    }
    EXPECT_EQ(viewport_region(0), nullptr);
    EXPECT_EQ(viewport_region(25), nullptr);
}

// The origin is the frame's first three values; the depth is the third row of the frame times
// the point. The working rotation is what working_frame_get gives.
TEST(SessionFrame, WorkingOriginKeepsTheDepthOfThePoint) {
    const double frame[9] = {4.0, 5.0, 6.0, 0.0, 1.0, 0.0, 2.0, -1.0, 0.5};
    const double point[3] = {3.0, 7.0, -2.0};
    working_origin_set(frame, point);
    EXPECT_DOUBLE_EQ(working_depth_get(), 2.0 * 3.0 - 7.0 + 0.5 * -2.0);
    const double rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    working_rotation_set(rotation);
    double origin[3], got[9];
    working_frame_get(origin, got);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(origin[k], frame[k]);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], rotation[k]);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[9] = {};
    working_rotation_set(identity);
    working_origin_set(zero, zero);
}

TEST(SessionFrame, FrameEntitiesAreFoundByTheirAxesOrMade) {
    entitydb_test::model_current("session_frame");
    const std::int32_t frame_class = CLASS_FRAME.value;
    // A frame entity whose third axis is -z.
    const double down[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    const entity_tag stored = frame_entity_create(current_container(), down);
    ASSERT_NE(stored, 0u);

    // Mode 2 finds it for +z and gives its frame back with its own third axis.
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::int32_t mode = 2;
    entity_tag found = 0;
    frame_entity_find_matching(&mode, &frame_class, nullptr, frame, &found);
    EXPECT_EQ(found, stored);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(frame[k], down[k]) << k;

    // Mode 3 compares the first two axes: +y is not -y.
    double upright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mode = 3;
    frame_entity_find_matching(&mode, &frame_class, nullptr, upright, &found);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(upright[4], 1.0);

    // A frame with no match: none found, the frame kept; find-or-make makes one that a second
    // call finds.
    double sideways[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    mode = 2;
    frame_entity_find_matching(&mode, &frame_class, nullptr, sideways, &found);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(sideways[6], 1.0);
    entity_tag made = 0;
    frame_entity_find_or_make(&mode, sideways, &made);
    ASSERT_NE(made, 0u);
    EXPECT_NE(made, stored);
    EXPECT_EQ(entity_class_code(&made), CLASS_FRAME.value);
    entity_tag again = 0;
    double same[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    frame_entity_find_or_make(&mode, same, &again);
    EXPECT_EQ(again, made);

    // The frame made becomes the session's: its axes are the working view rotation.
    session_frame_set(&made);
    EXPECT_EQ(session_frame_entity(), made);
    double origin[3], rotation[9];
    working_frame_get(origin, rotation);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(rotation[k], same[k]) << k;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    working_rotation_set(identity);
}

// The frame entities of the current model's class, in order.
std::vector<entity_tag> of_class(std::int32_t entity_class) {
    std::vector<entity_tag> out;
    entity_tag entity = 0;
    std::int32_t status = 0;
    for (current_container_first_of_type(&entity_class, &entity, &status); entity != 0;
         entity_next_of_type_status(&entity, &status))
        out.push_back(entity);
    return out;
}

std::int32_t occurrence_flag(entity_tag entity) {
    constexpr std::int32_t OCCURRENCE_PROPERTY_CODE = 9;  // what the occurrence layer reads
    const std::int32_t code = OCCURRENCE_PROPERTY_CODE;
    property_values values{};
    entity_get_property(&entity, &code, &values);
    return values.second_value;
}

// A placement gives the working origin and depth, the frame entity of its frame (made once,
// then found) as the session frame, and a session plane at the working origin in that frame; a
// later placement makes a new plane and leaves the old one with the plane subtype.
TEST(SessionFrame, APlacementBecomesTheSessionFrameAndPlane) {
    entitydb_test::model_current("session_placement");
    const double front[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const double point[3] = {3.0, 7.0, -2.0};
    session_plane_flag_set(0);
    session_frame_from_placement(point, front);

    const entity_tag frame = session_frame_entity();
    ASSERT_EQ(of_class(CLASS_FRAME.value), std::vector<entity_tag>{frame});
    double axes[9], origin[3], rotation[9];
    entity_frame_get_ref(&frame, axes);
    working_frame_get(origin, rotation);
    for (int k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(axes[k], front[k]) << k;
        EXPECT_DOUBLE_EQ(rotation[k], front[k]) << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(origin[k], front[k]) << k;
    EXPECT_DOUBLE_EQ(working_depth_get(), -7.0);  // the third row (0, -1, 0) times the point

    const entity_tag plane = session_plane_entity();
    ASSERT_NE(plane, 0u);
    EXPECT_EQ(entity_class_code(&plane), CLASS_COORDINATE_SYSTEM.value);
    EXPECT_EQ(entity_subtype_code(&plane), SESSION_PLANE_SUBTYPE);
    entity_tag plane_frame = 0;
    entity_frame_handle_get_ref(&plane, &plane_frame);
    EXPECT_EQ(plane_frame, frame);
    double position[3];
    entity_position_get(&plane, position);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(position[k], origin[k]) << k;
    EXPECT_EQ(occurrence_flag(plane), 1) << "the plane flag is clear";

    // The same frame again, the plane flag set: the frame is found, the plane made anew.
    const double elsewhere[3] = {-1.0, 0.5, 4.0};
    session_plane_flag_set(1);
    session_frame_from_placement(elsewhere, front);
    EXPECT_EQ(session_frame_entity(), frame);
    EXPECT_EQ(of_class(CLASS_FRAME.value).size(), 1u);
    const entity_tag second = session_plane_entity();
    EXPECT_NE(second, plane);
    EXPECT_EQ(of_class(CLASS_COORDINATE_SYSTEM.value), (std::vector<entity_tag>{plane, second}));
    EXPECT_EQ(entity_subtype_code(&plane), SESSION_PLANE_SUBTYPE);
    EXPECT_EQ(occurrence_flag(second), 0);
    EXPECT_DOUBLE_EQ(working_depth_get(), -0.5);

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[9] = {};
    session_plane_flag_set(0);
    working_rotation_set(identity);
    working_origin_set(zero, zero);
}

}  // namespace
