// Stroke-font output: the advance of a character, its glyph drawn as strokes through the display
// pipeline (or collected for a font the graphics device draws itself), the visibility test that
// records the first visible character for picking, the error mark, the built-in font and the two
// rules. Without a window the same routines only measure, which is how the export layout learns
// positions and lengths.
#include <cmath>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "services/shared/model_services.h"

namespace {

// Slice of builtin_strokes that text_builtin_char passes straight to text_strokes_draw, so offset
// plus count must stay within that array.
struct builtin_glyph {
    std::int32_t count;   // stroke words
    std::int32_t offset;  // first word in builtin_strokes
};
#include "builtin_font.inc"
static_assert(sizeof builtin_glyphs / sizeof builtin_glyphs[0] == text_const::BUILTIN_GLYPHS);

// The error mark: a box with a diagonal; the first 4 + error code words are drawn.
constexpr std::int16_t ERROR_MARK[] = {
    0x4000 | 0,          // up to (0, 0)
    60,                  // (60, 0)
    (96 << 7) | 60,      // (60, 96)
    (96 << 7) | 0,       // (0, 96)
    0,                   // (0, 0)
    (96 << 7) | 60,      // the diagonal
    0x4000 | (96 << 7),  // up to (0, 96)
    60,                  // the other diagonal
};
// Caps the count in text_emit_error_glyph: from error code 4 upwards all eight words are drawn.
constexpr std::int32_t ERROR_MARK_WORDS = sizeof ERROR_MARK / sizeof ERROR_MARK[0];

// The range test on the one-based font number must come before the lookup, since font 0 would read
// device_font[-1]. With emission disabled the answer is false even for a device font.
bool device_font_in_use() {
    const text_layout_state& s = text_state();
    const std::int32_t n = s.font_number;
    return s.emit_enabled == 1 && n >= 1 && n <= FONT_COUNT && text_fonts().device_font[n - 1] != 0;
}

void pen_along(double length) {
    text_layout_state& s = text_state();
    text_pen_advance(s.pen, length, s.pen);
}

// The point of a window that lies inside the viewing window.
bool inside_window(const double window[3]) {
    // Points on the edges count as inside. A window with no width or no height contains nothing,
    // not even a point on its edge.
    const viewing_state v = viewing_state_get();
    return window[0] >= v.xmin && window[0] <= v.xmax && window[1] >= v.ymin &&
           window[1] <= v.ymax && v.xmax > v.xmin && v.ymax > v.ymin;
}

}  // namespace

// text_device_flush ends the polyline before it sends device text and leaves device_reset_due at
// 1, so a polyline has to be begun again before the next segment.
void text_segment_draw(const double from[2], const double to[2]) {
    text_layout_state& s = text_state();
    if (s.device_reset_due == 1) {
        polyline_begin();
        s.device_reset_due = 0;
    }
    double window_end[3];
    if (display_plane_segment(from, to, window_end) != 0) text_anchor_set(window_end);
}

// Starts from the fixed cell advance, which stands for a missing character and for formats below
// 2; later formats replace it with the width from the font directory. Format 3 also kerns, which
// moves the pen and changes kern_class, so call this once per character and before anything uses
// the pen position.
void text_glyph_width(double width_factor, double spacing_factor, double* advance) {
    text_layout_state& s = text_state();
    font_buffers& f = text_fonts();
    *advance = spacing_factor * s.char_spacing + width_factor * s.char_width;
    std::int32_t exists = 0;
    std::int32_t second = 0;
    glyph_exists(&s.current_char, &f.header, &exists, &second);
    if (exists <= 0) {
        s.text_error = 1;
        return;
    }
    if (s.glyph_format < 2) return;
    std::int32_t entry = 0;
    glyph_directory_entry(&s.current_char, &entry);
    // An entry outside the directory yields a zero word, so the glyph gets no width and the
    // advance is the spacing alone.
    const std::int32_t word =
        entry >= 1 && entry <= FONT_DIRECTORY_WORDS ? f.directory[entry - 1] : 0;
    const std::int32_t width = word & text_const::DIRECTORY_WIDTH_MASK;
    *advance = width_factor * s.glyph_scale * width + spacing_factor * s.char_spacing;
    if (s.glyph_format != 3) return;
    const std::int32_t row =
        (word >> text_const::DIRECTORY_ROW_SHIFT) & text_const::DIRECTORY_ROW_MASK;
    // The row comes from this character and the column from the class the previous one left
    // behind. A class outside the table falls back to column 0.
    std::int32_t column = s.kern_class;
    if (column < 0 || column >= text_const::KERN_COLUMNS) column = 0;
    const std::int32_t index = text_const::KERN_TABLE[row][column];
    pen_along(-s.kern_offsets[index]);
    // Stored after the lookup because it describes this character for the next one; set earlier,
    // the character would be kerned against itself.
    s.kern_class = (word >> text_const::DIRECTORY_CLASS_SHIFT) & text_const::DIRECTORY_CLASS_MASK;
}

