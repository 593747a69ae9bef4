// The primitive geometry emitters, called as the primitive state machine calls them with a pass
// and its current item: lines, circles and ellipses by form and interval, polylines over partial
// ranges, the fast path beside the general one, split polylines and the offer to an item hook.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/display_stream_format.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "runtime/fileunit.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"

namespace {

constexpr double EMIT_TEST_TURN = 6.283185307179586;

// File scope because the hook is a plain function pointer and can carry no test object; SetUp
// clears it so offers from one test don't reach the next.
std::vector<std::vector<double>> offered_angles;
std::int32_t offer_taken(std::int32_t, std::int32_t, display_pass_state* state) {
    // The two angles are copied during the call, so a later emit through the same state can't
    // change what was recorded.
    offered_angles.push_back({state->element_angles[0], state->element_angles[1]});
    return 0;
}
// The hook and the 2 both sit at index 2 of their arrays. A pass made with this record has its
// pieces reported to offer_taken, and the tests below expect them not to be drawn as well.
constexpr display_callback_record offer_geometry = {{nullptr, nullptr, offer_taken, nullptr},
                                                    {0, 0, 2, 0}};

// The points a drawing sent, grouped by stroke; strokes of one point (a move alone) left out.
std::vector<std::vector<double>> emitted_strokes(const recording_device& device) {
    std::vector<std::vector<double>> strokes;
    std::vector<double> stroke;
    // Ends the stroke being gathered. A point is three values, so a lone move holds 3 and is
    // dropped, while two points hold 6 and are kept.
    const auto close = [&] {
        if (stroke.size() > 3) strokes.push_back(stroke);
        stroke.clear();
    };
    for (const gdev_call& call : device.calls) {
        if (call.name == "stroke_start") close();
        if (call.name == "send_point")
            stroke.insert(stroke.end(), call.values.begin(), call.values.end());
    }
    // The last stroke has no following stroke_start to end it, so it is closed here or it would be
    // lost.
    close();
    return strokes;
}

// Holds one pass state and the storage it points into. A test calls item() to load geometry before
// it emits; a test that wants a hook calls pass() first, since that replaces the state item()
// writes to.
class Emitters : public display_test::RecordingDevice {
protected:
    display_pass_state* state = nullptr;
    // Slot 1 is the line type, which item() rewrites in place. The state holds a pointer to this
    // array, so the new type is seen without another assignment.
    std::int32_t descriptors[5] = {1, 0, 1, FACET_ELEMENT_VISIBLE, 0};
    // Owns the coordinates that state->points refers to, so it must stay unchanged while an
    // emitter runs.
    std::vector<double> points;

    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(70);
        primitive_callbacks_install();
        viewing_state v = viewing_state_get();
        // The window is wider than the geometry of the tests that keep it, so nothing there is
        // clipped; the clipping tests narrow it to 0 to 10.
        v.xmin = v.ymin = -20;
        v.xmax = v.ymax = 20;
        viewing_state_set(v);
        // Identity rotation and no offset, so the coordinates sent to the device can be compared
        // directly with the model coordinates.
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        offered_angles.clear();
        pass(nullptr);
        open();
    }
    void TearDown() override {
        free_display_state();
        RecordingDevice::TearDown();
    }
    // Starts a drawing pass with the given hooks, or none for null. The new state gets the
    // descriptors but no points, so item() has to follow.
    void pass(const display_callback_record* record) {
        state = new_display_state(PASS_DRAW, record, 0);
        state->current_descriptors = descriptors;
        state->current_descriptor_count = 5;
    }
    // The vector is moved into the member before data() is taken, because the move replaces the
    // buffer. The point count is a whole division by three: a seven-value circle record gives 2,
    // and the circle and ellipse emitters are handed their record separately.
    void item(std::int32_t line_type, std::vector<double> geometry) {
        descriptors[1] = line_type;
        points = std::move(geometry);
        state->points = points.data();
        state->point_count = static_cast<std::int32_t>(points.size() / 3);
    }
};

