// The line loops that draw a text item through its stroke font, read it with the built-in font
// when it is picked character by character, start each new line, and test the text's box.
#include <cmath>
#include <cstring>

#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

namespace {

// Tells the draw loop how a line end was handled. After stop the text has already been finished,
// so the caller just returns; after next_line it still has to sync the device position.
enum class loop_end { next_line, stop };

// Ends a text: the open rules are drawn and the device characters sent.
void finish_text() {
    text_flush_pending();
    text_device_flush();
}

// At an end of line: a new line while lines remain, else the end of the text.
loop_end line_end() {
    const text_layout_state& s = text_state();
    // The text is over when both counters are zero; one of them being nonzero still means a line
    // to come.
    if (s.line_count != 0 || s.line_index != 0) {
        text_new_line();
        return loop_end::next_line;
    }
    finish_text();
    return loop_end::stop;
}

}  // namespace

// Reads one character class at a time and leaves at an end of text, an ending escape, the end of
// the last line or an error. The item must be set up and the pen placed on the first line
// beforehand, because the first sync relies on that state.
void text_draw_item() {
    text_layout_state& s = text_state();
    s.extra_line_advance = 0.0;
    if (s.justification >= 42 && s.justification <= 44) {
        s.frame_colour = s.item_colour;
        s.frame_line_style = 1;
        s.frame_width_class = s.item_width_class;
    }
    s.device_char_count = 0;
    for (std::int32_t& flag : s.device_state) flag = 0;
    text_device_sync(sync_full);  // the start of the first line
    for (;;) {
        // Taken before text_next_char_index moves the scan on. It also holds at the start of later
        // lines, since text_line_advance sets scan_position back to 0.
        const std::int32_t first = s.scan_position == 0;
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k < class_end_of_text || k > class_name_char) continue;
        if (k == class_end_of_text) {
            finish_text();
            return;
        }
        if (k == class_end_of_line) {
            if (line_end() == loop_end::stop) return;
            text_device_sync(sync_position);  // the next line
            continue;
        }
        if (k == class_escape) {
            text_read_char();
            // An escape that ends the text or the line is refused with error 2 when it comes first
            // in a line, and the loop leaves without finish_text.
            if (first != 0 && (s.escape_kind == 1 || s.escape_kind == 2)) {
                s.text_error = 2;
                return;
            }
            if (s.escape_kind == 1) {
                finish_text();
                return;
            }
            if (s.escape_kind == 2) {
                if (line_end() == loop_end::stop) return;
                text_device_sync(sync_position);
                continue;
            }
            if (s.escape_kind == 4) text_process_glyph();
            continue;
        }
        if (k == class_tag_open) {
            text_char_token_type();
            if (s.text_error <= 0) text_dispatch_by_type();
            if (s.text_error > 0) {
                text_device_flush();
                return;
            }
            continue;
        }
        text_process_glyph();
    }
}

// The same walk as text_draw_item, but glyphs and tags go to the built-in font's handlers and the
// device is neither synced nor flushed.
void text_pick_chars_item() {
    text_layout_state& s = text_state();
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k < class_end_of_text || k > class_name_char) continue;
        if (k == class_end_of_text) {
            text_flush_pending();
            return;
        }
        if (k == class_end_of_line) {
            // The last-line test of line_end is repeated here because line_end would also flush
            // device characters through finish_text.
            if (s.line_count == 0 && s.line_index == 0) {
                text_flush_pending();
                return;
            }
            text_new_line();
            continue;
        }
        if (k == class_escape) {
            text_read_char();
            if (s.escape_kind == 1) {
                text_flush_pending();
                return;
            }
            if (s.escape_kind == 2) {
                if (s.line_count == 0 && s.line_index == 0) {
                    text_flush_pending();
                    return;
                }
                text_new_line();
                continue;
            }
            if (s.escape_kind == 4) text_builtin_char();
            continue;
        }
        if (k == class_tag_open) {
            text_char_token_type();
            if (s.text_error <= 0) text_dispatch_builtin();
            if (s.text_error > 0) return;
            continue;
        }
        text_builtin_char();
    }
}