// Unpacks one stroke word and maps it through the 2x2 matrix, relative to the pen. For (96 << 7) |
// 60 the y part is 12288 / 128 = 96 and x is 60.
void text_stroke_point(std::int16_t word, const double matrix[4], double point[2]) {
    const text_layout_state& s = text_state();
    const double x = word & text_const::STROKE_X_MASK;
    const double y = (word & text_const::STROKE_Y_MASK) / 128;  // whole cell units
    point[0] = s.pen[0] + x * matrix[0] + y * matrix[1];
    point[1] = s.pen[1] + x * matrix[2] + y * matrix[3];
}

// A pen-up word moves without drawing; any other word draws from the previous point. A glyph
// should therefore begin with a pen-up word, or its first line starts wherever the display
// position was left.
void text_strokes_draw(std::int32_t count, const std::int16_t* words, const double matrix[4]) {
    text_layout_state& s = text_state();
    if (s.device_reset_due == 1) {
        polyline_begin();
        s.device_reset_due = 0;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t word = words[k];
        double point[3] = {0.0, 0.0, 0.0};
        text_stroke_point(words[k], matrix, point);
        double window[3];
        std::int32_t visible = 0;
        if ((word & text_const::STROKE_FLAG_MASK) == text_const::STROKE_PEN_UP) {
            display_move_to(point, window, &visible);
            continue;
        }
        double window_end[3];
        std::int32_t drawn = 0;
        display_line_to(point, window, &visible, window_end, &drawn);
        if (drawn != 0) text_anchor_set(window_end);
    }
}

// Tests a single point, the pen shifted across by the descent, not the whole cell. For picking, a
// first hit sets pick_state to 1, or to 2 under justification 1. State 1 can still be replaced by
// a visible character with justification 1; state 2 stays.
void text_char_visibility() {
    text_layout_state& s = text_state();
    double cell[2];
    text_pen_advance_across(s.pen, s.descent, cell);
    const double point[3] = {cell[0], cell[1], 0.0};
    double window[3];
    std::int32_t inside = 0;
    (void)display_project_point(point, window, &inside);
    s.char_visible = inside != 0 && inside_window(window) ? 1 : 0;
    if (s.char_visible == 0) return;
    if (s.pick_state <= 0 || (s.pick_state == 1 && s.justification == 1)) {
        for (int k = 0; k < 3; ++k) s.pick_hit_point[k] = window[k];
        s.pick_state = s.justification == 1 ? 2 : 1;
        s.pick_flag = 1;
    }
}

// Repeating the visibility test after text_process_glyph records no second pick point, because the
// first test has already moved pick_state on.
void text_emit_error_glyph(std::int32_t code) {
    text_layout_state& s = text_state();
    text_char_visibility();
    if (s.char_visible == 0) return;
    // Code 1 gives five words, the closed box; code 2 adds the first diagonal, and code 4
    // completes the second.
    std::int32_t count = 4 + code;
    if (count > ERROR_MARK_WORDS) count = ERROR_MARK_WORDS;
    if (count < 0) count = 0;
    text_strokes_draw(count, ERROR_MARK, s.glyph_matrix_slanted);
}

