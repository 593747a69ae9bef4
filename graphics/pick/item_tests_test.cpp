// The drawing tests of compound items, line pieces, circles, polygons and placements: the class
// table of compound items, the identity placement a viewing device never receives, the arrowhead's
// one-wing flag, the three paths of a line piece, circles with their chord floor and the device
// path refused by a shearing view, and polygons of fewer than three points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"
#include "services/shared/model_services.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ItemTests : public pick_curve_test::CurveDrawing {};

// Circles: trunc(sqrt(r) f) chords, at least 3, every point on the circle, closed on its start.
TEST_F(ItemTests, CirclesHaveAtLeastThreeChordsOnTheCircle) {
    struct Case {
        double r, factor;
        std::size_t chords;
    };
    const Case cases[] = {{1.0, 1.0, 3}, {0.25, 2.0, 3}, {4.0, 5.0, 10}, {9.0, 4.0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        view_chord_factor_set(c.factor);
        device.calls.clear();
        const double circle[4] = {1, -1, 0.5, c.r};
        double out[3];
        std::int32_t hit = 0;
        pick_test_circle(circle, out, &hit);
        EXPECT_EQ(hit, 1);
        const std::vector<point> points = sent();
        ASSERT_EQ(points.size(), c.chords + 1);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(c.chords);
            EXPECT_LT(distance(points[i], {1 + c.r * std::cos(angle), -1 + c.r * std::sin(angle),
                                           0.5}),
                      1e-9);
        }
    }
}

