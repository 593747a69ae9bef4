// Parameter ranges of converted faces: the alignment of edge curves by whole periods, the bounds
// of a curve set, and the parameter boxes and periods by surface class.
#include "export/convert/face_params.h"

#include <gtest/gtest.h>

#include "export/convert/converter_attrs.h"
#include "export/convert/face_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/solid_attrs.h"

namespace {

using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::PI;
using neutral_fixture::put;

constexpr double P = 2 * PI;

// A face on a surface of class 160 (periodic in u with 2 pi, box u 0 to 2 pi from its basis arc,
// v 0 to 1) with one edge holding one segment curve from (u0, v0) to (u1, v1).
struct Face {
    neutral_entity* face;
    neutral_entity* curve;
};
Face face_with_segment(std::int32_t surface_class, double u0, double v0, double u1, double v1) {
    neutral_entity* arc = entity_in(1, 50);
    put<double>(arc, nattr_params, {0.0, P});
    neutral_entity* surface = entity_in(1, surface_class);
    put<neutral_entity*>(surface, nattr_sub_entities, {arc});
    put<double>(surface, nattr_param_values, {0.0, 1.0});
    put<neutral_span_box>(surface, nattr_span_box, {{0, 1, 0, 1}});
    neutral_entity* curve = entity_in(1, 70);
    put<neutral_segment>(curve, nattr_segment_geometry, {{u0, v0, u1, v1, 0}});
    neutral_entity* edge = entity_in(1, 720);
    put<neutral_target_ref>(edge, nattr_target_refs, {{nullptr, 0, 1}});
    put<neutral_entity*>(edge, nattr_curve_list, {curve});
    neutral_entity* face = entity_in(1, 710);
    put<neutral_entity*>(face, nattr_geometry_ref, {surface});
    put<std::int32_t>(face, nattr_counts, {1, 1, 0});
    put<neutral_entity*>(face, nattr_edge_refs, {edge});
    return {face, curve};
}

class FaceParams : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK); }
};