// The order matters: measuring may kern the pen and set text_error, visibility is then tested at
// the kerned position, and the pen advances last. An invisible character still advances, so the
// positions after it hold.
void text_process_glyph() {
    text_layout_state& s = text_state();
    font_buffers& f = text_fonts();
    double advance = 0.0;
    text_glyph_width(s.width_factor, s.spacing_factor, &advance);
    text_char_visibility();
    if (s.char_visible != 0) {
        if (device_font_in_use()) {
            std::int32_t code = 0;
            device_char_code(&s.current_char, &code);
            if (s.device_char_count < TEXT_LINE_CAPACITY)
                s.device_chars[s.device_char_count++] = static_cast<char>(code);
        } else if (s.text_error > 0) {
            text_emit_error_glyph(s.text_error);
        } else {
            std::int32_t index = 0;
            glyph_strokes_index(&s.current_char, &f.header, f.glyph_words, &index);
            // The index is one-based and points at the count word, with the strokes right behind
            // it. For index 10 the count is element 9 and the strokes start at element 10; the
            // count is cut so they end within glyph_words.
            if (index >= 1 && index < FONT_GLYPH_WORDS) {
                std::int32_t count = f.glyph_words[index - 1];
                if (count > FONT_GLYPH_WORDS - index) count = FONT_GLYPH_WORDS - index;
                text_strokes_draw(count, f.glyph_words + index, s.glyph_matrix_slanted);
            }
        }
    }
    // Cleared per character so that one missing glyph does not turn the following ones into error
    // marks.
    s.text_error = 0;
    pen_along(advance);
}

void text_builtin_char() {
    text_layout_state& s = text_state();
    const double advance = s.char_spacing + s.char_width;
    text_char_visibility();
    const bool escaped = s.current_char == '$';
    const std::int32_t code = escaped ? s.escape_char : s.current_char;
    if (s.char_visible != 0 && code >= 32 && code <= 127) {
        // Plain characters use the first 96 glyphs and escaped ones the next 96: code 65 selects
        // glyph 33 plain and glyph 129 after '$'.
        const builtin_glyph& g = builtin_glyphs[escaped ? code + 65 - 1 : code - 31 - 1];
        text_strokes_draw(g.count, builtin_strokes + g.offset, s.glyph_matrix_slanted);
    }
    pen_along(advance);
}

// ---- Device text
// ----------------------------------------------------------------------------------

void text_device_flush() {
    // Sends the collected characters from the start point that text_device_sync last stored in
    // device_window. The count is cleared even if no device font is in use, which discards the
    // characters.
    text_layout_state& s = text_state();
    if (s.device_char_count <= 0) return;
    if (device_font_in_use()) {
        if (s.device_reset_due == 0) {
            polyline_end();
            s.device_reset_due = 1;
        }
        device_send_point(s.device_window);
        device_text_chars(&s.device_char_count, s.device_chars);
    }
    s.device_char_count = 0;
}

void text_device_sync(std::int32_t what) {
    text_layout_state& s = text_state();
    if (s.emit_enabled != 1) return;
    // Flushed before device_window changes, because the characters collected so far belong to the
    // old start point and attributes.
    text_device_flush();
    const double pen[3] = {s.pen[0], s.pen[1], 0.0};
    if (device_does_viewing() != 0) {
        for (int k = 0; k < 3; ++k) s.device_window[k] = pen[k];
    } else {
        std::int32_t inside = 0;  // a text may start outside the window
        (void)display_project_point(pen, s.device_window, &inside);
    }
    if (!device_font_in_use()) {
        // A zero entry marks the attribute as stale, so that a later full sync with a device font
        // sends it; entry 0 stands for the font.
        s.device_state[what == sync_full ? 0 : what] = 0;
        return;
    }
    auto send = [&](std::int32_t value) {
        switch (value) {
            case sync_height: {
                double height = s.char_height;
                if (device_does_viewing() == 0)
                    (void)model_to_display_length(&s.char_height, pen, &height);
                device_text_height(&height);
                break;
            }
            case sync_angle: {
                const double origin[4] = {s.device_window[0], s.device_window[1], s.dir_cos,
                                          s.dir_sin};
                device_text_origin(origin);
                break;
            }
            case sync_spacing: {
                // The extra spacing is sent as a fraction of the height: spacing 1.5 over a base
                // of 0.5 at height 4 gives 0.25. Zero height sends 0 and avoids the division.
                const double spacing =
                    s.char_height != 0.0 ? (s.char_spacing - s.base_spacing) / s.char_height : 0.0;
                device_text_spacing(&spacing);
                break;
            }
            case sync_slant: {
                const std::int32_t degrees =
                    static_cast<std::int32_t>(std::lround(s.slant_angle / text_const::SLANT_UNIT));
                device_text_mode(&degrees);
                break;
            }
            default:
                break;
        }
        if (value >= sync_height && value <= sync_slant) s.device_state[value] = 1;
    };
    // A single attribute is sent whatever its state entry says; the full sync below skips height,
    // angle and slant if they are already marked as sent.
    if (what != sync_full) {
        send(what);
        return;
    }
    const std::int32_t font = device_font_id(&s.font_number);
    device_text_font(&font);
    s.device_state[0] = 1;
    if (s.device_state[sync_height] == 0) send(sync_height);
    if (s.device_state[sync_angle] == 0) send(sync_angle);
    send(sync_spacing);
    if (s.device_state[sync_slant] == 0) send(sync_slant);
}

