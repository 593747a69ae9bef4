// Point output without the device: the compute twins of display_move_to and display_line_to give
// back what the drawing routines would send, move the same current point and send nothing; a
// whole segment is viewed and clipped on its own.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"

namespace {

// The window [0, 10] x [0, 10] under the identity transform, software viewing.
void twins_window() {
    // Starts from the state in force and replaces only the four bounds, so the clip, perspective
    // and depth settings stay as the fixture left them.
    viewing_state v = viewing_state_get();
    v.xmin = 0;
    v.xmax = 10;
    v.ymin = 0;
    v.ymax = 10;
    viewing_state_set(v);
    // The nine matrix values go row by row, followed by the translation. With the identity, the
    // expected points can be read straight from the window coordinates.
    display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
}

class PointTwins : public display_test::RecordingDevice {
protected:
    // The base setup runs first, so that the window and transform stand on top of what it
    // prepares; open() follows once both are in place.
    void SetUp() override {
        RecordingDevice::SetUp();
        twins_window();
        open();
    }
};

// The line from (-5, 5) to (5, 5) crosses x = 0 halfway, so the visible run starts at (0, 5) and
// ends at (5, 5).
TEST_F(PointTwins, AComputeLineIntoTheWindowStartsARunAtItsEdgeAndSendsNothing) {
    const double outside[3] = {-5, 5, 0}, inside[3] = {5, 5, 0};
    double out[3] = {};
    // Starting at -1 lets the check for 0 prove that the call wrote the flag. The hidden move must
    // still become the current point, or the line would have no start to be clipped from.
    std::int32_t visible = -1;
    display_move_compute(outside, out, &visible);
    EXPECT_EQ(visible, 0);
    double start[3] = {}, end[3] = {};
    std::int32_t drawn = 0, drawn_too = 0, status = 0;
    display_line_compute(inside, start, &drawn, end, &drawn_too, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(drawn_too, 1);
    EXPECT_EQ((std::vector<double>(start, start + 3)), (std::vector<double>{0, 5, 0}));
    EXPECT_EQ((std::vector<double>(end, end + 3)), (std::vector<double>{5, 5, 0}));
    double current[3];
    current_point_get(current);
    EXPECT_EQ((std::vector<double>(current, current + 3)), (std::vector<double>{5, 5, 0}));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(PointTwins, EachStepReportsWhatTheDrawingRoutineSends) {
    // A walk in and out of the window: status 1 continues the run, 2 restarts it, 3 shows nothing.
    struct Step {
        double point[3];
        std::int32_t status;
    };
    const double first[3] = {1, 1, 0};
    // From (1, 1) the walk goes to (4, 4), leaves at (10, 4), stays outside, comes back in at (10,
    // 8) on its way to (6, 8), and ends at (6, 9).
    const Step steps[] = {
        {{4, 4, 0}, 1}, {{14, 4, 0}, 1}, {{14, 8, 0}, 3}, {{6, 8, 0}, 2}, {{6, 9, 0}, 1}};
    double out[3];
    std::int32_t visible = 0;
    display_move_compute(first, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(device.calls.empty());
    std::vector<std::vector<double>> computed;
    for (const Step& step : steps) {
        double start[3], end[3];
        std::int32_t drawn = 0, drawn_too = 0, status = 0;
        display_line_compute(step.point, start, &drawn, end, &drawn_too, &status);
        EXPECT_EQ(status, step.status);
        // Only a restart adds its start point: with status 1 the start is already the last point
        // sent, and adding it again would break the comparison with the device calls.
        if (status == 2) computed.push_back({start[0], start[1]});
        if (status != 3) computed.push_back({end[0], end[1]});
    }
    EXPECT_TRUE(device.calls.empty());
    // The drawing routines send the same points, a new stroke where the twin said 2.
    display_move_to(first, out, &visible);
    // The move just above brings the shared current point back to (1, 1); the compute walk left it
    // at (6, 9), and both walks must start alike.
    for (const Step& step : steps) {
        double start[3], end[3];
        std::int32_t seen = 0, drawn = 0;
        display_line_to(step.point, start, &seen, end, &drawn);
    }
    std::vector<std::vector<double>> sent;
    std::int32_t strokes = 0;
    for (const gdev_call& call : device.calls) {
        // Two strokes are expected: one for the opening move and one for the return at (10, 8).
        if (call.name == "stroke_start") ++strokes;
        if (call.name == "send_point") sent.push_back({call.values[0], call.values[1]});
    }
    // Stops the test here when nothing was sent, since erasing the first element of an empty
    // vector is undefined.
    ASSERT_FALSE(sent.empty());
    sent.erase(sent.begin());  // the move's own point
    EXPECT_EQ(sent, computed);
    EXPECT_EQ(strokes, 2);
}

TEST_F(PointTwins, WithDeviceViewingBothReturnThePointAsTheyGetIt) {
    device_does_viewing_set(1);
    const double point[3] = {-50, 70, 3};
    double out[3] = {};
    std::int32_t visible = 0;
    display_move_compute(point, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ((std::vector<double>(out, out + 3)), (std::vector<double>{-50, 70, 3}));
    // The sevens mark a start that the device path does not write; only the end comes back.
    double start[3] = {7, 7, 7}, end[3] = {};
    std::int32_t drawn = 0, drawn_too = 0, status = 0;
    display_line_compute(point, start, &drawn, end, &drawn_too, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(drawn + drawn_too, 2);
    EXPECT_EQ((std::vector<double>(end, end + 3)), (std::vector<double>{-50, 70, 3}));
    EXPECT_EQ(start[0], 7.0);  // left as it was
    // Inside a placement the point goes through it.
    const double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // The rows turn (x, y) into (-y, x), so (-50, 70, 3) becomes (-70, -50, 3).
    display_matrix_push(quarter);
    display_move_compute(point, out, &visible);
    EXPECT_EQ((std::vector<double>(out, out + 3)), (std::vector<double>{-70, -50, 3}));
    display_matrix_pop(out);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(PointTwins, WithPerspectiveAndKeepDepthTheTwinGivesTheDepthOfTheMove) {
    viewing_state v = viewing_state_get();
    v.perspective = 1;
    v.near_clip = 1;
    v.near_depth = 100;
    v.eye_distance = 20;
    v.perspective_constant = 1;
    v.ox = 1;
    v.oy = 2;
    v.oz = 0.5;
    v.keep_depth = 1;
    viewing_state_set(v);
    const double point[3] = {3, 4, 5};
    double computed[3] = {}, sent[3] = {};
    std::int32_t visible = 0, seen = 0;
    display_move_compute(point, computed, &visible);
    display_move_to(point, sent, &seen);
    ASSERT_EQ(visible, 1);
    ASSERT_EQ(seen, 1);
    // Without this check the two results could agree merely because both had dropped the depth to
    // zero.
    EXPECT_NE(computed[2], 0.0);
    EXPECT_EQ((std::vector<double>(computed, computed + 3)), (std::vector<double>(sent, sent + 3)));
}

TEST_F(PointTwins, AWholeSegmentIsViewedAndClippedLeavingTheCurrentPointAlone) {
    const double first[3] = {2, 2, 0};
    double out[3];
    std::int32_t visible = 0;
    display_move_compute(first, out, &visible);
    struct Case {
        const char* what;
        double in[6];
        std::int32_t visible;
        double out[6];
    };
    // The first segment lies wholly at x below 0 and vanishes; the second is cut at both x = 0 and
    // x = 10; the third comes back unchanged.
    const Case cases[] = {
        {"left of the window", {-8, 1, 0, -2, 9, 0}, 0, {}},
        {"crossing it", {-5, 5, 0, 15, 5, 0}, 1, {0, 5, 0, 10, 5, 0}},
        {"inside", {1, 2, 0, 3, 4, 0}, 1, {1, 2, 0, 3, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double clipped[6] = {};
        std::int32_t seen = -1;
        segment_transform_clip(c.in, clipped, &seen);
        EXPECT_EQ(seen, c.visible);
        // A hidden segment has no ends to compare, so only the flag counts for it.
        if (seen != 0) {
            EXPECT_EQ((std::vector<double>(clipped, clipped + 6)),
                      (std::vector<double>(c.out, c.out + 6)));
        }
    }
    // Still the point of the opening move: had the clip used the shared current point, one of the
    // segment ends would stand here.
    double current[3];
    current_point_get(current);
    EXPECT_EQ((std::vector<double>(current, current + 3)), (std::vector<double>{2, 2, 0}));
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