TEST_F(FaceParams, EdgeCurvesMoveByWholePeriodsOverTheBox) {
    const double tiny = 1e-9;
    struct Case {
        const char* what;
        std::int32_t surface_class;
        double u0, u1;
        double shift;  // expected, in u
    };
    const Case cases[] = {
        {"two and a half periods left: three periods right", 160, -2.5 * P - 0.2, -2.5 * P + 0.2,
         3 * P},
        {"middle just right of two periods left: exactly two", 160, -2 * P - 0.1 + tiny,
         -2 * P + 0.1 + tiny, 2 * P},
        {"middle just left of two periods left: exactly two", 160, -2 * P - 0.1 - tiny,
         -2 * P + 0.1 - tiny, 2 * P},
        {"one period right of the box: one period left", 160, P + 1.0, P + 2.0, -P},
        {"wider than a period: never moved", 160, -10.0, -3.0, 0},
        {"over the box already: not moved", 160, 1.0, 2.0, 0},
        {"surface not periodic: not moved", 220, -2.5 * P - 0.2, -2.5 * P + 0.2, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        const Face f = face_with_segment(c.surface_class, c.u0, 0.5, c.u1, 0.5);
        EXPECT_EQ(face_params_align(f.face), NEUTRAL_OK) << c.what;
        const neutral_segment s = get<neutral_segment>(f.curve, nattr_segment_geometry, 1);
        EXPECT_NEAR(s.start_u, c.u0 + c.shift, 1e-12) << c.what;
        EXPECT_NEAR(s.end_u, c.u1 + c.shift, 1e-12) << c.what;
        EXPECT_EQ(s.start_v, 0.5) << c.what;
    }
}

TEST_F(FaceParams, BoundsOfCurveSets) {
    // A single point bounds the set at itself; a spline by its control points (homogeneous);
    // a class that is no parameter-space curve adds nothing.
    neutral_entity* point = entity_in(1, 20);
    put<neutral_point>(point, nattr_points, {{0.25, 0.75, 0}});
    param_bounds bounds;
    ASSERT_EQ(curve_param_bounds(point, &bounds), NEUTRAL_OK);
    EXPECT_EQ(bounds.values[0], 0.25);
    EXPECT_EQ(bounds.values[1], 0.25);
    EXPECT_EQ(bounds.values[2], 0.75);
    EXPECT_EQ(bounds.values[3], 0.75);

    neutral_entity* spline = entity_in(1, 90);
    put<neutral_spline_header>(spline, nattr_spline_header, {{2, 2}});
    put<neutral_control_point>(spline, nattr_control_points, {{2, 2, 0, 2}, {-1, 3, 0, 1}});
    ASSERT_EQ(curve_param_bounds(spline, &bounds), NEUTRAL_OK);
    EXPECT_EQ(bounds.values[0], -1.0);
    EXPECT_EQ(bounds.values[1], 1.0);
    EXPECT_EQ(bounds.values[3], 3.0);
    ASSERT_EQ(curve_shift(1, spline, 2.0), NEUTRAL_OK);
    EXPECT_EQ(get<neutral_control_point>(spline, nattr_control_points, 1).y, 6.0);  // 1 + 2, w 2

    param_bounds empty;
    ASSERT_EQ(curve_param_bounds(entity_in(1, 30), &empty), NEUTRAL_OK);
    EXPECT_EQ(empty.values[0], FACE_NO_PERIOD);
}

TEST_F(FaceParams, BoxesAndPeriodsByClass) {
    neutral_entity* sheet = entity_in(1, 430);
    put<neutral_surface_header>(sheet, nattr_surface_header, {{3, 2, 4, 2}});
    put<double>(sheet, nattr_knots_u, {-1, -1, -1, 0.5, 2, 2, 2});
    put<double>(sheet, nattr_knots_v, {0, 0, 3, 3});
    put<neutral_period>(sheet, nattr_periods, {{3.0, 1}, {FACE_NO_PERIOD, 0}});
    double box[4];
    std::int32_t closed = -1;
    ASSERT_EQ(surface_param_box(sheet, box, &closed), NEUTRAL_OK);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(box[0], -1.0);
    EXPECT_EQ(box[1], 2.0);
    EXPECT_EQ(box[2], 0.0);
    EXPECT_EQ(box[3], 3.0);
    std::int32_t flags[2];
    double periods[2];
    ASSERT_EQ(curve_period_info(sheet, flags, periods), NEUTRAL_OK);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(periods[0], 3.0);
    EXPECT_EQ(flags[1], 0);

    // A class-190 surface of kind 4005 is a class-420 surface: v periodic only while its first
    // radius is not below its second.
    neutral_entity* torus = entity_in(1, 190);
    put<std::int16_t>(torus, nattr_flag, {4005});
    put<double>(torus, nattr_radius, {1.0, 2.0});
    put<neutral_param_range>(torus, nattr_param_ranges, {{0.5, 1.5}});
    ASSERT_EQ(curve_period_info(torus, flags, periods), NEUTRAL_OK);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    ASSERT_EQ(surface_param_box(torus, box, &closed), NEUTRAL_OK);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(box[1], P);
    EXPECT_EQ(box[2], 0.5);

    // End parameters: an arc by its angles, an ellipse's turned into one turn, others 0 to 1.
    neutral_entity* ellipse = entity_in(1, 60);
    put<std::int32_t>(ellipse, nattr_ints, {2});
    put<double>(ellipse, nattr_param_values, {-PI / 2, PI / 2});
    double start = 0, end = 0;
    ASSERT_EQ(curve_end_params(ellipse, &start, &end), NEUTRAL_OK);
    EXPECT_NEAR(start, 3 * PI / 2, 1e-12);
    EXPECT_NEAR(end, 5 * PI / 2, 1e-12);
    ASSERT_EQ(curve_end_params(entity_in(1, 30), &start, &end), NEUTRAL_OK);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 1.0);
}

}  // namespace
