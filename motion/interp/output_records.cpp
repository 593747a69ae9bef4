// The output records of a motion run, each of the values that govern the moves written only when
// it changed.
#include "motion/interp/output_records.h"

#include <algorithm>

#include "curves/curves.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/reader/reader.h"
#include "services/shared/motion_record_writer.h"

namespace {

// The tolerance kind feeds are compared under.
constexpr std::int32_t FEED_TOLERANCE = 1;
constexpr std::int32_t MOVE_RECORD_INTS = 3;  // colour, axis follows, tool display
// The header: the count of tools, the tool's kind words and its tool values.
constexpr std::int32_t HEADER_KIND_WORDS = 5;
constexpr std::int32_t HEADER_TOOL_VALUES = 10;

// What the stream wrote last.
struct Written {
    // The feed starts at MOTION_UNSET, while the other two start at 0, so a run that opens with
    // colour 0 and tool state 0 writes neither of those records before its first move.
    double feed = MOTION_UNSET;
    std::int32_t display_mode = 0;
    std::int32_t tool_state = 0;
};
// Shared by every move of the run. The feed is compared and kept inside feed_record_write, the
// other two through pointers handed to their writers.
constinit Written written;

bool feed_equal(double a, double b) {
    std::int32_t same = 0;
    within_tolerance(&a, &b, &FEED_TOLERANCE, &same);
    return same == 1;
}

// A move's governing records, then the move (the point, or point and axis).
void move_records(std::int32_t* units, std::int32_t code, const double* values,
                  std::int32_t value_count, const double* feed, const std::int32_t* tool_display,
                  const std::int32_t* colour, const std::int32_t* axis_follows,
                  const double* scale) {
    const std::int32_t state = motion_modal_get()->modal_state;
    double rates[MODAL_STATE_COUNT];
    // Each slot gets the move's own feed, so whichever state feed_record_write picks, it finds
    // this feed. A zero feed in state 5 is therefore replaced by the same zero from slot 3,
    // written, and remembered.
    std::fill_n(rates, MODAL_STATE_COUNT, *feed);
    const std::int32_t feed_ints[2] = {state, 0};
    // The feed, display mode and tool state go out ahead of the move, so a reader of the stream
    // has them in force when the move arrives.
    feed_record_write(units, &state, rates, feed_ints);
    display_mode_record_write(units, colour, &written.display_mode);
    const std::int32_t none = 0;
    tool_state_record_write(units, &state, tool_display, &written.tool_state, scale, &none);
    const std::int32_t ints[MOVE_RECORD_INTS] = {*colour, *axis_follows, *tool_display};
    motion_record_put(units, &code, &MOVE_RECORD_INTS, &value_count, ints, values);
}

}  // namespace

void motion_record_put(std::int32_t* units, const std::int32_t* code, const std::int32_t* int_count,
                       const std::int32_t* double_count, const std::int32_t* ints,
                       const double* doubles) {
    motion_record_write(units, code, int_count, double_count, ints, doubles);
}

void value_record_write(std::int32_t* units, const std::int32_t* first, const std::int32_t* second,
                        const double* value) {
    const std::int32_t ints[2] = {*first, *second}, two = 2, one = 1;
    motion_record_put(units, &RECORD_VALUE, &two, &one, ints, value);
}

void feed_record_write(std::int32_t* units, const std::int32_t* modal_state, const double* rates,
                       const std::int32_t* ints) {
    // Keeps the index inside rates: state 0 reads the first feed and state 20 the sixteenth. The
    // integers in the record are the caller's and are not clamped.
    const std::int32_t state = std::clamp(*modal_state, 1, MODAL_STATE_COUNT);
    double feed = rates[state - 1];
    if (feed_equal(feed, written.feed)) return;
    bool remember = true;
    if (state != MODAL_STATE_FEED && feed_equal(feed, 0.0)) {
        if (state == MODAL_STATE_PLAIN) {
            // The last feed stays as it was. After 100, a plain zero is written while 100 remains
            // remembered, so the next plain zero differs again and is written too.
            remember = false;
        } else {
            feed = rates[MODAL_STATE_FEED - 1];
            // The replacement has to be compared afresh: with 200 written last, a zero in state 5
            // and 200 in state 3's slot, no record is needed.
            if (feed_equal(feed, written.feed)) return;
        }
    }
    const std::int32_t two = 2, one = 1;
    motion_record_put(units, &RECORD_FEED, &two, &one, ints, &feed);
    if (remember) written.feed = feed;
}

