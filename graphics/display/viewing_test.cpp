// Viewing transform and point output on a recording device: the window clip cases by region
// code, near and far clipping with the perspective divide, device viewing sending points as they
// are, the chord counts of arcs and arcs drawn by the device, and the viewing-device text join.
#include "graphics/display/viewing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/display/display_pass.h"
#include "graphics/display/display_test_support.h"

namespace {

// The window [0, 10] x [0, 10] with no depth clipping, the identity transform, software viewing.
class Viewing : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        viewing_state_set(window_state());
    }
    // Every field not named here stays zero, so both depth planes, perspective, the device offsets
    // and the window-centre shifts are off. The state comes back by value: a test changes the few
    // fields it needs and loads its copy, and loading a fresh one undoes that.
    static viewing_state window_state() {
        viewing_state view = {};
        view.xmin = view.ymin = 0;
        view.xmax = view.ymax = 10;
        view.eye_distance = view.perspective_constant = 1;
        view.keep_depth = 1;
        view.view_scale = view.modelling_scale = 1;
        return view;
    }
    // The device calls, each as its name and the values it carried.
    std::vector<std::string> trace() const {
        std::vector<std::string> out;
        for (const gdev_call& call : device.calls) {
            std::string line = call.name;
            for (double v : call.values) {
                line += ' ';
                // std::to_string writes six decimals and the cut keeps five characters, sign and
                // point included. So 5 reads "5.000", 10 reads "10.00" and -100 reads "-100.";
                // expected strings must be written to this width, and differences beyond it go
                // unseen.
                line += std::to_string(v).substr(0, 5);
            }
            out.push_back(line);
        }
        return out;
    }
};

struct Step {
    bool line;  // false: a move
    double x, y, z;
};

// Feeds the steps through the real move and line calls without opening a polyline, so the trace
// holds just the strokes and points that the steps cause. Each line starts at the current point
// the step before left, which is why a list has to begin with a move. The answer is the visible
// flag of the last step.
std::int32_t run_steps(const std::vector<Step>& steps) {
    double out[3], start[3];
    std::int32_t visible = 0, drawn = 0;
    for (const Step& step : steps) {
        const double point[3] = {step.x, step.y, step.z};
        if (step.line)
            display_line_to(point, start, &visible, out, &drawn);
        else
            display_move_to(point, out, &visible);
    }
    return visible;
}

TEST_F(Viewing, WindowClipFollowsTheRegionCodes) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> sent;
        std::int32_t region;  // of the current point at the end
    };
    // The corner case runs from (-5, 8), code 8, to (2, 15), code 1. The codes share no side, so
    // they cannot reject it; only the crossings can: at x = 0 the line is already at y = 13, above
    // the window. The pair beyond the left edge ends at (-1, 20), where 8 + 1 gives 9.
    const Case cases[] = {
        {"outside left, then in: a new stroke at the edge",
         {{false, -5, 5, 0}, {true, 5, 5, 0}},
         {"stroke_start", "send_point 0.000 5.000 0.000", "send_point 5.000 5.000 0.000"},
         0},
        {"inside to inside: the start once, with the move",
         {{false, 2, 2, 0}, {true, 4, 4, 0}},
         {"stroke_start", "send_point 2.000 2.000 0.000", "send_point 4.000 4.000 0.000"},
         0},
        {"both beyond the left edge", {{false, -5, -5, 0}, {true, -1, 20, 0}}, {}, 9},
        {"passing outside a corner", {{false, -5, 8, 0}, {true, 2, 15, 0}}, {}, 1},
        {"out and back in",
         {{false, 5, 5, 0}, {true, 15, 5, 0}, {true, 15, 8, 0}, {true, 5, 8, 0}},
         {"stroke_start", "send_point 5.000 5.000 0.000", "send_point 10.00 5.000 0.000",
          "stroke_start", "send_point 10.00 8.000 0.000", "send_point 5.000 8.000 0.000"},
         0},
        {"straight through",
         {{false, -5, 5, 0}, {true, 15, 5, 0}},
         {"stroke_start", "send_point 0.000 5.000 0.000", "send_point 10.00 5.000 0.000"},
         4},
    };
    for (const Case& c : cases) {
        // The recorder gathers calls until it is cleared, so without this a case would also be
        // compared with the strokes of the cases before it.
        device.calls.clear();
        run_steps(c.steps);
        EXPECT_EQ(trace(), c.sent) << c.what;
        EXPECT_EQ(region_code_get(), c.region) << c.what;
    }
}

