// Display pass: the pending-open protocol of the kernel output entries (an empty segment is
// neither opened nor closed, a waiting open is delivered when something arrives, a nonzero reply
// suppresses what follows), the exporter's pass with its own hooks receiving the kernel's arrays,
// the pass state as it is created, the error callback, the pending status bits, the facet check,
// the display entry of an entity and the stored primitive lists.
#include "graphics/display/display_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display_test_support.h"
#include "services/kernel/kernel.h"
#include "testsupport/capture.h"

namespace {

using display_test::raised;
using display_test::warnings_during;

// What a hook heard: the phase, the segment type and the arrays it was shown.
struct Heard {
    std::int32_t hook;
    std::int32_t phase;
    std::int32_t segment_type;
    const double* geometry;
    double first_value;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard> heard;
std::int32_t begin_reply = 0;

Heard hear(std::int32_t hook, std::int32_t phase, const display_pass_state* state) {
    const double first = state->geometry_count > 0 ? state->geometry[0] : 0.0;
    return {hook, phase, state->segment_type, state->geometry, first};
}
std::int32_t on_begin(std::int32_t phase, std::int32_t, display_pass_state* state) {
    heard.push_back(hear(HOOK_BEGIN, phase, state));
    return begin_reply;
}
std::int32_t on_end(std::int32_t phase, std::int32_t, display_pass_state* state) {
    heard.push_back(hear(HOOK_END, phase, state));
    return 0;
}
std::int32_t on_item(std::int32_t phase, std::int32_t, display_pass_state* state) {
    heard.push_back(hear(HOOK_ITEM, phase, state));
    return 0;
}

// The exporter's pass: its own begin, end and item hooks replace the default handling.
constexpr display_callback_record exporter_hooks = {{on_begin, on_end, on_item, nullptr},
                                                    {1, 1, 1, 0}};
constexpr std::int32_t EXPORTER_MODE = 18;

// One kernel segment: its type and one double of geometry that names it.
struct Segment {
    std::int32_t type;
    double value;
    std::int32_t tags[1] = {77};
    std::int32_t descriptors[2] = {0, 3001};
    std::int32_t counts[3] = {1, 1, 2};  // tags, geometry, descriptors
    std::int32_t reply = -5;
    Segment(std::int32_t segment_type, double named) : type(segment_type), value(named) {}
};
std::int32_t send(kernel_segment_entry entry, Segment& segment) {
    entry(&segment.type, &segment.counts[0], segment.tags, &segment.counts[1], &segment.value,
          &segment.counts[2], segment.descriptors, &segment.reply);
    return segment.reply;
}

class DisplayPass : public testing::Test {
protected:
    void SetUp() override {
        heard.clear();
        begin_reply = 0;
        forwarding_callbacks_install();
        new_display_state(EXPORTER_MODE, &exporter_hooks, 0);
    }
};

TEST_F(DisplayPass, EmptySegmentIsNeitherOpenedNorClosed) {
    Segment open(2003, 1.0), close(2003, 1.0);
    EXPECT_EQ(send(kernel_segment_open, open), 0);
    EXPECT_EQ(send(kernel_segment_close, close), 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(DisplayPass, WaitingOpensAreDeliveredWhenSomethingArrives) {
    Segment first(2003, 1.0), second(2017, 2.0), put(2006, 3.0), close(2017, 4.0);
    send(kernel_segment_open, first);
    EXPECT_TRUE(heard.empty());
    send(kernel_segment_open, second);
    send(kernel_segment_put, put);
    send(kernel_segment_close, close);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].hook, HOOK_BEGIN);
    EXPECT_EQ(heard[0].phase, PHASE_OPEN);
    EXPECT_EQ(heard[0].segment_type, 2003);
    EXPECT_EQ(heard[0].first_value, 1.0);
    EXPECT_NE(heard[0].geometry, &first.value);  // an open is shown a copy
    EXPECT_EQ(heard[1].segment_type, 2017);
    EXPECT_EQ(heard[1].first_value, 2.0);
    // Puts and closes are shown the kernel's own arrays.
    EXPECT_EQ(heard[2], (Heard{HOOK_ITEM, PHASE_ITEM, 2006, &put.value, 3.0}));
    EXPECT_EQ(heard[3], (Heard{HOOK_END, PHASE_CLOSE, 2017, &close.value, 4.0}));
    EXPECT_EQ(put.reply, 0);
    EXPECT_EQ(close.reply, 0);
}

TEST_F(DisplayPass, StopReplyToAWaitingOpenSuppressesWhatBroughtIt) {
    begin_reply = DISPLAY_REPLY_STOP;
    Segment first(2003, 1.0), second(2017, 2.0), put(2006, 3.0);
    send(kernel_segment_open, first);
    EXPECT_EQ(send(kernel_segment_open, second), DISPLAY_REPLY_STOP);
    // The second open was not kept: the put arrives with nothing waiting.
    begin_reply = 0;
    EXPECT_EQ(send(kernel_segment_put, put), 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].segment_type, 2003);
    EXPECT_EQ(heard[1].hook, HOOK_ITEM);
    // A stop answered to the open that a put brings along keeps the put from its hook.
    heard.clear();
    begin_reply = DISPLAY_REPLY_STOP;
    send(kernel_segment_open, first);
    EXPECT_EQ(send(kernel_segment_put, put), DISPLAY_REPLY_STOP);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].hook, HOOK_BEGIN);
}

