// Layout mapping: the whole-segment depth clip against the near and far planes, the box test of
// the layout checks, the mapping blocks from a window and viewport and from a scale, and the view
// scale of a length.
#include "graphics/pick/layout_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "access/accessors.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"

namespace {

using segment = std::array<double, 6>;

// Keeps the viewing state and the view mapping's block and scale as a test found them.
class LayoutMapping : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        // The base fixture sets up first, so the state saved is the one it leaves behind. TearDown
        // runs the other way round and restores this state before the base takes its own down.
        RecordingDevice::SetUp();
        saved_view = viewing_state_get();
        const view_mapping_words& m = view_mapping_get();
        // The mapping is held by reference and changes with each block a test sets, so its values
        // have to be copied out to survive until TearDown.
        for (int k = 0; k < 6; ++k) saved_block[k] = m.mapping_block[k];
        saved_scale = m.view_scale;
    }
    void TearDown() override {
        viewing_state_set(saved_view);
        view_mapping_block_set(saved_block, saved_scale);
        RecordingDevice::TearDown();
    }
    // Near plane at depth 5, far plane at depth -5, each on as asked.
    static void planes(bool near_on, bool far_on) {
        // The state is read, changed in four fields and written back whole, so its other fields
        // keep their values. The depths are set even for a plane that is off, which leaves the on
        // flag alone to decide whether it cuts.
        viewing_state v = viewing_state_get();
        v.near_clip = near_on ? 1 : 0;
        v.near_depth = 5.0;
        v.far_clip = far_on ? 1 : 0;
        v.far_depth = -5.0;
        viewing_state_set(v);
    }
    viewing_state saved_view{};
    double saved_block[6]{};
    double saved_scale = 0.0;
};

// For an end beyond near, t = (5 - 0) / (10 - 0) = 0.5 takes (10, 20, 10) to (5, 10, 5). When both
// planes are crossed the cuts follow one another: the start moves to (5, 10, 5) first, then the
// far cut uses t = (-5 - 5) / (-10 - 5) = 2/3 from there and puts the end at (15, 30, -5).
TEST_F(LayoutMapping, SegmentsAreCutAtTheDepthPlanesTheyCross) {
    struct clip_case {
        const char* what;
        bool near_on, far_on;
        segment in;
        std::int32_t visible;
        segment out;
    };
    const clip_case cases[] = {
        {"no plane on: untouched", false, false, {0, 0, 9, 4, 0, -9}, 1, {0, 0, 9, 4, 0, -9}},
        {"both ends beyond near", true, true, {0, 0, 6, 4, 2, 9}, 0, {0, 0, 6, 4, 2, 9}},
        {"both ends beyond far", true, true, {0, 0, -6, 4, 2, -9}, 0, {0, 0, -6, 4, 2, -9}},
        {"end beyond near", true, false, {0, 0, 0, 10, 20, 10}, 1, {0, 0, 0, 5, 10, 5}},
        {"start beyond near", true, false, {10, 20, 10, 0, 0, 0}, 1, {5, 10, 5, 0, 0, 0}},
        {"end beyond far", false, true, {0, 0, 0, 10, -20, -10}, 1, {0, 0, 0, 5, -10, -5}},
        {"crossing both planes", true, true, {0, 0, 10, 20, 40, -10}, 1, {5, 10, 5, 15, 30, -5}},
        {"crossing both, reversed", true, true, {20, 40, -10, 0, 0, 10}, 1, {15, 30, -5, 5, 10, 5}},
        {"between the planes", true, true, {1, 2, 3, 4, 5, -4}, 1, {1, 2, 3, 4, 5, -4}},
        {"far plane off", true, false, {0, 0, 0, 4, 4, -50}, 1, {0, 0, 0, 4, 4, -50}},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.what);
        planes(c.near_on, c.far_on);
        segment s = c.in;
        // -1 is neither answer, so a clip that returned without setting the flag would be noticed.
        std::int32_t visible = -1;
        segment_depth_clip(s.data(), &visible);
        EXPECT_EQ(visible, c.visible);
        // Rejected segments are compared too: their expected output equals the input because the
        // clip returns before it moves an end.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(s[static_cast<std::size_t>(k)], c.out[static_cast<std::size_t>(k)], 1e-12)
                << k;
    }
}