TEST_F(Viewing, MoveOutsideTheWindowSendsNothing) {
    const double point[3] = {-5, 5, 0};
    double out[3];
    // Starts at 1 so that the 0 expected below proves the move wrote the flag.
    std::int32_t visible = 1;
    display_move_to(point, out, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(region_code_get(), 8);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(Viewing, SegmentClipStatusTellsHowTheStrokeGoesOn) {
    struct Case {
        double segment[6];
        // The clipper takes the start's region from the code left by the previous point, not from
        // the segment alone. That is why the same segment (2, 2) to (4, 4) gives status 1 after
        // code 0 but status 2 after code -1.
        std::int32_t region_before;
        std::int32_t status;
        // For status 3 the start comes back as it was given, hence -5 in the last case.
        double start_x;
    };
    const Case cases[] = {
        {{2, 2, 0, 4, 4, 0}, 0, 1, 2},   // continues the stroke
        {{2, 2, 0, 4, 4, 0}, -1, 2, 2},  // the start is computed afresh: a new stroke
        {{-5, 5, 0, 5, 5, 0}, 8, 2, 0},  // the start moves onto the edge
        {{-5, -5, 0, -1, 20, 0}, 10, 3, -5},
    };
    for (const Case& c : cases) {
        // A move sets the region code of the current point the segment starts from.
        const double from[3] = {c.segment[0], c.segment[1], c.segment[2]};
        double out[3];
        std::int32_t visible = 0;
        display_move_to(from, out, &visible);
        if (c.region_before == -1) {
            viewing_state view = window_state();
            view.near_clip = 1;
            view.near_depth = -1;
            // The point has depth 0, which is above a near depth of -1, so the second move is
            // rejected and leaves region code -1.
            viewing_state_set(view);
            display_move_to(from, out, &visible);  // beyond the near plane: region -1
            // Takes the near plane away again before the clip under test. Loading a state must
            // leave the region code alone, or the -1 just produced would be lost.
            viewing_state_set(window_state());
        }
        // Stops the test when the starting code is wrong, because the status checked below depends
        // on it.
        ASSERT_EQ(region_code_get(), c.region_before);
        std::int32_t status = 0;
        double clipped[6];
        segment_clip_window(c.segment, &status, clipped);
        EXPECT_EQ(status, c.status) << c.segment[0] << "," << c.segment[1];
        EXPECT_EQ(clipped[0], c.start_x);
    }
}

TEST_F(Viewing, NearAndFarPlanesCutSegments) {
    struct Case {
        const char* what;
        double near_depth, far_depth;
        std::vector<Step> steps;
        std::vector<std::string> sent;
        std::int32_t region;
    };
    // Depth grows towards the eye, so the near plane cuts what lies above it and the far plane
    // what lies below. In the first case depth runs from 1 to -1 and meets the plane at 0 halfway,
    // which puts the new start at x = 4. Where the end is moved onto a plane the region code is
    // -1, although that point lies inside the window, so that the next segment works out its start
    // afresh.
    const Case cases[] = {
        {"in front of the near plane, then behind it: a new stroke on the plane",
         0,
         -100,
         {{false, 2, 5, 1}, {true, 6, 5, -1}},
         {"stroke_start", "send_point 4.000 5.000 0.000", "send_point 6.000 5.000 -1.00"},
         0},
        {"into the near plane: the end moved onto it",
         0,
         -100,
         {{false, 5, 5, -1}, {true, 5, 5, 1}},
         {"stroke_start", "send_point 5.000 5.000 -1.00", "send_point 5.000 5.000 0.000"},
         -1},
        {"both beyond the far plane", 0, -10, {{false, 5, 5, -20}, {true, 6, 6, -30}}, {}, -1},
        {"through the far plane",
         0,
         -10,
         {{false, 5, 5, -5}, {true, 5, 5, -15}},
         {"stroke_start", "send_point 5.000 5.000 -5.00", "send_point 5.000 5.000 -10.0"},
         -1},
    };
    for (const Case& c : cases) {
        device.calls.clear();
        viewing_state view = window_state();
        // Both planes are on in every case, so each case also shows that the plane it does not
        // cross leaves the segment alone.
        view.near_clip = view.far_clip = 1;
        view.near_depth = c.near_depth;
        view.far_depth = c.far_depth;
        viewing_state_set(view);
        run_steps(c.steps);
        EXPECT_EQ(trace(), c.sent) << c.what;
        EXPECT_EQ(region_code_get(), c.region) << c.what;
    }
}

TEST_F(Viewing, PerspectiveDividesAndKeepsDepthOnlyWhenAsked) {
    for (std::int32_t keep : {0, 1}) {
        device.calls.clear();
        viewing_state view = window_state();
        view.near_clip = 1;
        // Far above the depth of -10 used here, so the near test cuts nothing and only the divide
        // shapes the result.
        view.near_depth = 100;
        view.perspective = 1;
        view.eye_distance = 10;
        view.perspective_constant = 1;
        view.keep_depth = keep;
        viewing_state_set(view);
        // Dividing by 2 takes x and y from 4 to 2 and from 8 to 4. The depth of -10 becomes -5
        // when it is kept and 0 otherwise.
        run_steps({{false, 4, 4, -10}, {true, 8, 8, -10}});
        // w = 1 - (-10) / 10 = 2.
        const std::string depth = keep != 0 ? "-5.00" : "0.000";
        EXPECT_EQ(trace(),
                  (std::vector<std::string>{"stroke_start", "send_point 2.000 2.000 " + depth,
                                            "send_point 4.000 4.000 " + depth}))
            << keep;
    }
}

TEST_F(Viewing, DeviceViewingSendsPointsAsTheyAre) {
    device_does_viewing_set(1);
    // Outside the window in both x and y: software viewing would send nothing for it.
    const double far_away[3] = {-50, 70, 3};
    double out[3];
    std::int32_t visible = 0, drawn = 0;
    display_move_to(far_away, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"stroke_start", "send_point -50.0 70.00 3.000"}));
    // Inside a placement the point goes through the modelling transform, no new stroke.
    const double twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    display_matrix_push(twice);
    device.calls.clear();
    double start[3];
    display_line_to(far_away, start, &visible, out, &drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"send_point -100. 140.0 6.000"}));
    // The pop also carries the point it is given through the placement; that result is not read
    // here, only the restored matrix matters.
    display_matrix_pop(out);
}