TEST_F(DisplayPass, HooksOfAnotherModeAreNotCalled) {
    const display_callback_record offered = {{on_begin, on_end, on_item, nullptr}, {0, 0, 2, 0}};
    new_display_state(1, &offered, 0);
    Segment open(2003, 1.0), put(2006, 2.0), close(2003, 3.0);
    send(kernel_segment_open, open);
    send(kernel_segment_put, put);
    send(kernel_segment_close, close);
    EXPECT_TRUE(heard.empty());
}

TEST_F(DisplayPass, NewPassStartsWithItsHooksAndBuffers) {
    display_pass_state* state = new_display_state(3, &exporter_hooks, 42);
    EXPECT_EQ(state, current_display_state());
    EXPECT_EQ(get_mode_word(), 3);
    EXPECT_EQ(state->user_value, 42);
    EXPECT_EQ(state->hooks[HOOK_ITEM], on_item);
    EXPECT_EQ(state->hook_modes[HOOK_END], 1);
    EXPECT_EQ(state->hook_reason, 0);
    EXPECT_EQ(state->merge_count, 0);
    EXPECT_EQ(state->merge_capacity, PASS_MERGE_POINTS);
    EXPECT_EQ(state->descriptor_capacity, PASS_MERGE_DESCRIPTORS);
    EXPECT_EQ(state->segment_length_capacity, PASS_SEGMENT_LENGTHS);
    EXPECT_EQ(state->hidden_line_style, 2);
    EXPECT_EQ(state->unit_scale[0], 1.0);
    EXPECT_EQ(state->merging, 1);
    state->merge_points[PASS_MERGE_POINTS - 1] = 1.0;  // the buffers are there to write
    // The merging byte follows the mode word while the pass lives.
    struct Case {
        std::int32_t mode, merging;
    };
    for (const Case& c :
         {Case{1, 0}, Case{2, 0}, Case{5, 1}, Case{6, 1}, Case{10, 1}, Case{15, 0}, Case{16, 1}}) {
        set_mode_word(c.mode);
        EXPECT_EQ(current_display_state()->merging, c.merging) << c.mode;
        EXPECT_EQ(current_display_state()->pass_mode, c.mode);
    }
}

TEST_F(DisplayPass, SecondInstallationIsRefused) {
    EXPECT_EQ(raised([] { forwarding_callbacks_install(); }), GENERIC_ERROR_CODE);
}

TEST(DisplayPassSetUp, NoPassWithoutTheDisplayPool) {
    EXPECT_EQ(raised([] { new_display_state(1, nullptr, 0); }), GENERIC_ERROR_CODE);
}

TEST_F(DisplayPass, ErrorCallbackEndsThePassAndStopsTheOutput) {
    Segment open(2003, 1.0), put(2006, 2.0);
    send(kernel_segment_open, open);
    testsupport::StderrCapture capture;
    EXPECT_EQ(display_error_routine_get()(1, 2, 3), DISPLAY_REPLY_STOP);
    const std::string text = capture.text();
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
    EXPECT_NE(text.find("third value:  3"), std::string::npos) << text;
    // The waiting open went with the pass: a put delivers only itself, to a pass without hooks.
    EXPECT_EQ(send(kernel_segment_put, put), 0);
    EXPECT_TRUE(heard.empty());
}