// A device that draws circles takes one wholly inside a view that maps circles to circles; a
// shearing view or a dashed pen is drawn in software.
TEST_F(ItemTests, TheDeviceCircleNeedsAViewThatKeepsCircles) {
    device_draws(GDEV_KEY_CIRCLES);
    const double circle[4] = {0, 0, 0, 2};
    double out[3];
    std::int32_t hit = 0;
    pick_test_circle(circle, out, &hit);
    EXPECT_EQ(hit, 1);
    ASSERT_EQ(device.named("arc").size(), 1u);
    EXPECT_TRUE(sent().empty());
    EXPECT_NEAR(out[0], device.named("arc")[0].values[3], 1e-12) << "its start in the window";

    device.calls.clear();
    display_matrix_set({{1, 0.5, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});  // shear
    pick_test_circle(circle, out, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_TRUE(device.named("arc").empty());
    EXPECT_EQ(sent().size(), 4u);
}

// What point capture hands the segment states: an init, or a point added.
struct state_call {
    bool init;
    point at;
};
std::vector<state_call>& state_calls() {
    static std::vector<state_call> calls;
    return calls;
}
void state_record(const std::uint32_t*, const double* at) {
    state_calls().push_back(at == nullptr ? state_call{true, {}}
                                          : state_call{false, {at[0], at[1], at[2]}});
}

// Point capture along a circle. A device circle adds its start and then g points one capture
// spacing apart in the window (g = trunc(2 pi r), at most 256), the last back on the start; a
// drawn circle of n chords starts a state at its start, on its first piece and every k-th piece
// after (k = trunc(1 / chord length)), and once at the end. Without capture nothing is handed on.
TEST_F(ItemTests, CirclesHandTheirPointsToCapture) {
    struct Case {
        const char* name;
        bool device_circles, capture;
        double r, factor;
        std::size_t adds, inits;
    };
    const Case cases[] = {
        // 2 pi 2 = 12.57: 12 points after the start.
        {"device circle", true, true, 2.0, 1.0, 13, 0},
        // 2 pi 9 = 56.5 but the window holds it only to r 9 < 10: 56 points.
        {"device circle, larger", true, true, 9.0, 1.0, 57, 0},
        {"device circle, no capture", true, false, 2.0, 1.0, 0, 0},
        // n = 3, chord 2 sqrt 3 > 1: every piece its own state, 1 + 3 + 1.
        {"drawn, three chords", false, true, 2.0, 1.0, 0, 5},
        // n = trunc(2 40) = 80, chord 8 sin(pi / 80) = 0.314: k = 3, pieces 0, 3, ..., 78.
        {"drawn, eighty chords", false, true, 4.0, 40.0, 0, 1 + 27 + 1},
        {"drawn, no capture", false, false, 4.0, 40.0, 0, 0},
    };
    segment_state_watcher_set(state_record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.capabilities[GDEV_KEY_CIRCLES] = c.device_circles ? 1 : 0;
        device_options_load();
        view_chord_factor_set(c.factor);
        pick_capture_on_set(c.capture ? 1 : 0);
        state_calls().clear();
        const double circle[4] = {0.5, -0.25, 0, c.r};
        double out[3];
        std::int32_t hit = 0;
        pick_test_circle(circle, out, &hit);
        EXPECT_EQ(hit, 1);
        std::size_t adds = 0, inits = 0;
        for (const state_call& call : state_calls()) (call.init ? inits : adds) += 1;
        EXPECT_EQ(adds, c.adds);
        EXPECT_EQ(inits, c.inits);
        const point start{0.5 + c.r, -0.25, 0};
        EXPECT_LT(distance(point{out[0], out[1], out[2]}, start), 1e-9);
        if (adds == 0) continue;
        const std::vector<state_call>& calls = state_calls();
        EXPECT_LT(distance(calls.front().at, start), 1e-9);
        EXPECT_LT(distance(calls.back().at, start), 1e-9) << "a full turn";
        const std::size_t g = adds - 1;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(k) /
                                 static_cast<double>(g);
            EXPECT_LT(distance(calls[k].at, {0.5 + c.r * std::cos(angle),
                                             -0.25 + c.r * std::sin(angle), 0}),
                      1e-9);
        }
    }
    pick_capture_on_set(0);
    segment_state_watcher_set(nullptr);
}

// Polygons: nothing for fewer than three points; a polyline closed on its first point otherwise,
// its visibility that of the first point.
TEST_F(ItemTests, APolygonOfTwoPointsDrawsNothing) {
    const double points[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 20, 4, 0};
    double out[3] = {};
    std::int32_t visible = 7;
    for (const std::int32_t n : {0, 1, 2}) {
        pick_test_polygon(&n, points, out, &visible);
        EXPECT_EQ(visible, 0);
    }
    EXPECT_TRUE(device.calls.empty());
    const std::int32_t four = 4;
    pick_test_polygon(&four, points, out, &visible);
    EXPECT_EQ(visible, 1);
    const std::vector<point> sent_points = sent();
    ASSERT_FALSE(sent_points.empty());
    EXPECT_EQ(sent_points.front(), (point{0, 0, 0}));
    EXPECT_EQ(sent_points.back(), (point{0, 0, 0})) << "closed on its first point";
    const double outside[9] = {20, 20, 0, 30, 20, 0, 30, 30, 0};
    const std::int32_t three = 3;
    pick_test_polygon(&three, outside, out, &visible);
    EXPECT_EQ(visible, 0);
}

// Line pieces: a solid pen outside any placement goes to the device whole (clipped to the window
// in software viewing, as it stands under device viewing); under a placement the piece is drawn.
TEST_F(ItemTests, LinePiecesTakeTheirThreePaths) {
    const double segment[6] = {-20, 1, 0, 5, 1, 0};
    double piece[6];
    std::int32_t hit = 0;
    pick_test_line_piece(segment, piece, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ((std::vector<double>(piece, piece + 6)), (std::vector<double>{-10, 1, 0, 5, 1, 0}));
    EXPECT_EQ(sent(), (std::vector<point>{{-10, 1, 0}, {5, 1, 0}}));

    device.calls.clear();
    const double outside[6] = {-20, 11, 0, 5, 11, 0};
    pick_test_line_piece(outside, piece, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(sent().empty());

    device.calls.clear();
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    display_matrix_push(turn);
    pick_test_line_piece(segment, piece, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_LT(distance({piece[3], piece[4], piece[5]}, {-1, 5, 0}), 1e-12);
    double unused[3] = {};
    display_matrix_pop(unused);

    device.calls.clear();
    device_does_viewing_set(1);
    pick_test_line_piece(outside, piece, &hit);
    device_does_viewing_set(0);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ((std::vector<double>(piece, piece + 6)),
              (std::vector<double>(outside, outside + 6)));
}

// A compound item of a class other than 2, 3, 5, 6, 8 or 9 never hits; a line item draws its
// range's piece and an arc item its range under its frame.
TEST_F(ItemTests, CompoundItemsAreTestedByClass) {
    double geometry[CURVE_GEOMETRY_DOUBLES] = {0, 1, -4, 0, 0, 4, 0, 0};
    const double range[2] = {0.25, 0.75};
    double out[3] = {};
    for (const std::int32_t other : {1, 4, 7, 10, 14, 70}) {
        std::int32_t header[CURVE_HEADER_WORDS] = {other};
        std::int32_t hit = 0;
        compound_item_curve_test(range, geometry, header, out, &hit);
        EXPECT_EQ(hit, 0) << other;
    }
    EXPECT_TRUE(device.calls.empty());

    std::int32_t line[CURVE_HEADER_WORDS] = {CLASS_LINE.value};
    std::int32_t hit = 0;
    compound_item_curve_test(range, geometry, line, out, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(sent(), (std::vector<point>{{-2, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{2, 0, 0}));

    device.calls.clear();
    std::int32_t arc[CURVE_HEADER_WORDS] = {CLASS_ARC.value};
    // Angles, centre, radius, then the frame rows: the plane turned a quarter about z.
    double arc_geometry[CURVE_GEOMETRY_DOUBLES] = {0, 0, 0, 0, 0, 3, 0, -1, 0, 1, 0, 0, 0, 0, 1};
    const double quarter[2] = {0, std::numbers::pi / 2};
    hit = 0;
    compound_item_curve_test(quarter, arc_geometry, arc, out, &hit);
    EXPECT_EQ(hit, 1);
    ASSERT_FALSE(sent().empty());
    EXPECT_LT(distance(sent().front(), {0, 3, 0}), 1e-12);
    EXPECT_LT(distance(sent().back(), {-3, 0, 0}), 1e-12);
    EXPECT_EQ(display_matrix_depth(), 0);
}

// With device viewing a placement whose origin is 0 and whose diagonal is 1 is not handed to the
// device, whatever its other elements; any other is, as the frame transposed and its origin, and
// the restore hands the identity. Without device viewing the placement is composed in front of
// the view and restored exactly.
TEST_F(ItemTests, AnIdentityPlacementIsNeverHandedToTheDevice) {
    device_does_viewing_set(1);
    float block[DEVICE_MATRIX_WORDS];
    std::int32_t before = 0, after = 0;
    device_transform_last_get(block, &before);
    const double skewed_identity[9] = {1, 0.5, 0, 0, 1, 0.25, 0, 0, 1}, zero[3] = {};
    compound_placement_apply(skewed_identity, zero);
    compound_placement_restore();
    device_transform_last_get(block, &after);
    EXPECT_EQ(after, before);

    const double frame[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, origin[3] = {1, 2, 3};
    compound_placement_apply(frame, origin);
    device_transform_last_get(block, &after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ((std::vector<float>(block, block + 3)), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ((std::vector<float>(block + 12, block + 15)), (std::vector<float>{1, 2, 3}));
    compound_placement_restore();
    device_transform_last_get(block, &after);
    EXPECT_EQ(after, before + 2);
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[1], 0.0f);
    device_does_viewing_set(0);

    const display_matrix view = {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1}};
    display_matrix_set(view);
    compound_placement_apply(frame, origin);
    const display_matrix placed = display_matrix_get();
    EXPECT_EQ((std::vector<double>(placed.t, placed.t + 3)), (std::vector<double>{3, 5, 7}));
    EXPECT_EQ((std::vector<double>(placed.m, placed.m + 3)), (std::vector<double>{0, -2, 0}));
    compound_placement_restore();
    const display_matrix back = display_matrix_get();
    EXPECT_EQ((std::vector<double>(back.m, back.m + 9)), (std::vector<double>(view.m, view.m + 9)));
    EXPECT_EQ((std::vector<double>(back.t, back.t + 3)), (std::vector<double>(view.t, view.t + 3)));
}

// The start mark: a circle about the start of the first item's curve (mapped by the item frame),
// drawn under the item frame transposed times the current frame; the current placement is in
// force again after it.
TEST_F(ItemTests, TheStartMarkCirclesTheFirstItemsStart) {
    std::int32_t line[CURVE_HEADER_WORDS] = {CLASS_LINE.value};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {0, 1, 1, 2, 0, 5, 2, 0};
    const double turn[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};  // x -> y, y -> -x
    const double current[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0, 0};
    compound_placement_apply(current, current + 9);
    compound_start_mark_draw(line, geometry, turn, current);
    const std::vector<point> points = sent();
    ASSERT_GE(points.size(), 4u);
    // The start (1, 2) turned to (-2, 1) by the item frame and back by its transpose, then moved
    // by the current origin.
    double radius = 0.0;
    length_div_view_scale(&START_MARK_RADIUS, &radius);
    for (const point& p : points)
        EXPECT_NEAR(std::hypot(p[0] - 1.5, p[1] - 2.0), radius, 1e-9);
    const display_matrix placed = display_matrix_get();
    EXPECT_EQ((std::vector<double>(placed.t, placed.t + 3)), (std::vector<double>{0.5, 0, 0}));
    EXPECT_EQ((std::vector<double>(placed.m, placed.m + 9)),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    compound_placement_restore();
}

// An arrowhead whose first wing lies outside the window and whose second lies inside hits through
// the second wing, unless the one-wing flag is set.
TEST_F(ItemTests, AnArrowheadHitsThroughItsSecondWingUnlessOneWing) {
    const double plane[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Pointing up, the first wing lies to the left of the tip and the second to the right, each
    // the view-sized side length away.
    double probe[9];
    const double origin[2] = {0, 0}, up[2] = {0, 1};
    arrow_symbol_points(plane, origin, up, probe);
    const double side = probe[6];
    ASSERT_GT(side, 0.0);
    ASSERT_LT(-probe[1], 10.0);
    // The tip half a side beyond the window's left edge: the first wing outside, the second in.
    const double item[4] = {-10.0 - side / 2, 0, 0, 1};
    const entity_tag tag = 0;
    for (const std::int32_t one_wing : {0, 1}) {
        double out[3] = {};
        std::int32_t hit = 0;
        compound_arrow_test(&tag, plane, item, &one_wing, out, &hit);
        EXPECT_EQ(hit, one_wing == 0 ? 1 : 0) << one_wing;
        if (one_wing == 0) {
            EXPECT_NEAR(out[0], -10.0 + side / 2, 1e-9) << "the second wing's end";
        }
    }
}

}  // namespace