TEST_F(Viewing, ArcChordCounts) {
    device_does_viewing_set(1);  // every chord end reaches the device
    constexpr double pi = 3.141592653589793;
    struct Case {
        double a0, a1, radius;
        // The expected count is sqrt(radius) x angle x 1.5 with the fraction dropped, then held
        // between the lower limits and 65536. Three full turns would give 282 at radius 100, but
        // the sweep is first cut to one turn, hence 94.
        std::int32_t chords;
    };
    const Case cases[] = {
        {0, 0.1, 0, 2},                // every arc has two chords at least
        {0, 2 * pi, 1e-8, 3},          // a full circle three
        {0, pi / 2, 4, 4},             // sqrt(4) x pi/2 x 1.5 = 4.7
        {0, 2 * pi, 100, 94},          // 10 x 2 pi x 1.5 = 94.2
        {0, 6 * pi, 100, 94},          // beyond a full turn: one full turn
        {1, 1 + 2 * pi, 1e30, 65536},  // bounded, whatever the radius
        {0, pi, -1, 2},
    };
    for (const Case& c : cases) {
        device.calls.clear();
        const double arc[6] = {c.a0, c.a1, 0, 0, 0, c.radius};
        double end[3];
        std::int32_t drawn = 0;
        arc_draw(arc, end, &drawn);
        const std::int32_t points = static_cast<std::int32_t>(device.named("send_point").size());
        // The move to the arc's first point sends one point and each chord sends its end, so there
        // is one point more than there are chords.
        EXPECT_EQ(points, c.chords + 1) << c.a1 << " " << c.radius;
        EXPECT_EQ(device.calls.front().name, "polyline_begin");
        EXPECT_EQ(device.calls.back().name, "polyline_end");
        EXPECT_EQ(drawn, 1);
    }
    // The rotation closes a full circle where it began.
    device_does_viewing_set(0);
    device.calls.clear();
    const double circle[6] = {0, 2 * pi, 5, 5, 0, 3};
    double end[3];
    std::int32_t drawn = 0;
    arc_draw(circle, end, &drawn);
    // The circle starts at (5 + 3, 5). Its points come from repeating one fixed rotation, so
    // rounding adds up from chord to chord, and the end is compared within a tolerance.
    EXPECT_NEAR(end[0], 8.0, 1e-9);
    EXPECT_NEAR(end[1], 5.0, 1e-9);
}