// ---- Rules
// ----------------------------------------------------------------------------------------

void text_item_pen_restore() {
    const text_layout_state& s = text_state();
    const std::int32_t style = 1;
    // Width classes count from 1 and pen widths from 0, so class 1 sets width 0.
    const std::int32_t width = s.item_width_class - 1;
    pen_set_colour(&s.item_colour);
    pen_set_line_style(&style);
    pen_set_width(&width);
}

void text_frame_pen_set() {
    text_layout_state& s = text_state();
    // One value out of range replaces all three with the item's colour, style 1 and the item's
    // width class. They are written back to the state, so later calls see the replacements.
    if (s.frame_colour < 1 || s.frame_colour > 15 || s.frame_line_style < 1 ||
        s.frame_line_style > 7 || s.frame_width_class < 1 || s.frame_width_class > 3) {
        s.frame_colour = s.item_colour;
        s.frame_line_style = 1;
        s.frame_width_class = s.item_width_class;
    }
    const std::int32_t width = s.frame_width_class - 1;
    pen_set_colour(&s.frame_colour);
    pen_set_line_style(&s.frame_line_style);
    pen_set_width(&width);
    const std::uint32_t context = static_cast<std::uint32_t>(s.gcontext_ref[0]);
    if (entity_is_highlighted(&context) != 0) pen_set_highlight();
}

static bool frame_pen_state(std::int32_t justification) {
    return text_framed_state(justification) || (justification >= 42 && justification <= 44);
}

void text_rule_points(std::int32_t which, double points[4]) {
    const text_layout_state& s = text_state();
    const double* start = which == 1 ? s.rule1_start : s.rule2_start;
    // The last advance included the spacing behind the final character, so it is taken off: from
    // start (0, 0) to pen (10, 0) with spacing 1 the rule is 9 long.
    const double length = std::hypot(s.pen[0] - start[0], s.pen[1] - start[1]) - s.char_spacing;
    const double raise = which == 1 ? s.char_height * text_const::RULE1_FRACTION + s.descent
                                    : -(s.char_height * text_const::RULE2_FRACTION - s.descent);
    // Upward direction of slanted text, so the rule shifts sideways with the slant. For direction
    // (1, 0) and slant_tan 0.25 it is (0.25, 1), and a raise of 4 moves the start by 1 along the
    // text.
    const double up[2] = {s.dir_cos * s.slant_tan - s.dir_sin, s.dir_sin * s.slant_tan + s.dir_cos};
    points[0] = start[0] + raise * up[0];
    points[1] = start[1] + raise * up[1];
    text_pen_advance(points, length, points + 2);
}

static void rule_draw(std::int32_t which) {
    const text_layout_state& s = text_state();
    const bool framed = frame_pen_state(s.justification);
    if (framed) text_frame_pen_set();
    double points[4];
    text_rule_points(which, points);
    text_segment_draw(points, points + 2);
    const std::uint32_t context = static_cast<std::uint32_t>(s.gcontext_ref[0]);
    // The item pen returns after rule 1; text_flush_pending draws rule 2 first, so with both open
    // the frame pen serves both. A highlighted entity keeps its pen.
    if (which == 1 && framed && entity_is_highlighted(&context) == 0) text_item_pen_restore();
}

void text_rule1_draw() {
    rule_draw(1);
}
void text_rule2_draw() {
    rule_draw(2);
}

void text_flush_pending() {
    // Both rules end at the current pen, so call this while the pen still stands at the end of the
    // ruled text. The open flags are left unchanged here.
    const text_layout_state& s = text_state();
    if (s.rule2_open != 0) text_rule2_draw();
    if (s.rule1_open != 0) text_rule1_draw();
}