TEST(PendingStatus, MergeTakesThePendingBitsAndClearsThem) {
    struct Case {
        bool chords, dashes;
        std::int32_t word, merged;
    };
    const Case cases[] = {{false, false, 0x1f, 0x07},
                          {true, false, 0x00, 0x08},
                          {false, true, 0x08, 0x10},
                          {true, true, 0x101, 0x119}};
    for (const Case& c : cases) {
        if (c.chords) note_chord_approximation();
        if (c.dashes) note_dash_approximation();
        std::int32_t word = c.word;
        pending_status_merge(&word);
        EXPECT_EQ(word, c.merged);
        std::int32_t again = 0;
        pending_status_merge(&again);
        EXPECT_EQ(again, 0) << "the pending bits are cleared";
    }
    note_chord_approximation();
    pending_status_clear();
    std::int32_t word = 0;
    pending_status_merge(&word);
    EXPECT_EQ(word, 0);
}

TEST_F(DisplayPass, TriangleCheckNeedsSixPoints) {
    display_pass_state* state = current_display_state();
    const double points[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    state->points = points;
    state->point_count = 6;
    EXPECT_EQ(segment_triangle_check(state), 0);
    EXPECT_EQ(triangle_warning_get(), 0);
    state->point_count = 5;  // too few for a second triangle from half-way
    EXPECT_EQ(segment_triangle_check(state), 0);
    EXPECT_EQ(triangle_warning_get(), 1);
    state->points = nullptr;
}

TEST(DisplayEntry, WarnsWithoutDeviceViewingAndLeavesTheDisplayViewCurrent) {
    const std::int32_t kind = 2, mode = 0;
    const entity_tag line = display_test::displayed_entity(3);  // a handle that gives an entity
    device_does_viewing_set(1);
    EXPECT_EQ(warnings_during([&] { display_entity(line, &kind, 0, &mode); }), 0);
    EXPECT_EQ(display_entity_view_word(), 1);
    device_does_viewing_set(0);
    EXPECT_EQ(warnings_during([&] { display_entity(line, &kind, 0, &mode); }), 1);
    // Nothing to display for tag 0, nor for a handle that gives no entity.
    EXPECT_EQ(warnings_during([&] { display_entity(0xFFFF0, &kind, 0, &mode); }), 2);
    device_does_viewing_set(1);
    const entity_tag none = 0;
    EXPECT_EQ(warnings_during([&] { display_entity_default(&none); }), 1);
}

TEST_F(DisplayPass, CaptureWarnsOfItemsItCannotRecord) {
    display_pass_state* state = current_display_state();
    for (std::int32_t kind : {1, 2, 3, 4, 5, 6}) {
        state->element_line_type = kind;
        EXPECT_EQ(warnings_during([&] { stream_capture_callback(PHASE_ITEM, 0, state); }), 0);
    }
    state->element_line_type = 7;
    EXPECT_EQ(warnings_during([&] { stream_capture_callback(PHASE_ITEM, 0, state); }), 1);
}

TEST_F(DisplayPass, PrimitiveListsRestoreTheEntityBeingDisplayed) {
    display_current_entity_set(5, 25, 3);
    primitive_list_new();
    primitive_list_push(display_test::displayed_entity(2));
    primitive_list_push(display_test::displayed_entity(3));
    primitive_list_draw_all();
    EXPECT_EQ(display_current_entity(), 5u);
    EXPECT_EQ(display_current_class(), 25);
    EXPECT_EQ(display_current_subtype(), 3);
    // The last entity's pen stays the saved pen.
    EXPECT_EQ(display_saved_pen().style, 1);
    primitive_list_free();
}

TEST(DisplayEntry, UnsupportedOutputIsAnError) {
    EXPECT_EQ(raised([] { display_warning_a(); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([] { display_warning_c(); }), GENERIC_ERROR_CODE);
}

}  // namespace