TEST_F(Emitters, LinesCirclesAndArcsAreDrawnByFormAndInterval) {
    struct Case {
        const char* what;
        std::int32_t line_type, form;
        std::vector<double> record;
        double interval[2];
        std::vector<double> first, last;  // empty: nothing is drawn
    };
    // Centre (5, 5, 0), normal (0, 0, 1), radius 2, so angle zero lies at (7, 5) and a quarter
    // turn at (5, 7).
    const std::vector<double> circle = {5, 5, 0, 0, 0, 1, 2};
    std::vector<double> arc = circle;
    // An arc is the circle's record followed by its start and end points; these two span a quarter
    // turn.
    arc.insert(arc.end(), {7, 5, 0, 5, 7, 0});
    std::vector<double> empty_arc = circle;
    empty_arc.insert(empty_arc.end(), {7, 5, 0, 7, 5, 0});
    // Intervals are fractions of the curve's own sweep. For the circle 0.25 to 0.5 runs from 90 to
    // 180 degrees, (5, 7) to (3, 5); for the quarter arc 0.5 to 1 runs from 45 to 90 degrees,
    // starting near (6.414, 6.414).
    const Case cases[] = {
        {"a whole circle", FACET_LINE_CIRCLE, EMIT_FULL, circle, {0, 1}, {7, 5}, {7, 5}},
        {"a circle's second quarter",
         FACET_LINE_CIRCLE,
         EMIT_FULL_PART,
         circle,
         {0.25, 0.5},
         {5, 7},
         {3, 5}},
        {"an arc between its points", FACET_LINE_ARC, EMIT_ARC, arc, {0, 1}, {7, 5}, {5, 7}},
        {"the arc's second half",
         FACET_LINE_ARC,
         EMIT_ARC_PART,
         arc,
         {0.5, 1},
         {5 + 2 * std::cos(EMIT_TEST_TURN / 8), 5 + 2 * std::sin(EMIT_TEST_TURN / 8)},
         {5, 7}},
        {"an arc of equal angles", FACET_LINE_ARC, EMIT_ARC, empty_arc, {0, 1}, {}, {}},
        {"a circle part of no length",
         FACET_LINE_CIRCLE,
         EMIT_FULL_PART,
         circle,
         {0.5, 0.5},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        item(c.line_type, c.record);
        // Starts at a value no case expects, so an emitter that never sets it fails the check.
        std::int32_t drawn = -1;
        emit_circle(state, &c.form, c.record.data(), c.interval, &drawn);
        const std::vector<gdev_call> sent = device.named("send_point");
        EXPECT_EQ(drawn, c.first.empty() ? 0 : 1);
        if (c.first.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // A whole circle starts and ends at the same point, so the end checks alone would accept a
        // single point. The count also protects front() and back().
        ASSERT_GE(sent.size(), 3u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(sent.front().values[k], c.first[k], 1e-9);
            EXPECT_NEAR(sent.back().values[k], c.last[k], 1e-9);
        }
        // The matrix stack must be back at its base after each curve, or a leftover entry would
        // carry over into later drawing.
        EXPECT_EQ(display_matrix_depth(), 0);
    }
}

TEST_F(Emitters, ALineDrawsTheIntervalsPartOfItsSegment) {
    struct Case {
        double interval[2];
        std::vector<double> curve;  // the device's line record; empty: nothing
    };
    // The device's record: kind 2, the six values, then the value word 0.
    const Case cases[] = {{{0, 1}, {2, 0, 0, 0, 8, 0, 0, 0}},
                          {{0.25, 0.75}, {2, 2, 0, 0, 6, 0, 0, 0}},
                          {{0.5, 0.5}, {}}};
    // The segment is 8 long on x, so the interval 0.25 to 0.75 gives x from 2 to 6. A line reaches
    // the device as one curve_put, not as separate points.
    const double segment[6] = {0, 0, 0, 8, 0, 0};
    item(FACET_LINE_SEGMENT, {0, 0, 0, 8, 0, 0});
    for (const Case& c : cases) {
        device.calls.clear();
        std::int32_t drawn = -1;
        emit_line(state, segment, c.interval, &drawn);
        EXPECT_EQ(drawn, c.curve.empty() ? 0 : 1);
        const std::vector<gdev_call> curves = device.named("curve_put");
        ASSERT_EQ(curves.size(), c.curve.empty() ? 0u : 1u);
        if (!c.curve.empty()) {
            EXPECT_EQ(curves[0].values, c.curve);
        }
    }
}

TEST_F(Emitters, EqualAnglesGiveAFullEllipseAndAnEmptyCircleArc) {
    pass(&offer_geometry);
    // The last six values are the start and end points, both (3, 0, 0), so the two angles are
    // equal.
    const std::vector<double> ellipse = {0, 0, 0, 0, 0, 1, 1, 0, 0, 3, 1, 3, 0, 0, 3, 0, 0};
    item(FACET_LINE_ELLIPTIC_ARC, ellipse);
    const double whole[2] = {0, 1};
    std::int32_t drawn = -1;
    emit_ellipse(state, &EMIT_ARC, ellipse.data(), whole, &drawn);
    std::vector<double> circle = {0, 0, 0, 0, 0, 1, 2, 2, 0, 0, 2, 0, 0};
    item(FACET_LINE_ARC, circle);
    emit_circle(state, &EMIT_ARC, circle.data(), whole, &drawn);
    // The circle arc is offered too, although it has no extent. Offers arrive in call order: the
    // ellipse at index 0, the circle at 1.
    ASSERT_EQ(offered_angles.size(), 2u);
    // Equal angles mean a full turn for an ellipse but no sweep for a circle, so the two emitters
    // can't share one rule for the end angle.
    EXPECT_NEAR(offered_angles[0][1] - offered_angles[0][0], EMIT_TEST_TURN, 1e-12);
    EXPECT_EQ(offered_angles[1][1], offered_angles[1][0]);
    // Offered pieces are not drawn.
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(Emitters, APartialPolylineRunsFromWhereItsStartFallsToWhereItsEndFalls) {
    item(FACET_LINE_POLYLINE, {0, 1, 0, 2, 1, 0, 4, 1, 0, 6, 1, 0, 8, 1, 0});
    // The polyline is 8 long, the length passed to the emitter, so the range runs from x = 1 to x
    // = 7. Both ends are interpolated inside a segment, and the vertices at 2, 4 and 6 are kept.
    const double part[2] = {0.125, 0.875};
    std::int32_t drawn = 0;
    emit_polyline(state, part, 8.0, &drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(emitted_strokes(device),
              (std::vector<std::vector<double>>{{1, 1, 0, 2, 1, 0, 4, 1, 0, 6, 1, 0, 7, 1, 0}}));
    // Viewed in software with the device closed, nothing is sent and the current point is left
    // where the range ends.
    device.calls.clear();
    device_is_open_set(0);
    emit_polyline(state, part, 8.0, &drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(device.calls.empty());
    double current[3];
    current_point_get(current);
    EXPECT_EQ((std::vector<double>(current, current + 3)), (std::vector<double>{7, 1, 0}));
    // An interval whose end is its start draws nothing.
    open();
    const double none[2] = {0.5, 0.5};
    emit_polyline(state, none, 8.0, &drawn);
    // The value was 1 from the call before, so this shows that an empty interval writes 0 and
    // doesn't leave the old result.
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(device.named("send_point").empty());
}

// While the display records, a polyline range goes to the current graphic definition as one line
// record per segment with the display's pen, and nothing reaches the device.
TEST_F(Emitters, WhileTheDisplayRecordsAPolylineRangeIsWrittenAsLineRecords) {
    testsupport::TempDir dir{"emit."};
    const std::string path = dir.file("d.bin");
    const counted_string name = file_name_counted(path.c_str());
    const std::int32_t access = 3, type = 0;
    std::int32_t unit = -1;
    file_unit_open(&name, &access, &type, &unit);
    ASSERT_GE(unit, 0);
    const std::int32_t first_pen[3] = {1, 1, 0};
    const double origin[3] = {}, ahead[3] = {1, 0, 0};
    // This also puts a first record in the file, which is why the expected lists below begin with
    // a segment and pen that the polyline didn't produce.
    write_line_record(&unit, origin, ahead, first_pen);  // makes the unit the current definition's
    // Differs from first_pen, so the bytes read back show which pen each record was written with.
    display_current_pen_set({5, 2, 1});
    item(FACET_LINE_POLYLINE, {0, 1, 0, 2, 1, 0, 4, 1, 0, 6, 1, 0, 8, 1, 0});
    const double part[2] = {0.125, 0.875};
    std::int32_t drawn = -1;
    // The switch is on only around the emit, so nothing after it is recorded.
    display_recording_switch_set(1);
    emit_polyline_general(state, part, 8.0, &drawn);
    display_recording_switch_set(0);
    // Writing to the definition doesn't count as drawing, so the flag ends at 0.
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(device.named("send_point").empty());
    std::int32_t status = 0;
    const std::int32_t dispose = 0;
    (void)file_unit_close(&unit, &dispose, &status);
    const std::string bytes = testsupport::read_file(path);

    // The reader works on the storage of bytes, which therefore stays alive and unchanged until
    // the loop ends.
    stream_reader_point(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::int32_t>(bytes.size()));
    const std::int32_t one = 1, three = 3, six = 6;
    std::vector<std::vector<double>> segments;
    std::vector<std::uint8_t> pens;
    // A line record is one opcode byte, three pen bytes and six floats, with no length field. An
    // unexpected opcode stops the test, because the reader couldn't tell where the next record
    // starts.
    while (stream_reader_current().position < static_cast<std::int32_t>(bytes.size())) {
        std::uint8_t opcode = 0, pen[3] = {};
        stream_read_bytes(&one, &opcode);
        ASSERT_EQ(opcode, display_stream::OP_LINE);
        stream_read_bytes(&three, pen);
        std::vector<double> ends(6);
        stream_read_floats(&six, ends.data());
        segments.push_back(ends);
        pens.insert(pens.end(), pen, pen + 3);
    }
    // Each inner vertex appears twice, as the end of one record and the start of the next, unlike
    // a device stroke, which sends it once.
    const std::vector<std::vector<double>> expected = {{0, 0, 0, 1, 0, 0},
                                                       {1, 1, 0, 2, 1, 0},
                                                       {2, 1, 0, 4, 1, 0},
                                                       {4, 1, 0, 6, 1, 0},
                                                       {6, 1, 0, 7, 1, 0}};
    EXPECT_EQ(segments, expected);
    EXPECT_EQ(pens, (std::vector<std::uint8_t>{1, 1, 0, 5, 2, 1, 5, 2, 1, 5, 2, 1, 5, 2, 1}));
}

TEST_F(Emitters, TheFastPathCollectsTheVisibleRunsTheGeneralPathDraws) {
    viewing_state v = viewing_state_get();
    v.xmin = v.ymin = 0;
    v.xmax = v.ymax = 10;
    viewing_state_set(v);
    // The path enters at (0, 5), turns at (5, 5) and leaves at (5, 10); it returns at (8, 10),
    // passes (8, 5), (9, 5) and (9, 9) and leaves at (10, 9). That gives two runs, of 3 and 5
    // points.
    item(FACET_LINE_POLYLINE,
         {-5, 5, 0, 5, 5, 0, 5, 15, 0, 8, 15, 0, 8, 5, 0, 9, 5, 0, 9, 9, 0, 20, 9, 0});
    const double whole[2] = {0, 1};
    std::int32_t drawn = 0;
    emit_polyline_general(state, whole, -1.0, &drawn);
    const std::vector<std::vector<double>> general = emitted_strokes(device);
    ASSERT_EQ(general.size(), 2u);

    device.calls.clear();
    // Changed only after the general path has been recorded, since that path needs the open device
    // to send its strokes.
    device_is_open_set(0);
    display_no_drawing_set(1);
    std::vector<std::int32_t> runs(points.size() / 3);
    // Room for two points per vertex: a segment can add both a clipped start and an end, so 8
    // vertices with 7 segments need at most 14 points.
    std::vector<float> fast(2 * points.size());
    const std::int32_t run_count = polyline_fast_points(state, runs.data(), fast.data());
    ASSERT_EQ(run_count, 2);
    // Runs are packed one after another with no gap. The run array counts points, so this offset
    // advances by three floats for each.
    std::size_t at = 0;
    for (std::int32_t r = 0; r < run_count; ++r) {
        ASSERT_EQ(static_cast<std::size_t>(3 * runs[r]), general[r].size());
        for (std::size_t k = 0; k < general[r].size(); ++k)
            EXPECT_NEAR(fast[at + k], general[r][k], 1e-5);
        at += general[r].size();
    }
    // The emitter takes the fast path on the no-drawing route without a device.
    emit_polyline(state, whole, -1.0, &drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(device.calls.empty());
}

// Regression: the fast path's point array had the polyline's point count, but each segment that
// crosses the window from edge to edge adds its clipped start as well as its end; found by
// running a zigzag across the window under the address checker.
TEST_F(Emitters, AZigzagAcrossTheWindowGivesARunPerSegmentOnTheFastPath) {
    viewing_state v = viewing_state_get();
    v.xmin = v.ymin = 0;
    v.xmax = v.ymax = 10;
    viewing_state_set(v);
    // Each segment has both ends outside the window. The first, from (-5, 1) to (15, 3), is cut to
    // (0, 1.5) and (10, 2.5), so three segments give six points from only four vertices.
    item(FACET_LINE_POLYLINE, {-5, 1, 0, 15, 3, 0, -5, 5, 0, 15, 7, 0});
    device_is_open_set(0);
    display_no_drawing_set(1);
    const double whole[2] = {0, 1};
    std::int32_t drawn = 0;
    emit_polyline(state, whole, -1.0, &drawn);
    EXPECT_EQ(drawn, 1);
    std::vector<std::int32_t> runs(4);
    std::vector<float> fast(24);
    EXPECT_EQ(polyline_fast_points(state, runs.data(), fast.data()), 3);
    // Three runs of two points; the fourth entry keeps its initial zero, so nothing was written
    // past the last run.
    EXPECT_EQ(runs, (std::vector<std::int32_t>{2, 2, 2, 0}));
}

TEST_F(Emitters, ASplitPolylineDrawsEachElementInItsOwnStyle) {
    // The hidden style 2 is one dash and one gap, dashed in software.
    const double lengths[2] = {1.0, 1.0};
    const std::int32_t units[2] = {DASH_UNIT_SECOND, DASH_UNIT_SECOND};
    dash_style_pattern_set(2, 2, lengths, units);
    pen_software_styles_set(1);
    display_saved_pen_set({1, 1, 0});
    item(FACET_LINE_POLYLINE, {0, 1, 0, 2, 1, 0, 4, 1, 0, 6, 1, 0, 8, 1, 0});
    // One dividing point splits the line into two elements: x from 0 to 4 takes the first code and
    // 4 to 8 the second. The state only points at these local arrays, so they must outlive the
    // emit.
    const double element_end[3] = {4, 1, 0};
    const std::int32_t codes[2] = {FACET_ELEMENT_VISIBLE, FACET_ELEMENT_HIDDEN};
    state->merging = 1;
    state->display_flag_0 = 1;
    state->hidden_line_style = 2;
    state->element_count = 2;
    state->element_points = element_end;
    state->element_codes = codes;
    state->geometry_count = 1;
    const double whole[2] = {0, 1};
    std::int32_t drawn = 0;
    EXPECT_EQ(primitive_emit(state, whole, -1.0, &drawn), 0);
    // Keeps the x of the first and last point of each stroke; size() - 3 is where the last point
    // begins.
    std::vector<std::pair<double, double>> spans;
    for (const std::vector<double>& stroke : emitted_strokes(device))
        spans.push_back({stroke.front(), stroke[stroke.size() - 3]});
    // The visible element is one solid stroke from 0 to 4. The hidden one alternates dash and gap
    // of length 1, drawing 4 to 5 and 6 to 7 and leaving 5 to 6 and 7 to 8 blank.
    EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{0, 4}, {4, 5}, {6, 7}}));
}

TEST_F(Emitters, APieceOfferedToAnItemHookThatAskedForGeometryIsNotDrawn) {
    pass(&offer_geometry);
    const double segment[6] = {0, 0, 0, 8, 0, 0};
    item(FACET_LINE_SEGMENT, {0, 0, 0, 8, 0, 0});
    const double whole[2] = {0, 1};
    std::int32_t drawn = -1;
    emit_line(state, segment, whole, &drawn);
    // The whole segment makes a single offer, and the flag below goes from -1 to 0 because the
    // hook received the piece in place of the device.
    EXPECT_EQ(offered_angles.size(), 1u);
    EXPECT_EQ(state->element_line_type, 1);
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