// Whether the line holds the frame-row tag outside escapes.
static bool line_has_frame_row(const text_layout_state& s) {
    const std::size_t marker = std::strlen(text_const::FRAME_ROW_MARKER);
    for (std::int32_t p = 0; p < s.line_length; ++p) {
        // The character after '$' is skipped with it, so "$<+>" does not count as a frame row: the
        // scan resumes at '+'.
        if (s.line_buffer[p] == '$') {
            ++p;
            continue;
        }
        if (std::strncmp(s.line_buffer + p, text_const::FRAME_ROW_MARKER, marker) == 0) return true;
    }
    return false;
}

void text_new_line() {
    text_layout_state& s = text_state();
    // Open rules have to be drawn before the pen leaves the line, because text_line_advance moves
    // both rule starts to the new line.
    text_flush_pending();
    double advance = s.char_height + s.line_spacing;
    if (text_framed_state(s.justification)) {
        text_frame_pen_set();
        text_frame_line_rule();
        // A framed line steps by the pitch instead of the line spacing: height 2, spacing 1 and
        // pitch 2 give 4, where an unframed line gives 3.
        advance = s.char_height * s.line_pitch;
        const std::uint32_t context = static_cast<std::uint32_t>(s.gcontext_ref[0]);
        if (entity_is_highlighted(&context) == 0) text_item_pen_restore();
    }
    text_line_advance(advance);
}

void text_line_advance(double advance) {
    text_layout_state& s = text_state();
    advance += s.extra_line_advance;
    s.extra_line_advance = 0.0;
    // The minimum is applied before the excess for symbols and frame rows, so that excess comes on
    // top of it. With advance 3, minimum 4, pitch 2, height 2 and a frame row, the row adds (2 -
    // 1) x 2 x 0.5 = 1 and the step is 5.
    if (advance < s.min_line_advance) advance = s.min_line_advance;
    text_clear_state();
    double symbol_excess = 0.0;
    text_line_max_symbol(&symbol_excess);
    double row = 0.0;
    if (line_has_frame_row(s))
        row = (s.line_pitch - 1.0) * s.char_height * text_const::FRAME_ROW_FRACTION;
    // The larger of the two needs is taken, not their sum, since both claim the same space above
    // the line.
    const double extra = symbol_excess > row ? symbol_excess : row;
    if (extra > 0.0) advance += extra;
    s.scan_position = 0;
    text_pen_advance_across(s.line_origin, -advance, s.line_origin);
    text_line_offset();
    for (int k = 0; k < 2; ++k) s.rule1_start[k] = s.rule2_start[k] = s.pen[k];
}

void text_metrics_box_corners(const double metrics[10], double corners[8]) {
    const double size[3] = {metrics[4], metrics[5], metrics[6]};
    text_box_corners(metrics + 2, metrics + 1, size, corners);
}

void text_box_pick(const double metrics[10]) {
    text_layout_state& s = text_state();
    double corners[8];
    text_metrics_box_corners(metrics, corners);
    if (s.device_reset_due == 1) {
        polyline_begin();
        s.device_reset_due = 0;
    }
    double window[3];
    std::int32_t visible = 0;
    const double first[3] = {corners[0], corners[1], 0.0};
    display_move_to(first, window, &visible);
    // Four edges from corner 0; the remainder brings the fourth edge back to corner 0 and closes
    // the box.
    for (int edge = 1; edge <= 4; ++edge) {
        const double* c = corners + 2 * (edge % 4);
        const double point[3] = {c[0], c[1], 0.0};
        double end[3];
        std::int32_t drawn = 0;
        display_line_to(point, window, &visible, end, &drawn);
        // Keeps the first hit. With justification 1 the state goes from 0 to 2, otherwise from 0
        // to 1, and later edges then record nothing. A text with justification 1 can still replace
        // a hit recorded in state 1.
        const bool record = s.pick_state <= 0 || (s.pick_state == 1 && s.justification == 1);
        if (drawn != 0 && record) {
            for (int k = 0; k < 3; ++k) s.pick_hit_point[k] = end[k];
            s.pick_flag = 1;
            s.pick_state = s.justification == 1 ? 2 : 1;
        }
    }
}