void display_mode_record_write(std::int32_t* units, const std::int32_t* mode, std::int32_t* last) {
    if (*mode == *last) return;
    const std::int32_t one = 1, none = 0;
    motion_record_put(units, &RECORD_DISPLAY_MODE, &one, &none, mode, nullptr);
    *last = *mode;
}

void tool_state_record_write(std::int32_t* units, const std::int32_t* modal_state,
                             const std::int32_t* state, std::int32_t* last, const double* scale,
                             const std::int32_t* integer) {
    std::int32_t value = *state;
    // Mapped before the comparison, so last holds the value as written. State 2 shown in modal
    // state 3 writes 2; moving to modal state 4 writes 0, and returning to 3 writes 2 again.
    if (value == TOOL_STATE_SHOWN &&
        (*modal_state < MODAL_STATE_FEED || *modal_state == MODAL_STATE_TOOL_HIDDEN))
        value = 0;
    // Only the state decides: a new scale or integer alone writes no record.
    if (value == *last) return;
    const std::int32_t ints[2] = {value, *integer}, two = 2, one = 1;
    motion_record_put(units, &RECORD_TOOL_STATE, &two, &one, ints, scale);
    *last = value;
}

// Points at the live value, so storing through it changes what the next move is compared with. The
// pointer stays good across output_records_reset, which assigns in place.
std::int32_t* tool_state_last() {
    return &written.tool_state;
}

std::int32_t* display_mode_last() {
    return &written.display_mode;
}

void output_records_reset() {
    written = Written{};
}

void motion_move_write(std::int32_t* units, const double target[3], const double* feed,
                       const std::int32_t* tool_display, const std::int32_t* colour,
                       const std::int32_t* axis_follows, const double* scale) {
    move_records(units, RECORD_MOVE, target, 3, feed, tool_display, colour, axis_follows, scale);
}

void motion_move_write_b(std::int32_t* units, const double target_axis[6], const double* feed,
                         const std::int32_t* tool_display, const std::int32_t* colour,
                         const std::int32_t* axis_follows, const double* scale) {
    move_records(units, RECORD_MOVE_AXIS, target_axis, 6, feed, tool_display, colour, axis_follows,
                 scale);
}

void motion_header_write(std::int32_t*, std::int32_t* output_units, const std::int32_t* count,
                         const double* tool_values, const std::int32_t* kind_words) {
    // Seven integers in order: the count at 0, the kind words at 1 to 5, the interpreter's tool
    // frame mode at 6.
    std::int32_t ints[HEADER_KIND_WORDS + 2] = {*count};
    std::copy_n(kind_words, HEADER_KIND_WORDS, ints + 1);
    ints[HEADER_KIND_WORDS + 1] = motion_interpreter_get()->tool_frame_mode;
    const std::int32_t int_count = HEADER_KIND_WORDS + 2, double_count = HEADER_TOOL_VALUES;
    motion_record_put(output_units, &RECORD_HEADER, &int_count, &double_count, ints, tool_values);
}

void circle_end_record_put(std::int32_t* units, std::int32_t statement_class,
                           const double end_axis[6]) {
    const std::int32_t one = 1;
    // An end with an axis takes all six doubles, otherwise just the first three. The statement
    // class goes along as the record's integer.
    const std::int32_t values = statement_class == STATEMENT_MOVE_AXIS ? 6 : 3;
    motion_record_put(units, &RECORD_CIRCLE_END, &one, &values, &statement_class, end_axis);
}

void motion_output_end(std::int32_t*, std::int32_t* output_units) {
    motion_record_end(output_units);
}