// The flag is sticky, so the order of the cuts matters: those that must leave it alone come first,
// then the one that sets it, then a segment that needs no cut.
TEST_F(LayoutMapping, OnlyTheNearPlaneMarksTheEndClipped) {
    planes(true, true);
    // A line segment of the pipeline starts with the flag cleared.
    const double origin[3] = {0, 0, 0};
    // The move and the line both stay at the origin, between the two planes, so this line has no
    // end to clip and leaves the flag clear for the cuts below.
    double window[3];
    std::int32_t visible = 0;
    (void)display_move_to(origin, window, &visible);
    double start[3], end[3];
    std::int32_t seen = 0, drawn = 0;
    (void)display_line_to(origin, start, &seen, end, &drawn);
    // Everything after this depends on a clear flag; if it were already set, the later checks
    // would say nothing about the clip.
    ASSERT_EQ(viewing_end_clipped(), 0);

    segment far_cut = {0, 0, 0, 0, 0, -10};
    segment_depth_clip(far_cut.data(), &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(viewing_end_clipped(), 0) << "the far plane leaves the flag";
    // This segment and end_cut are the same crossing of depth 5 in opposite directions, so only
    // the choice of which point is moved differs.
    segment start_cut = {0, 0, 10, 0, 0, 0};
    segment_depth_clip(start_cut.data(), &visible);
    EXPECT_EQ(viewing_end_clipped(), 0) << "a start moved onto the near plane leaves the flag";
    segment end_cut = {0, 0, 0, 0, 0, 10};
    segment_depth_clip(end_cut.data(), &visible);
    EXPECT_EQ(viewing_end_clipped(), 1);
    segment unclipped = {0, 0, 0, 1, 1, 1};
    segment_depth_clip(unclipped.data(), &visible);
    EXPECT_EQ(viewing_end_clipped(), 1) << "the clip never clears the flag";
}

// The comparisons are strict, so limits count as part of a box: with b starting at x = 10 against
// a ending at 10, 10 > 10 is false and the boxes are not apart. At 10.5 they are.
TEST(LayoutBoxes, BoxesThatTouchAreNotDisjoint) {
    struct box_case {
        const char* what;
        std::array<double, 4> b;  // against a = (0, 10, 0, 5)
        std::int32_t disjoint;
    };
    const std::array<double, 4> a = {0, 10, 0, 5};
    const box_case cases[] = {
        {"overlapping", {5, 15, 2, 8}, 0},          {"inside", {1, 2, 1, 2}, 0},
        {"touching right edge", {10, 20, 0, 5}, 0}, {"touching top edge", {0, 10, 5, 9}, 0},
        {"touching a corner", {-3, 0, -3, 0}, 0},   {"right of it", {10.5, 20, 0, 5}, 1},
        {"left of it", {-9, -0.5, 0, 5}, 1},        {"above it", {0, 10, 5.5, 9}, 1},
        {"below it", {0, 10, -9, -0.1}, 1},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(box_2d_disjoint(a.data(), c.b.data()), c.disjoint);
        // The answer must not depend on which box comes first, so every case is also run with the
        // arguments swapped.
        EXPECT_EQ(box_2d_disjoint(c.b.data(), a.data()), c.disjoint) << "either order";
    }
}

// The scale is 40 / 200 = 0.2 and the x offset 10 - 200 * 0.2 = -30. Viewport x 100 then gives 20
// - 30 = -10 and 300 gives 60 - 30 = 30, the window's two edges.
TEST_F(LayoutMapping, AWindowIsMappedOntoItsViewport) {
    // A known view scale goes in first, so the check that it stays has a definite value to compare
    // with.
    view_mapping_block_set(saved_block, 3.0);
    const double window[4] = {-10, 30, 0, 20};       // centre (10, 10), 40 wide
    const double viewport[4] = {100, 300, 50, 150};  // centre (200, 100), 200 wide
    ASSERT_EQ(view_map_from_window(window, viewport), 0);
    const view_mapping_words& m = view_mapping_get();
    const double scale = 40.0 / 200.0;
    EXPECT_DOUBLE_EQ(m.mapping_block[0], scale);
    EXPECT_DOUBLE_EQ(m.mapping_block[2], scale);
    EXPECT_DOUBLE_EQ(m.mapping_block[4], scale);
    EXPECT_DOUBLE_EQ(m.mapping_block[5], 0.0);
    EXPECT_DOUBLE_EQ(m.view_scale, 3.0) << "the view scale stays";
    // The viewport's corners and centre land on the window's.
    const auto x = [&](double v) { return v * m.mapping_block[0] + m.mapping_block[1]; };
    // Elements 0 and 1 of the block are the x scale and offset, 2 and 3 those of y. For y the
    // offset is 10 - 100 * 0.2 = -10, so the centre at 100 maps to 10.
    const auto y = [&](double v) { return v * m.mapping_block[2] + m.mapping_block[3]; };
    EXPECT_NEAR(x(100), -10, 1e-12);
    EXPECT_NEAR(x(300), 30, 1e-12);
    EXPECT_NEAR(x(200), 10, 1e-12);
    EXPECT_NEAR(y(100), 10, 1e-12);
}

TEST_F(LayoutMapping, ADegenerateWindowOrViewportMapsNothing) {
    // The sevens mark the block: the refusal has to come before anything is written, so all six
    // must still be there afterwards.
    const double block[6] = {7, 7, 7, 7, 7, 7};
    const double zero_width_viewport[4] = {5, 5, 0, 10};
    const double window[4] = {0, 10, 0, 10};
    const double flat_window[4] = {0, 10, 3, 3};
    const double viewport[4] = {0, 10, 0, 10};
    // std::pair deduces pointers from the arrays, which gives both pairs the same type, as the
    // braced list of the loop requires. Each pair has one degenerate partner: a viewport without
    // width, then a window without height.
    for (const auto& [w, v] :
         {std::pair{window, zero_width_viewport}, std::pair{flat_window, viewport}}) {
        view_mapping_block_set(block, 2.0);
        EXPECT_EQ(view_map_from_window(w, v), LAYOUT_FIT_NOTHING);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(view_mapping_get().mapping_block[k], 7.0) << k;
    }
}

// With s = 2.5 the x offset is (100 - 4 * 2.5) r q = 90 r q, and b's x adds 4 * 2.5 r q = 10 r q,
// which makes 100 r q. In y, 55 r q - 5 r q gives 50 r q.
TEST_F(LayoutMapping, AScaleMapsTheViewPointOntoTheSheetPoint) {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    // The frame scale, frame value and unit factor are read from the current state, so the
    // expectations hold for whatever frame is in place.
    layout_frame_get(LAYOUT_FRAME_FIRST, box, frame);
    const double q = frame[LAYOUT_FRAME_SCALE], r = frame[LAYOUT_FRAME_VALUE];
    const double u = view_mapping_settings_get().unit_factor;
    const double a[2] = {100, 50}, b[2] = {4, -2}, s = 2.5;
    view_map_from_scale(a, b, &s);
    const view_mapping_words& m = view_mapping_get();
    EXPECT_DOUBLE_EQ(m.view_scale, s * u * q);
    EXPECT_DOUBLE_EQ(m.mapping_block[0], s * r * q);
    EXPECT_DOUBLE_EQ(m.mapping_block[2], s * r * q);
    EXPECT_EQ(m.mapping_block[4], 0.0);
    EXPECT_EQ(m.mapping_block[5], 0.0);
    // The view's point b lands on the sheet point a, in sheet units times r q.
    EXPECT_NEAR(b[0] * m.mapping_block[0] + m.mapping_block[1], a[0] * r * q, 1e-9);
    EXPECT_NEAR(b[1] * m.mapping_block[2] + m.mapping_block[3], a[1] * r * q, 1e-9);
}

TEST_F(LayoutMapping, ALengthIsDividedByTheViewScale) {
    const double length = 12.0;
    double out = 0.0;
    view_mapping_block_set(saved_block, 4.0);
    pick_length_to_view(&length, &out);
    EXPECT_DOUBLE_EQ(out, 3.0);
    // A view scale of 0 means that none was set. The expected 12 also fixes the default scale at 1
    // for this test.
    view_mapping_block_set(saved_block, 0.0);
    pick_length_to_view(&length, &out);
    EXPECT_DOUBLE_EQ(out, 12.0) << "a mapping without a scale divides by the default scale";
}

TEST(LayoutFrames, ARecordDiffersFromTheFrameByAWordOrADoubleBeyondTheTolerance) {
    std::int32_t frame_words[LAYOUT_BOX_WORDS];
    double frame_reals[LAYOUT_FRAME_LENGTH];
    layout_frame_get(LAYOUT_FRAME_FIRST, frame_words, frame_reals);
    std::int32_t words[LAYOUT_BOX_WORDS];
    double reals[LAYOUT_FRAME_LENGTH];
    // Restores the record to an exact copy of the frame before each change, so that a single word
    // or double is the only difference in each comparison.
    const auto copy = [&] {
        std::copy(frame_words, frame_words + LAYOUT_BOX_WORDS, words);
        std::copy(frame_reals, frame_reals + LAYOUT_FRAME_LENGTH, reals);
    };
    copy();
    EXPECT_EQ(layout_frame_differs(words, reals, frame_words, frame_reals), 0) << "the same";
    // The size of the base tolerance is used without its sign, so the changes added below never
    // become negative.
    const double tolerance = std::fabs(tolerance_base_get());
    for (std::int32_t k = 0; k < LAYOUT_FRAME_LENGTH; ++k) {
        SCOPED_TRACE(k);
        copy();
        reals[k] += tolerance * 0.5;
        EXPECT_EQ(layout_frame_differs(words, reals, frame_words, frame_reals), 0) << "within";
        // Written from the frame's value and not added to the half tolerance already there. The
        // extra 1e-3 keeps the change well clear of zero even when the tolerance is tiny.
        reals[k] = frame_reals[k] + tolerance * 4.0 + 1e-3;
        EXPECT_EQ(layout_frame_differs(words, reals, frame_words, frame_reals), 1) << "beyond";
    }
    for (std::int32_t k = 0; k < LAYOUT_BOX_WORDS; ++k) {
        SCOPED_TRACE(k);
        copy();
        // Words are compared exactly, so a difference of 1 in any of them is enough.
        words[k] += 1;
        EXPECT_EQ(layout_frame_differs(words, reals, frame_words, frame_reals), 1);
    }
}

}  // namespace
