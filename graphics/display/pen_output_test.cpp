// Arc and line output with pen records: chord counts, the point at the centre of a degenerate
// arc, the device arc under a mirrored transform, the device shortcut of a solid line and what the
// host's pen-record hooks answer, through the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

namespace {

constexpr double PEN_TEST_TURN = 6.283185307179586;

class PenOutput : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(1);  // the library, for the tolerance table
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -10;
        v.xmax = v.ymax = 10;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        open();
    }
    std::size_t points_sent() const { return device.named("send_point").size(); }
};

TEST_F(PenOutput, ChordCountsFollowRadiusSweepAndDensity) {
    struct Case {
        const char* what;
        double a0, a1, radius;
        std::size_t chords;
    };
    const Case cases[] = {
        {"a quarter arc of radius 4 at density 10", 0, PEN_TEST_TURN / 4, 4, 5},
        {"a tiny full circle", 0, PEN_TEST_TURN, 0.01, 3},
        {"any other arc gets two", 0, 0.1, 1, 2},
    };
    arc_chords_per_turn_set(10);
    const pen_record none = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        const double arc[6] = {c.a0, c.a1, 0, 0, 0, c.radius};
        double end[3];
        std::int32_t drawn = 0;
        arc_draw_with_pens(arc, end, &drawn, 0, 0, none);
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(points_sent(), c.chords + 1);  // the move, then one point per chord
    }
    // Regression: the count is the integer part of a product that passes the 32-bit range for a
    // radius this large, and was converted before it was bounded; found by drawing this circle in
    // a window that holds it.
    viewing_state v = viewing_state_get();
    v.xmin = v.ymin = -1e20;
    v.xmax = v.ymax = 1e20;
    viewing_state_set(v);
    device.calls.clear();
    const double huge[6] = {0, PEN_TEST_TURN, 0, 0, 0, 1e18};
    double end[3];
    std::int32_t drawn = 0;
    arc_draw_with_pens(huge, end, &drawn, 0, 0, none);
    EXPECT_EQ(points_sent(), 65536u + 1);
}

TEST_F(PenOutput, AnArcOfTheLengthToleranceIsOnePointAtItsCentre) {
    const double arc[6] = {0, 2, 3, 4, 0, tolerance_length_get()};
    double end[3] = {};
    std::int32_t drawn = 0;
    const pen_record none = {};
    arc_draw_with_pens(arc, end, &drawn, 0, 0, none);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ((std::vector<double>(end, end + 3)), (std::vector<double>{3, 4, 0}));
    // The centre goes to the device as one dot marker (its size the device's own), not as
    // a stroke.
    EXPECT_TRUE(device.named("send_point").empty());
    const std::vector<gdev_call> markers = device.named("marker");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].values, (std::vector<double>{PICK_MARKER_SIZE, 3, 4, 0}));
    const std::vector<gdev_call> kinds = device.named("marker_kind");
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].values, (std::vector<double>{PICK_MARKER_WORDS[PICK_POINT_DOT - 1]}));
}

TEST_F(PenOutput, AMirroredTransformSendsTheDeviceArcFromTheImageOfItsEnd) {
    device_capability_words_set({1, 0, 0, 0});
    // A half turn about x: y and depth change sign, so the placement is mirrored in the plane.
    display_matrix_set({{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}});
    const double a0 = 0.25, a1 = 1.0, turn = PEN_TEST_TURN / 2;
    const double arc[6] = {a0, a1, 0, 0, 0, 2};
    double end[3];
    std::int32_t drawn = 0;
    last_device_status_set(77);
    const pen_record none = {};
    arc_draw_with_pens(arc, end, &drawn, 0, 0, none);
    EXPECT_EQ(drawn, 1);
    const std::vector<gdev_call> arcs = device.named("arc");
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].values[4], PEN_TEST_TURN - a1 - turn, 1e-12);
    EXPECT_NEAR(arcs[0].values[5], PEN_TEST_TURN - a0 - turn, 1e-12);
    double current[3];
    current_point_get(current);
    EXPECT_NEAR(current[0], 2 * std::cos(PEN_TEST_TURN - a0 - turn), 1e-12);
    EXPECT_NEAR(current[1], 2 * std::sin(PEN_TEST_TURN - a0 - turn), 1e-12);
    // With both flags 0 the device arc asks no pen-record hook.
    EXPECT_EQ(last_device_status_get(), 77);
    // With the attribute flag the arc goes with its pen to the hook instead, which answers 357.
    device.calls.clear();
    arc_draw_with_pens(arc, end, &drawn, 1, 0, none);
    EXPECT_TRUE(device.named("arc").empty());
    EXPECT_EQ(last_device_status_get(), 357);
}

TEST_F(PenOutput, ASolidLineInsideAPlacementNeverTakesTheDeviceShortcut) {
    const double segment[6] = {1, 1, 0, 4, 5, 0};
    const pen_record none = {};
    line_draw_with_pens(segment, segment, 0, 0, none);
    EXPECT_EQ(device.names(), std::vector<std::string>{"curve_put"});
    device.calls.clear();
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    display_matrix_push(identity);
    line_draw_with_pens(segment, segment, 0, 0, none);
    double end[3] = {};
    display_matrix_pop(end);
    EXPECT_TRUE(device.named("curve_put").empty());
    const std::vector<gdev_call> points = device.named("send_point");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].values, (std::vector<double>{4, 5, 0}));
}

TEST_F(PenOutput, APenRecordIsSentByItsValidWordsAndTheHooksAnswer357) {
    const pen_record pen = {PEN_RECORD_COLOUR_VALID, 3, 2, 6};
    const double segment[6] = {1, 1, 0, 4, 5, 0};
    last_device_status_set(0);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    display_matrix_push(identity);
    line_draw_with_pens(segment, segment, 0, 1, pen);
    double end[3] = {};
    display_matrix_pop(end);
    EXPECT_EQ(device.named("colour_set"), (std::vector<gdev_call>{{"colour_set", {6}, {}}}));
    EXPECT_EQ(last_device_status_get(), 357);
    // The solid line outside a placement with the attribute flag goes to the pen hook whole.
    last_device_status_set(0);
    EXPECT_EQ(line_draw_with_pens(segment, segment, 1, 0, pen), 357);
    EXPECT_EQ(last_device_status_get(), 357);
}

}  // namespace