TEST_F(Viewing, ArcsNoteTheirChordsForThePrimitive) {
    const double arc[6] = {0, 1, 5, 5, 0, 2};
    double end[3];
    std::int32_t drawn = 0, status = 0;
    // Drops whatever earlier drawing left pending, so that the merged status comes from this arc
    // alone.
    pending_status_clear();
    arc_draw(arc, end, &drawn);
    pending_status_merge(&status);
    EXPECT_EQ(status, PENDING_CHORDS);
}

TEST_F(Viewing, DeviceDrawsArcsThatFitTheWindow) {
    device_capability_words_set({1, 0, 0, 0});
    struct Case {
        double cx, radius;
        bool by_device;
    };
    // The whole circle must fit, not just the swept part. Radius 6 about x = 5 reaches from -1 to
    // 11. Radius 2 about x = 1 reaches -1, so it goes out as chords, although its arc from angle 0
    // to 1 stays between x = 2 and x = 3.
    for (const Case& c : {Case{5, 2, true}, Case{5, 6, false}, Case{1, 2, false}}) {
        device.calls.clear();
        const double arc[6] = {0, 1, c.cx, 5, 0, c.radius};
        double end[3];
        std::int32_t drawn = 0;
        arc_draw(arc, end, &drawn);
        EXPECT_EQ(device.named("arc").size(), c.by_device ? 1u : 0u) << c.cx << " " << c.radius;
        EXPECT_EQ(drawn, 1);  // by the device, or as chords clipped to the window
        if (c.by_device) {
            EXPECT_NEAR(end[0], c.cx + c.radius * std::cos(1.0), 1e-12);
            // An arc the device draws is a single call, with no polyline opened or closed around
            // it.
            EXPECT_EQ(device.calls.size(), 1u);
        }
    }
    // With device viewing the arc goes to the viewing device: nothing to the device itself.
    device.calls.clear();
    device_does_viewing_set(1);
    const double arc[6] = {0, 1, 50, 50, 7, 2};
    double end[3];
    std::int32_t drawn = 0;
    arc_draw(arc, end, &drawn);
    // The arc counts as drawn and its end is still worked out from centre, radius and end angle,
    // with the centre's depth, so callers can go on from it. The centre (50, 50) lies outside the
    // window, which plays no part here.
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_NEAR(end[1], 50 + 2 * std::sin(1.0), 1e-12);
    EXPECT_EQ(end[2], 7.0);
}

TEST_F(Viewing, MatrixIsAxialOnlyWithoutRotationOrShear) {
    struct Case {
        double m[9];
        std::int32_t axial;
    };
    // The mirrored matrix with -1 shows that zeros off the diagonal are not enough: a negative
    // scale does not count as axial either.
    const Case cases[] = {{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
                          {{2, 0, 0, 0, 3, 0, 0.5, 0.5, 1}, 1},  // the third row is not looked at
                          {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
                          {{1, 0.1, 0, 0, 1, 0, 0, 0, 1}, 0},
                          {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0}};
    for (const Case& c : cases) {
        display_matrix matrix = {};
        for (int k = 0; k < 9; ++k) matrix.m[k] = c.m[k];
        display_matrix_set(matrix);
        EXPECT_EQ(display_matrix_is_axial(), c.axial) << c.m[0] << c.m[1] << c.m[3];
    }
}

TEST(ViewingText, JoinRefusesNoPiecesAndWarnsOfShortPieces) {
    const double frame[12] = {};
    const display_matrix placement = display_matrix_get();
    const std::int32_t none = 0, two = 2;
    // Splits "abcde" into "abc" and "de": the second piece starts where the length of the first
    // ends, at offset 3.
    const std::int32_t lengths[2] = {3, 2};
    const char pieces[] = "abcde";
    EXPECT_EQ(display_test::warnings_during(
                  [&] { viewing_text_join(frame, placement, &none, lengths, pieces); }),
              0);
    EXPECT_EQ(display_test::warnings_during(
                  [&] { viewing_text_join(frame, placement, &two, lengths, pieces); }),
              0);
    // The terminator falls inside the three characters of the first piece, while the second still
    // holds "de", so exactly one warning is expected.
    const char broken[] = "ab\0de";  // a piece that ends early
    EXPECT_EQ(display_test::warnings_during(
                  [&] { viewing_text_join(frame, placement, &two, lengths, broken); }),
              1);
}

}  // namespace
