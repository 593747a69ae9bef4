// The command interpreter of annotation text: the handlers that the readers run for a tag at the
// pen of the layout record. They change metrics, font, colour, width, slant and spacing, draw the
// built-in symbols, named symbols, brackets, rules and frames, and lay out the raised and lowered
// blocks and the four stacked constructs. Each handler consumes its tag up to ">" or sets
// text_error.
#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_commands_inner.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

using namespace text_const;

namespace {

// A stroke word from cell coordinates.
constexpr std::int16_t up(int x, int y) {
    // The x coordinate takes the low seven bits and y the next seven, so both must lie in 0 to 127
    // or they spill into each other or into the 0x4000 bit that marks the start of a stroke.
    // up(48, 24) gives 0x4000 | 0x0C00 | 0x30 = 0x4C30.
    return static_cast<std::int16_t>(0x4000 | (y << 7) | x);
}
// Same packing as up without the 0x4000 bit, so the word continues the stroke from the previous
// point.
constexpr std::int16_t to(int x, int y) {
    return static_cast<std::int16_t>((y << 7) | x);
}

// Holds a plain pointer and does not own the words, so a list must refer to arrays that outlive
// it, as the constant tables below do.
struct stroke_list {
    std::int32_t count;
    const std::int16_t* words;
};
// Takes the array by reference so that the count comes from its type; adding a point to a table
// needs no change elsewhere.
template <std::size_t N>
constexpr stroke_list list(const std::int16_t (&words)[N]) {
    return {static_cast<std::int32_t>(N), words};
}

// Symbols of commands 9, 12, 15 and 24: degree ring, diamond, cross, triangle.
constexpr std::int16_t SYMBOL_9[] = {up(30, 72), to(42, 84), to(30, 96), to(18, 84), to(30, 72)};
constexpr std::int16_t SYMBOL_12[] = {up(48, 0), to(96, 48), to(48, 96), to(0, 48), to(48, 0)};
constexpr std::int16_t SYMBOL_15[] = {up(0, 0), to(96, 96), up(0, 96), to(96, 0)};
constexpr std::int16_t SYMBOL_24[] = {up(0, 0), to(96, 0), to(48, 96), to(0, 0)};
constexpr std::int16_t SYMBOL_11[] = {up(48, 24), to(48, 72), up(24, 48), to(72, 48)};
constexpr std::int16_t SYMBOL_25[] = {up(0, 48),  to(96, 48), up(48, 0),  to(48, 96),
                                      up(16, 16), to(80, 80), up(16, 80), to(80, 16)};
// The tall bracket: the left form from word 0, the right form from word 12.
constexpr std::int16_t BRACKET[] = {up(40, 0),  to(24, 8),  to(14, 24), to(10, 48), to(14, 72),
                                    to(24, 88), to(40, 96), to(40, 96), to(40, 96), to(40, 96),
                                    to(40, 96), to(40, 96), up(0, 0),   to(16, 8),  to(26, 24),
                                    to(30, 48), to(26, 72), to(16, 88), to(0, 96)};
// Serves both as the word count of the left form and as the start of the right one. The left form
// has seven distinct points, and its end point is repeated five times to fill words 7 to 11;
// editing the table must keep the right form starting at word 12.
constexpr std::int32_t BRACKET_RIGHT = 12;
// Symbols "A" to "G" of command 26 and "s", "t" of command 29.
constexpr std::int16_t LETTER_A[] = {up(0, 48), to(96, 48)};
constexpr std::int16_t LETTER_B[] = {up(0, 0), to(96, 0), to(96, 96), to(0, 96), to(0, 0)};
constexpr std::int16_t LETTER_C[] = {up(0, 0), to(96, 96)};
constexpr std::int16_t LETTER_D[] = {up(0, 96), to(96, 0)};
constexpr std::int16_t LETTER_E[] = {up(48, 0), to(48, 96)};
constexpr std::int16_t LETTER_F[] = {up(0, 0), to(48, 96), to(96, 0)};
constexpr std::int16_t LETTER_G[] = {up(0, 96), to(48, 0), to(96, 96)};
// Indexed by letter minus "A", in the same order as LETTER_SYMBOL_SIZES, so the two tables must be
// changed together.
constexpr stroke_list LETTER_SYMBOLS[7] = {list(LETTER_A), list(LETTER_B), list(LETTER_C),
                                           list(LETTER_D), list(LETTER_E), list(LETTER_F),
                                           list(LETTER_G)};
constexpr std::int16_t SYMBOL_S[] = {up(0, 0), to(96, 0), up(48, 0), to(48, 96)};
constexpr std::int16_t SYMBOL_T[] = {up(0, 96), to(96, 96), up(48, 96), to(48, 0)};
// The slash of the slashed fraction.
constexpr std::int16_t SLASH[] = {0x4F80, 0x3FB7};
// Frame shapes 1 to 15: boxes, open boxes and pointed ends around the text.
constexpr std::int16_t FRAME_BOX[] = {up(0, 0), to(96, 0), to(96, 96), to(0, 96), to(0, 0)};
constexpr std::int16_t FRAME_LEFT[] = {up(96, 0), to(0, 0), to(0, 96), to(96, 96)};
constexpr std::int16_t FRAME_RIGHT[] = {up(0, 0), to(96, 0), to(96, 96), to(0, 96)};
constexpr std::int16_t FRAME_POINT[] = {up(96, 0), to(0, 48), to(96, 96)};
// The open end of shapes 13 and 15: words 3 to 5 (from 1) are the lower corner with a point on
// each of its legs, the corner that corner mode rounds.
constexpr std::int16_t FRAME_ROUND[] = {up(96, 96), to(0, 96), to(0, 48),
                                        to(0, 0),   to(48, 0), to(96, 0)};
constexpr std::int32_t FRAME_CORNER_WORD = 2;  // words 3 to 5, counted from 0
// Indexed by shape number minus one. Shapes 3 to 6, 10 and 11 reuse the plain box because
// frame_shape_circles adds what sets them apart.
constexpr stroke_list FRAME_SHAPES[15] = {
    list(FRAME_BOX), list(FRAME_LEFT),  list(FRAME_BOX),   list(FRAME_BOX),   list(FRAME_BOX),
    list(FRAME_BOX), list(FRAME_RIGHT), list(FRAME_POINT), list(FRAME_LEFT),  list(FRAME_BOX),
    list(FRAME_BOX), list(FRAME_RIGHT), list(FRAME_ROUND), list(FRAME_POINT), list(FRAME_ROUND)};

struct CommandModule {
    // Set by the two dispatch functions for the length of one command and put back afterwards, so
    // that a nested command cannot change the drawer of the command around it.
    void (*draw_char)();  // text_process_glyph or text_builtin_char
    text_commands::construct_watcher watcher;
    void* watcher_user;
    bool measuring;  // a construct's parts are measured: nothing is drawn or watched
    // Two end points as x, y, x, y. They are also written while measuring, and command 16 leaves
    // them as they were.
    double bar[4];   // the bar or slash of the last construct
};
constinit CommandModule commands = {text_process_glyph, nullptr, nullptr, false, {}};

text_layout_state& st() {
    return text_state();
}

// The pen is both source and destination, so the step is taken in place along the text direction.
void along(double length) {
    text_pen_advance(st().pen, length, st().pen);
}
// The counterpart of along for the direction across the text; negative lengths go the other way.
void across(double length) {
    text_pen_advance_across(st().pen, length, st().pen);
}
void set_pen(const double p[2]) {
    st().pen[0] = p[0];
    st().pen[1] = p[1];
}

// Silent while measuring, because the parts of a construct are read twice and the watcher would
// otherwise be told of each character more than once.
void watch(std::int32_t position, bool after) {
    if (commands.watcher != nullptr && !commands.measuring)
        commands.watcher(position, after, commands.watcher_user);
}

// text_char_visibility must run first, since it refreshes char_visible for the current pen and
// height. A measuring pass answers false whatever the visibility.
bool char_inside_window() {
    text_char_visibility();
    return st().char_visible != 0 && !commands.measuring;
}

void strokes(const stroke_list& l, const double matrix[4]) {
    if (!commands.measuring) text_strokes_draw(l.count, l.words, matrix);
}

// Used by commands without an argument. Callers leave before drawing when it answers false, so a
// malformed tag produces no output.
bool tag_end_ok() {
    text_skip_to_tag_end();
    return st().text_error == 0;
}

// ---- Metrics
// ----------------------------------------------------------------------------------------

void cmd_move() {
    double v = 0.0;
    std::int32_t digits = 0;
    text_read_real_arg(&v, &digits);
    if (st().text_error != 0) return;
    // An empty argument counts as 1, whereas an explicit 0 is kept and moves nothing; the digit
    // count is what tells the two apart.
    if (digits == 0) v = 1.0;
    along(v * MOVE_REFERENCE_ADVANCE * (st().char_width + st().char_spacing));
}

void cmd_height() {
    text_layout_state& s = st();
    double v = 0.0;
    std::int32_t digits = 0;
    text_read_real_arg(&v, &digits);
    if (s.text_error != 0) return;
    // Must be read before the metrics are scaled, as the pen shift below needs the difference
    // between the old and new descent.
    const double old_descent = s.descent;
    // The argument is relative to the base height, not to the current one, so the metrics first go
    // back to base. With base 4, current height 8 and argument 1.5 the scales are 0.5 and then
    // 1.5, giving height 6. A zero current height skips the division.
    if (s.char_height != 0.0) text_scale_metrics(s.base_height / s.char_height);
    s.char_height = s.base_height;
    if (digits > 0) {
        text_scale_metrics(v);
        s.char_height = v * s.base_height;
    }
    // Pen and line origin move by the same amount, so the level one descent above them stays put
    // when the size changes: a descent growing from 2 to 3 moves both by -1. Later lengths
    // measured from line_origin rely on the two staying aligned.
    across(old_descent - s.descent);
    text_pen_advance_across(s.line_origin, old_descent - s.descent, s.line_origin);
}

// An integer argument, or the fallback when it is empty; false after a reading error.
bool int_argument(std::int32_t fallback, std::int32_t* n) {
    std::int32_t digits = 0;
    text_read_int_arg(n, &digits);
    if (st().text_error != 0) return false;
    // The digit count decides, not the value, so a typed 0 reaches the caller as 0 and is left to
    // its own range check.
    if (digits == 0) *n = fallback;
    return true;
}

void cmd_width() {
    std::int32_t n = 0;
    if (!int_argument(st().item_width_class, &n)) return;
    // Out-of-range arguments are clamped rather than rejected, and the pen takes a class counted
    // from zero: 0 becomes 1 and then class 0, 7 becomes 3 and then class 2. The fallback from the
    // item passes through the same clamp.
    n = n < 1 ? 1 : (n > 3 ? 3 : n);
    const std::int32_t width_class = n - 1;
    pen_set_width(&width_class);
}

// A zero base answers 1.0, so the later multiplication yields the new base itself instead of
// dividing by zero.
static double ratio(double value, double base) {
    return base == 0.0 ? 1.0 : value / base;
}

void cmd_font() {
    text_layout_state& s = st();
    std::int32_t n = 0;
    if (!int_argument(s.item_font, &n)) return;
    if (n < 1 || n > FONT_COUNT) {
        s.text_error = 2;
        return;
    }
    // The number is recorded before the picking test, so picking by characters knows the font
    // although it goes no further here. It also stays recorded when the font has no id and error 4
    // is set.
    s.font_number = n;
    if (s.pick_by_chars != 0) return;
    if (s.font_ids[n - 1] == 0) {
        s.text_error = 4;
        return;
    }
    // Spacings are carried over as factors of their base, not as lengths, and so must be taken
    // before the glyph data is fetched. A spacing of 3 on a base of 2 is 1.5; if the base is 4
    // after the fetch, the spacing becomes 6.
    const double spacing = ratio(s.char_spacing, s.base_spacing);
    const double lines = ratio(s.line_spacing, s.base_line_spacing);
    const double old_descent = s.descent;
    text_fetch_glyph_data();
    if (s.text_error != 0) return;
    s.char_spacing = spacing * s.base_spacing;
    s.line_spacing = lines * s.base_line_spacing;
    // The same descent correction as in cmd_height, so that text in the new font continues on the
    // level of the old one.
    across(old_descent - s.descent);
    text_pen_advance_across(s.line_origin, old_descent - s.descent, s.line_origin);
    // Comes last, when the font metrics are in place, because the symbols and strokes are drawn
    // through these matrices.
    text_glyph_matrices();
}

// Commands 6 and 18: the value times its base, or the base when the argument is empty.
void cmd_base_multiple(double base, double* value) {
    double v = 0.0;
    std::int32_t digits = 0;
    text_read_real_arg(&v, &digits);
    // On a reading error the caller's value is left untouched.
    if (st().text_error != 0) return;
    *value = digits == 0 ? base : v * base;
}

void cmd_slant() {
    text_layout_state& s = st();
    double v = 0.0;
    std::int32_t digits = 0;
    text_read_real_arg(&v, &digits);
    if (s.text_error != 0) return;
    // An empty argument returns to the slant of the item, while an explicit 0 makes the text
    // upright.
    s.slant_angle = digits == 0 ? s.base_slant : v * SLANT_UNIT;
    // Angle and tangent are stored as a pair and must agree before the matrices are rebuilt on the
    // next line.
    s.slant_tan = std::sin(s.slant_angle) / std::cos(s.slant_angle);
    text_glyph_matrices();
}

void cmd_colour() {
    text_layout_state& s = st();
    std::int32_t n = 0;
    if (!int_argument(s.item_colour, &n)) return;
    const entity_tag context = static_cast<entity_tag>(s.gcontext_ref[0]);
    // Numbers outside 1 to 15, such as 0 or 20, are replaced by the colour of the entity, whose
    // style and width are read along with it but dropped. Without an entity the number goes to the
    // pen as it stands.
    if ((n < 1 || n > 15) && context != 0) {  // the entity's own colour
        std::int32_t style = 0;
        std::int32_t width = 0;
        entity_property_triplet_get(&context, &n, &style, &width);
    }
    // Applied after the choice above, so the highlight colour wins over both an explicit number
    // and the entity's colour. A highlight colour of 0 or less leaves the choice alone.
    if (entity_is_highlighted(&context) != 0 && highlight_colour_get() > 0)
        n = highlight_colour_get();
    pen_set_colour(&n);
}

// ---- Rules and line control -------------------------------------------------------------------

void cmd_rule(std::int32_t which) {
    text_layout_state& s = st();
    // References to the flag and start point of the chosen rule let both rules share this code
    // while staying independent; one may be open while the other is opened or closed.
    std::int32_t& open = which == 1 ? s.rule1_open : s.rule2_open;
    double* start = which == 1 ? s.rule1_start : s.rule2_start;
    // The same tag opens and closes: the first use notes the pen as the start, the next one draws
    // from that start and clears the flag.
    if (open != 0) {
        if (!commands.measuring) (which == 1 ? text_rule1_draw : text_rule2_draw)();
        open = 0;
    } else {
        open = 1;
        start[0] = s.pen[0];
        start[1] = s.pen[1];
    }
    text_skip_to_tag_end();
}

void cmd_skip_line() {
    text_layout_state& s = st();
    if (!tag_end_ok()) return;
    for (;;) {
        // Reads to the end of the line without drawing. The end-of-line character is consumed, so
        // layout resumes with the first character of the next line.
        text_next_char_index();
        if (s.char_class == class_end_of_text) {
            --s.scan_position;  // the reader meets the end mark again
            return;
        }
        if (s.char_class == class_end_of_line) break;
    }
    // Both values belong to a frame that may span several lines, so they are carried across
    // text_clear_state.
    const std::int32_t frame_open = s.frame_open;
    const double min_advance = s.min_line_advance;
    text_clear_state();
    s.frame_open = frame_open;
    s.min_line_advance = min_advance;
}

// ---- Raised and lowered blocks
// --------------------------------------------------------------------

// The class of the next character of a block or a construct part, fillers passed over; its
// position in *position.
std::int32_t part_next(std::int32_t* position) {
    text_layout_state& s = st();
    // The position is taken anew before each read, so after passing fillers it is the index of the
    // character that is answered, which is what the watcher needs.
    for (;;) {
        *position = s.scan_position;
        text_next_char_index();
        if (s.char_class != class_filler) return s.char_class;
    }
}

// Draws the character just read in a block or a construct part: an escape's printable
// character, or the character itself.
void part_glyph(std::int32_t k) {
    if (k != class_escape) {
        commands.draw_char();
        return;
    }
    text_read_char();
    // Other kinds of escape are consumed here without a call to the character drawer.
    if (st().escape_kind == 4) commands.draw_char();
}

void cmd_block(std::int32_t type) {
    text_layout_state& s = st();
    // Kept on the level of the surrounding line; the closing tag measures from it to bring the pen
    // back down or up.
    double block_start[2] = {s.pen[0], s.pen[1]};
    if (!tag_end_ok()) return;
    // The metrics shrink before the shift is computed, so the raise of type 7 and the drop of type
    // 8 are both in terms of the reduced size.
    auto enter = [&]() {
        text_scale_metrics(BLOCK_FACTOR);
        if (type == 7)
            text_pen_raise((s.descent * BLOCK_FRACTION - s.top_gap + s.char_height) *
                           BLOCK_RAISE_FACTOR);
        else
            text_pen_raise(-s.descent);
    };
    enter();
    // The start on the shifted level. The block's width is the distance from here to the pen,
    // which leaves the shift itself out of it.
    double raised_start[2] = {s.pen[0], s.pen[1]};
    for (;;) {
        std::int32_t position = 0;
        const std::int32_t k = part_next(&position);
        // A block is ended by a second tag of its own type, so the end of the text or a stray ">"
        // is an error.
        if (k == class_end_of_text || k == class_tag_close) {
            s.text_error = 2;
            break;
        }
        if (k == class_end_of_line) {
            // The full size is restored before text_new_line, so the line advance is not taken
            // from the reduced metrics; enter then shrinks and shifts again. The start points are
            // reset because the width must count just the part on the new line.
            text_scale_metrics(1.0 / BLOCK_FACTOR);
            text_new_line();
            enter();
            block_start[0] = raised_start[0] = s.pen[0];
            block_start[1] = raised_start[1] = s.pen[1];
            continue;
        }
        watch(position, false);
        if (k == class_tag_open) {
            text_char_token_type();
            if (s.text_error != 0) break;
            // No other command may stand inside a block, so any other tag is error 2 and blocks of
            // types 7 and 8 cannot be nested.
            if (s.command_type != type) {
                s.text_error = 2;
                break;
            }
            if (!tag_end_ok()) break;
            // A straight distance rather than a difference in x, so it holds at any text angle.
            const double width = std::hypot(s.pen[0] - raised_start[0], s.pen[1] - raised_start[1]);
            // Advancing from block_start instead of from the pen is what undoes the raise or drop.
            // It happens before the metrics are scaled back, so char_spacing is taken as it stands
            // inside the block.
            text_pen_advance(block_start, s.char_spacing * BLOCK_SPACING_FRACTION + width, s.pen);
            text_scale_metrics(1.0 / BLOCK_FACTOR);
            // This path returns early, so the second watcher call is made here to pair with the
            // one before the tag.
            watch(position, true);
            return;
        } else {
            part_glyph(k);
        }
        watch(position, true);
    }
    // Reached through the error exits alone; the closing tag has already restored the metrics.
    // Without it the text after an error would be laid out at the reduced size.
    text_scale_metrics(1.0 / BLOCK_FACTOR);
}

// ---- Stacked constructs -------------------------------------------------------------------------

// Reads one part of a construct up to "!" (first part) or ">" (second part), drawing or measuring
// its characters; nested constructs (command 16) and metric tags run as usual. Answers the
// character class that ended it, or 0 after an error.
std::int32_t construct_part(std::int32_t construct_type, bool first_part) {
    text_layout_state& s = st();
    for (;;) {
        std::int32_t position = 0;
        const std::int32_t k = part_next(&position);
        // Unlike a raised or lowered block, a construct cannot continue on the next line.
        if (k == class_end_of_text || k == class_end_of_line) {
            s.text_error = 2;
            return 0;
        }
        // In the second part "!" no longer separates anything: it is reported to the watcher and
        // then passed over without being drawn.
        if (k == class_separator) {
            if (first_part) return k;
            watch(position, false);
            watch(position, true);
            continue;
        }
        // Also answered for a first part, where it means that the "!" is missing; cmd_construct
        // turns that into an error.
        if (k == class_tag_close) return k;
        watch(position, false);
        if (k == class_tag_open) {
            text_char_token_type();
            if (s.text_error != 0) return 0;
            const std::int32_t nested = s.command_type;
            // Command 16 accepts no tag other than these four constructs inside its parts, while
            // the other constructs also allow tags for font, height and the like.
            const bool construct = nested == 13 || nested == 14 || nested == 23 || nested == 16;
            if (construct_type == 16 && !construct) {
                s.text_error = 2;
                return 0;
            }
            // Blocks and the skip to the next line are refused in all constructs: a block can run
            // over a line end, and a skipped line would lose the closing ">".
            if (nested == 7 || nested == 8 || nested == 10) {
                s.text_error = 2;
                return 0;
            }
            // Goes back through the dispatcher, which may call cmd_construct again. It also
            // switches the character drawer for the nested command and puts it back.
            text_dispatch_by_type();
            if (s.text_error != 0) return 0;
        } else {
            part_glyph(k);
        }
        watch(position, true);
    }
}

// Commands 16 and 23 fall to the default and keep the full size, so scaling by their factor
// changes nothing.
double construct_factor(std::int32_t type) {
    switch (type) {
        case 13:
            return FRACTION_SIZE;
        case 14:
            return STACK_SIZE;
        default:
            return 1.0;
    }
}

// The widths of both parts (at the construct's size), measured without drawing; the scan
// position and the pen are restored.
void construct_measure(std::int32_t type, double* w1, double* w2) {
    // Runs the real reading code with drawing switched off, so the widths cannot drift from what
    // is drawn later. As each construct is read once here and once for drawing, the reads double
    // with each level: the text at depth 3 is read eight times.
    text_layout_state& s = st();
    const std::int32_t position = s.scan_position;
    const double pen[2] = {s.pen[0], s.pen[1]};
    // May already be true when this construct is nested in one being measured; restoring the old
    // value, not false, keeps the outer pass silent.
    const bool was_measuring = commands.measuring;
    commands.measuring = true;
    const double factor = construct_factor(type);
    text_scale_metrics(factor);
    const double start[2] = {s.pen[0], s.pen[1]};
    *w1 = *w2 = 0.0;
    // If the first part does not end at "!", both widths stay 0.
    if (construct_part(type, true) == class_separator) {
        *w1 = std::hypot(s.pen[0] - start[0], s.pen[1] - start[1]);
        // Both parts are measured from the same point, so w2 does not include w1.
        set_pen(start);
        construct_part(type, false);
        *w2 = std::hypot(s.pen[0] - start[0], s.pen[1] - start[1]);
    }
    text_scale_metrics(1.0 / factor);
    // Errors met while measuring are dropped, since the drawing pass reads the same characters and
    // reports them itself. Leaving the code set would make that pass stop early.
    s.text_error = 0;
    commands.measuring = was_measuring;
    s.scan_position = position;
    set_pen(pen);
}

void cmd_construct(std::int32_t type) {
    text_layout_state& s = st();
    const std::int32_t letter_position = s.scan_position - 1;
    double w1 = 0.0;
    double w2 = 0.0;
    // The widths of both parts are needed before anything is drawn, because the narrower part is
    // centred on the wider and the bar spans the wider one.
    construct_measure(type, &w1, &w2);
    const double start[2] = {s.pen[0], s.pen[1]};
    const double factor = construct_factor(type);
    const double wider = w1 > w2 ? w1 : w2;
    double lift = s.char_height;
    if (type == 16) {
        lift = s.char_height;
        // For wider line spacing part of the extra gap is added: with line_factor 2 and
        // line_spacing 6 the extra is (2 - 1) / 2 * 6 = 3, times STACK_LIFT_FRACTION. A factor of
        // 1 or less adds nothing.
        if (s.line_factor > 1.0)
            lift += (s.line_factor - 1.0) / s.line_factor * s.line_spacing * STACK_LIFT_FRACTION;
    } else if (type == 13) {
        lift = (s.char_height + s.descent) * FRACTION_RAISE;
    } else if (type == 14) {
        lift = s.char_height * factor;
    }
    // First part.
    text_pen_raise(lift);
    // Applies when the first part is the narrower: widths 20 and 30 shift it by 10 *
    // CONSTRUCT_CENTRING. Command 13 sets its parts side by side around a slash and needs no
    // centring.
    if (type != 13 && w1 < w2) along((w2 - w1) * CONSTRUCT_CENTRING);
    // Scaling comes after the raise, because lift was computed for the surrounding size; the
    // metrics are back at full size before the middle piece is drawn.
    text_scale_metrics(factor);
    std::int32_t ended = construct_part(type, true);
    text_scale_metrics(1.0 / factor);
    // The first part must stop at "!". An error code already set by a nested command is kept
    // rather than overwritten with 2.
    if (ended != class_separator) {
        if (s.text_error == 0) s.text_error = 2;
        return;
    }
    // The separator was just consumed, so its index is one before the scan position; the bar or
    // slash is reported to the watcher as belonging to that character.
    watch(s.scan_position - 1, false);
    // The bar, slash or gap between the parts.
    set_pen(start);
    // The slash stands where the first part ends, measured from the unraised start, so the raise
    // of the first part does not affect it.
    if (type == 13) {
        double slash_at[2];
        text_pen_advance(start, w1, slash_at);
        set_pen(slash_at);
        const std::int32_t count = 2;
        // Unpacks the words as up and to pack them: y lies seven bits up, hence the division by
        // 128.
        const double x0 = (SLASH[0] & STROKE_X_MASK), y0 = (SLASH[0] & STROKE_Y_MASK) / 128;
        const double x1 = (SLASH[1] & STROKE_X_MASK), y1 = (SLASH[1] & STROKE_Y_MASK) / 128;
        const double* m = s.glyph_matrix_slanted;
        // The matrix is applied row by row, m[0] and m[1] for x, m[2] and m[3] for y, and the pen
        // is added. This gives text_construct_bar the end points of the slash even when nothing is
        // drawn.
        commands.bar[0] = s.pen[0] + x0 * m[0] + y0 * m[1];
        commands.bar[1] = s.pen[1] + x0 * m[2] + y0 * m[3];
        commands.bar[2] = s.pen[0] + x1 * m[0] + y1 * m[1];
        commands.bar[3] = s.pen[1] + x1 * m[2] + y1 * m[3];
        if (!commands.measuring) text_strokes_draw(count, SLASH, s.glyph_matrix_slanted);
        // Moves past the slash and shifts the level for the second part; the opposite shift of the
        // same size is made after that part, at the same metrics.
        along(s.char_spacing * s.spacing_factor +
              s.char_height * s.width_factor * FRACTION_ADVANCE);
        across(-s.descent * FRACTION_ADVANCE);
    } else if (type != 16) {
        // Commands 14 and 23 draw a bar. Command 16 has none, so for it the pen just stays at the
        // start.
        text_pen_raise(s.char_height * CONSTRUCT_BAR_FRACTION + s.descent);
        commands.bar[0] = s.pen[0];
        commands.bar[1] = s.pen[1];
        // The bar is one spacing shorter than the wider part: a width of 20 with char_spacing 2
        // and spacing_factor 1 gives 18.
        text_pen_advance(s.pen, wider - s.char_spacing * s.spacing_factor, commands.bar + 2);
        if (!commands.measuring) text_segment_draw(commands.bar, commands.bar + 2);
        set_pen(start);
    }
    watch(s.scan_position - 1, true);
    // Second part.
    if (type != 13) {
        // Measured from the start, where the pen was put back, not from the first part. Command 16
        // goes as far down as the first part went up.
        text_pen_raise(
            type == 16 ? -lift : -(s.char_height * factor * CONSTRUCT_SECOND_FRACTION) + s.descent);
        // The mirror of the centring of the first part; at most one of the two shifts applies, and
        // neither does for equal widths.
        if (w2 < w1) along((w1 - w2) * CONSTRUCT_CENTRING);
    }
    text_scale_metrics(factor);
    ended = construct_part(type, false);
    text_scale_metrics(1.0 / factor);
    // The construct must end with ">". After an error the pen stays where reading stopped, but the
    // metrics are already restored.
    if (ended != class_tag_close) {
        if (s.text_error == 0) s.text_error = 2;
        return;
    }
    watch(s.scan_position - 1, false);
    // The slashed form ends where its second part ended and just takes back the level shift. The
    // stacked forms start again from the saved point, so the following text is on the original
    // line and clear of the wider part.
    if (type == 13) {
        along(std::fabs(s.char_spacing) * s.spacing_factor * FRACTION_ADVANCE);
        across(s.descent * FRACTION_ADVANCE);
    } else {
        text_pen_advance(start, wider + s.char_spacing, s.pen);
    }
    watch(s.scan_position - 1, true);
    (void)letter_position;
}

// ---- Symbols
// ------------------------------------------------------------------------------------------

// Draws the list with the unslanted glyph matrix at the height scaled by f, and restores it.
void scaled_symbol(const stroke_list& l, double f) {
    text_height_scale(f);
    strokes(l, st().glyph_matrix);
    // Must be given the same factor as the call above, or the height of the following text would
    // change.
    text_height_restore(f);
}

void cmd_symbol(std::int32_t type) {
    text_layout_state& s = st();
    if (!tag_end_ok()) return;
    const double pitch = s.line_pitch;
    // A pitch of 1 gives no shift here.
    along((pitch - 1.0) * s.char_height * SYMBOL_ALONG);
    if (char_inside_window() && graphics_live() == 1) {
        const double c = std::cos(s.text_angle);
        const double n = std::sin(s.text_angle);
        const double k = s.char_height * SYMBOL_ALONG;
        // The centre lies k along and k across from the pen, turned by the text angle: at angle 0
        // it is (x + k, y + k), at a quarter turn (x - k, y + k).
        const double circle[3] = {s.pen[0] + k * (c - n), s.pen[1] + k * (c + n),
                                  s.char_height * pitch * SYMBOL_RADIUS};
        const double angles[2] = {0.0, 2.0 * 3.14159265358979323846};
        record_pair_op(circle, angles);
    }
    // Taken after the first shift, so the final advance starts from there, while the steps that
    // place the strokes are undone.
    const double kept[2] = {s.pen[0], s.pen[1]};
    const double g = s.char_height * pitch * SYMBOL_BACK;
    along(-g);
    across(s.descent * pitch * SYMBOL_ACROSS - g);
    const stroke_list l = type == 9    ? list(SYMBOL_9)
                          : type == 12 ? list(SYMBOL_12)
                          : type == 15 ? list(SYMBOL_15)
                                       : list(SYMBOL_24);
    text_height_scale(pitch * SYMBOL_SIZE);
    strokes(l, s.glyph_matrix);
    // Near the reference pitch the height is set straight to the base height. Otherwise the
    // scaling is undone through its reciprocal, which a pitch of 0 does not allow and therefore
    // skips.
    if (std::fabs(pitch - RESTORE_REFERENCE) <= RESTORE_TOLERANCE) {
        s.char_height = s.base_height;
        text_height_scale_cell(1.0);
    } else if (pitch != 0.0) {
        text_height_scale_cell(1.0 / (pitch * SYMBOL_SIZE));
    }
    set_pen(kept);
    // Must follow the restoring of the height, as the advance is computed from char_height.
    along(s.char_height * pitch * SYMBOL_ADVANCE + s.char_spacing);
}

void cmd_circled_symbol() {
    text_layout_state& s = st();
    if (!tag_end_ok()) return;
    // Justification 5 uses a fixed pitch of 2 whatever the line pitch is.
    const double pitch = s.justification == 5 ? 2.0 : s.line_pitch;
    const double kept[2] = {s.pen[0], s.pen[1]};
    across(-((pitch - 1.0) * s.char_height * CIRCLED_DROP + s.descent));
    // The same distance is used along and across, so the pen moves diagonally to the centre of the
    // circle before it is recorded.
    const double d = s.char_height * pitch * CIRCLED_OFFSET;
    along(d);
    across(d);
    if (char_inside_window() && graphics_live() == 1) {
        const double circle[3] = {s.pen[0], s.pen[1], s.char_height * CIRCLED_RADIUS};
        const double angles[2] = {0.0, 2.0 * 3.14159265358979323846};
        record_pair_op(circle, angles);
    }
    text_height_scale(pitch);
    strokes(list(SYMBOL_11), s.glyph_matrix);
    text_height_restore(pitch);
    // Back to the pen from before the placing steps, so the advance does not include them.
    set_pen(kept);
    along(s.char_height * pitch + s.char_spacing);
}

void cmd_bracket() {
    text_layout_state& s = st();
    // The bracket character is read from the state before text_skip_to_tag_end reads on. Anything
    // other than "(" is taken as the right form.
    const bool left = s.current_char == '(';
    const double kept[2] = {s.pen[0], s.pen[1]};
    across(s.char_height * BRACKET_RAISE + s.descent);
    // Scaling precedes the visibility test and the shift of the right form, so both see the height
    // of the enlarged bracket.
    text_height_scale(BRACKET_SCALE);
    const double advance_factor =
        left ? 1.0 : BRACKET_SCALE * BRACKET_ADVANCE_FRACTION + BRACKET_ADVANCE_CONSTANT;
    if (char_inside_window()) {
        if (left) {
            text_strokes_draw(BRACKET_RIGHT, BRACKET, s.glyph_matrix);
        } else {
            along(s.char_height * BRACKET_SHIFT);
            // The table has 19 words, which leaves 7 for the right form. Its first word starts a
            // new stroke, so it can be drawn on its own.
            text_strokes_draw(static_cast<std::int32_t>(sizeof BRACKET / 2) - BRACKET_RIGHT,
                              BRACKET + BRACKET_RIGHT, s.glyph_matrix);
        }
    }
    text_height_restore(BRACKET_SCALE);
    set_pen(kept);
    // Uses the restored height: the enlargement enters through advance_factor alone, and just for
    // the right form.
    along(s.char_height * advance_factor);
    text_skip_to_tag_end();
}

void cmd_big_symbol() {
    text_layout_state& s = st();
    // Drawn before the tag end is checked, unlike the symbols that call tag_end_ok first.
    scaled_symbol(list(SYMBOL_25), BIG_SYMBOL_SCALE);
    along(s.char_height * BIG_SYMBOL_ADVANCE + s.char_spacing);
    text_skip_to_tag_end();
}

void cmd_letter_symbol() {
    text_layout_state& s = st();
    text_next_char_index();
    std::int32_t c = s.current_char;
    // Lower case is folded so that "b" and "B" name the same symbol.
    if (c >= 'a' && c <= 'g') c -= 'a' - 'A';
    if (c < 'A' || c > 'G') {
        s.text_error = 2;
        return;
    }
    const std::int32_t symbol = c - 'A';
    const double start[2] = {s.pen[0], s.pen[1]};
    // Symbol 1 draws the characters up to ">" first; the others skip them.
    for (;;) {
        text_next_char_index();
        if (s.char_class == class_tag_close) break;
        // The symbol tag may hold plain characters, but another tag or the end of the line before
        // ">" is an error.
        if (s.char_class == class_end_of_text || s.char_class == class_end_of_line ||
            s.char_class == class_tag_open) {
            s.text_error = 2;
            return;
        }
        if (symbol == 0 && s.char_class != class_filler) commands.draw_char();
    }
    const double f = LETTER_SYMBOL_SIZES[symbol];
    // Symbol "A" is drawn at full size at the pen reached after its characters; its size factor
    // still enters the advance below.
    if (symbol == 0) {
        strokes(LETTER_SYMBOLS[0], s.glyph_matrix);
    } else {
        // Reduced symbols are lifted by a share of the height they lost: height 8 at factor 0.5
        // gives 4 * SYMBOL_LIFT_FRACTION, and factor 1 gives no lift.
        text_pen_raise(s.char_height * (1.0 - f) * SYMBOL_LIFT_FRACTION);
        scaled_symbol(LETTER_SYMBOLS[symbol], f);
    }
    // Counted from the saved start, so neither the lift nor the width of characters drawn for
    // symbol "A" carries into the pen.
    text_pen_advance(start, f * s.char_height + s.char_spacing, s.pen);
}

void cmd_st_symbol() {
    text_layout_state& s = st();
    text_next_char_index();
    const std::int32_t c = s.current_char;
    // Case matters here, unlike for the letter symbols.
    if (c != 's' && c != 't') {
        s.text_error = 2;
        return;
    }
    text_next_char_index();
    // The letter must be followed directly by ">"; nothing is skipped.
    if (s.char_class != class_tag_close) {
        s.text_error = 2;
        return;
    }
    strokes(c == 's' ? list(SYMBOL_S) : list(SYMBOL_T), s.glyph_matrix);
    along(s.char_spacing + s.char_height);
}

// The named symbol's extra height over the line in measuring mode, else draws it.
double named_symbol(bool measure) {
    text_layout_state& s = st();
    char name[8];
    if (text_read_symbol_name(name) == 0) {
        // While measuring, a bad name just counts as no extra height; the drawing pass sets the
        // error.
        if (!measure) s.text_error = 2;
        return 0.0;
    }
    symbol_record symbol = {};
    std::int32_t status = 0;
    symbol_lookup(8, name, &symbol, &status);
    if (status == 1) {
        if (!measure) s.text_error = 2;
        return 0.0;
    }
    double size_x = symbol.sizes[0];
    double size_y = symbol.sizes[1];
    // Outside stream playback, a positive first pair replaces the sizes of the record. Failing
    // that, a positive second pair multiplies them: sizes 2 and 3 with factors 2 and 0.5 become 4
    // and 1.5. Both values of a pair must be positive for it to count.
    if (is_stream_playback() == 0) {
        const double* v = s.block_symbol_values;
        if (v[0] > 0.0 && v[1] > 0.0) {
            size_x = v[0];
            size_y = v[1];
        } else if (v[3] > 0.0 && v[4] > 0.0) {
            size_x *= v[3];
            size_y *= v[4];
        }
    }
    const double unit = NAMED_SYMBOL_UNIT;
    const double height = symbol.box[4] * unit * size_y;
    if (measure) {
        // Height that fits within the allowance of the line costs nothing, so the answer is never
        // negative.
        const double excess = height - s.char_height * NAMED_SYMBOL_EXCESS;
        return excess > 0.0 ? excess : 0.0;
    }
    double lower = symbol.box[3] - symbol.box[2];
    if (lower < 0.0) lower = 0.0;
    // How far the symbol reaches below what the line already provides. It is negative for symbols
    // that fit, and these then leave extra_line_advance unchanged below.
    const double depth = lower * unit * size_y - s.char_height * NAMED_SYMBOL_DEPTH - s.descent;
    text_item_width_init();
    double at[2];
    text_pen_advance(s.pen, symbol.box[0] * unit * size_x, at);
    text_pen_advance_across(at, s.char_height * NAMED_SYMBOL_RAISE + s.descent, at);
    const double x_size = symbol.box[1] * unit * size_x;
    symbol_place_draw(&symbol.data, at, &x_size, &size_y, &s.text_angle);
    // Advances by the scaled width alone, without character spacing.
    along(symbol.box[1] * unit * size_x);
    // Keeps the largest depth, so several symbols on one line do not add up.
    if (depth > s.extra_line_advance) s.extra_line_advance = depth;
    return 0.0;
}

// ---- Frames
// ---------------------------------------------------------------------------------------------

void frame_line_up(double points[4]) {
    const text_layout_state& s = st();
    // Both ends get the same lift, so the line keeps its length and direction.
    const double lift = (s.line_pitch - 1.0) * s.char_height * FRAME_ACROSS + s.descent;
    text_pen_advance_across(points, lift, points);
    text_pen_advance_across(points + 2, lift, points + 2);
}

void frame_draw(const double points[4]) {
    // Leaves before the pen is changed, so a measuring pass does not touch the drawing attributes.
    if (commands.measuring) return;
    text_frame_pen_set();
    text_segment_draw(points, points + 2);
    text_item_pen_restore();
}

void cmd_divider() {
    text_layout_state& s = st();
    if (!tag_end_ok()) return;
    // The first divider opens the frame and notes its corner. Later ones find it open and just add
    // a column line, after a gap on the left that the first does not get.
    if (s.frame_open == 0) {
        s.frame_start[0] = s.frame_corner[0] = s.pen[0];
        s.frame_start[1] = s.frame_corner[1] = s.pen[1];
        s.frame_longest = s.frame_depth = 0.0;
        s.frame_open = 1;
        // Looks ahead for a shape command directly after this divider so that its number is known
        // before the first row is laid out. The scan position and error code are reset afterwards,
        // so the command is still read and run in its turn.
        if (s.frame_mode == 1 && std::strncmp(s.line_buffer + s.scan_position, FRAME_SHAPE_PREFIX,
                                              std::strlen(FRAME_SHAPE_PREFIX)) == 0) {
            const std::int32_t kept = s.scan_position;
            s.scan_position += static_cast<std::int32_t>(std::strlen(FRAME_SHAPE_PREFIX));
            std::int32_t n = 0;
            std::int32_t digits = 0;
            text_read_int_arg(&n, &digits);
            if (s.text_error == 0 && n >= 1 && n <= 15) {
                s.frame_shape = n;
                s.frame_state = 2;
            } else {
                // A number that is unreadable or outside 1 to 15 is treated as no announced shape.
                s.frame_state = -1;
            }
            s.text_error = 0;
            s.scan_position = kept;
        }
    } else {
        along(s.char_width * FRAME_ALONG);
    }
    double points[4];
    text_pen_advance_across(s.pen, (s.line_pitch - 1.0) * s.char_height * FRAME_ACROSS + s.descent,
                            points);
    // The line is as long as one row of the frame is high, character height times pitch.
    text_pen_advance_across(points, s.char_height * s.line_pitch, points + 2);
    frame_draw(points);
    along(s.char_width * FRAME_ALONG);
}

// The circles that shapes 3 to 6, 10 and 11 add to their strokes, about the middle of the
// shape's cell (the height is already scaled for the shape): shape 3 a small one, 4 and 10 one of
// the frame radius, 5 and 6 a half circle opening from the text angle, with the pen moved across
// first, 11 two rings.
void frame_shape_circles(std::int32_t n) {
    text_layout_state& s = st();
    const bool ring = n == 3 || n == 4 || n == 10 || n == 11;
    const bool arc = n == 5 || n == 6;
    // Returning here for the other shapes, while measuring or without live graphics leaves the pen
    // untouched.
    if ((!ring && !arc) || commands.measuring || graphics_live() != 1) return;
    const double kept[2] = {s.pen[0], s.pen[1]};
    const double half = s.char_height * 0.5;
    along(half);
    across(half);
    const double full_turn = 2.0 * 3.14159265358979323846;
    if (arc) {
        across(-s.char_height * FRAME_ARC_ACROSS);
        const double circle[3] = {s.pen[0], s.pen[1], s.char_height * FRAME_CIRCLE_RADIUS};
        // The sweep starts from the text angle, so the half circle turns with the text.
        const double angles[2] = {s.text_angle, s.text_angle + FRAME_ARC_SWEEP};
        record_pair_op(circle, angles);
    } else {
        const double radius = n == 3 ? FRAME_SMALL_CIRCLE_RADIUS : FRAME_CIRCLE_RADIUS;
        const double circle[3] = {s.pen[0], s.pen[1], s.char_height * radius};
        const double angles[2] = {0.0, full_turn};
        record_pair_op(circle, angles);
        if (n == 11) {
            const double inner[3] = {s.pen[0], s.pen[1], s.char_height * FRAME_INNER_CIRCLE_RADIUS};
            record_pair_op(inner, angles);
        }
    }
    set_pen(kept);
}

// Rounds the corner of shapes 13 and 15: the corner and the points on its legs are the shape's
// stroke words; shape 15 rounds a second corner further along.
void frame_shape_corners(std::int32_t n) {
    text_layout_state& s = st();
    if (commands.measuring) return;
    const double tolerance =
        s.arc_tolerance > MIN_ARC_TOLERANCE ? s.arc_tolerance : MIN_ARC_TOLERANCE;
    const double kept[2] = {s.pen[0], s.pen[1]};
    const std::int16_t* corner = FRAME_SHAPES[n - 1].words + FRAME_CORNER_WORD;
    // Shape 13 passes once, shape 15 twice. The points are worked out inside the loop because the
    // pen has moved for the second corner.
    for (std::int32_t set = 0; set < (n == 15 ? 2 : 1); ++set) {
        if (set == 1) along(s.char_height * FRAME_SHAPE_FRACTION);
        double a[2], b[2], c[2];
        text_stroke_point(corner[0], s.glyph_matrix, a);
        text_stroke_point(corner[1], s.glyph_matrix, b);
        text_stroke_point(corner[2], s.glyph_matrix, c);
        text_corner_arc(a, b, c, tolerance);
    }
    set_pen(kept);
}

void frame_shape(std::int32_t n) {
    text_layout_state& s = st();
    const double kept[2] = {s.pen[0], s.pen[1]};
    // With frame mode on and a state of 0 or more, the first shape after the phase was reset is
    // not drawn; the pen is merely shifted to make room for it.
    if (s.frame_mode == 1 && s.frame_phase != 1 && s.frame_state >= 0) {
        across((s.line_pitch - 1.0) * s.char_height * FRAME_SHAPE_FRACTION - s.descent);
        if (n == 15) along(s.char_height * s.line_pitch * FRAME_SHAPE_FRACTION);
    } else {
        // The state tells how far to shift: -1 gives 0 and -2 gives one step of row height times
        // FRAME_SHAPE_FRACTION, which centres an announced shape relative to the rows around it.
        if (s.frame_mode == 1 && s.frame_phase != 1 && s.frame_state < 0)
            across((-s.frame_state - 1) * s.char_height * s.line_pitch * FRAME_SHAPE_FRACTION);
        // The circles, strokes and corners below all rely on this scaled height; it is undone
        // before the advance, which multiplies by the pitch itself.
        text_height_scale(s.line_pitch);
        if (!commands.measuring) text_frame_pen_set();
        frame_shape_circles(n);
        strokes(FRAME_SHAPES[n - 1], s.glyph_matrix);
        if ((n == 13 || n == 15) && s.corner_mode == 1) frame_shape_corners(n);
        if (!commands.measuring) text_item_pen_restore();
        text_height_restore(s.line_pitch);
        set_pen(kept);
    }
    along(s.char_height * s.line_pitch + s.char_spacing);
    // Later shapes take the drawing branch without a shift until code 80 resets the phase after an
    // announced shape.
    s.frame_phase = 1;
}

void frame_rule_update() {
    text_layout_state& s = st();
    // Runs first because it moves the pen past the right-hand gap, which the length below must
    // include.
    text_frame_line_rule();
    const double length = std::hypot(s.pen[0] - s.frame_start[0], s.pen[1] - s.frame_start[1]);
    if (length > s.frame_longest) s.frame_longest = length;
    // Accumulates over the rows: three rows of height 4 at pitch 2 give 24.
    s.frame_depth += s.char_height * s.line_pitch;
}

void cmd_frame() {
    text_layout_state& s = st();
    std::int32_t n = 0;
    std::int32_t digits = 0;
    text_read_int_arg(&n, &digits);
    if (s.text_error != 0) return;
    // Codes 60 and 70 switch frame mode on and off and draw nothing.
    if (n == 60 || n == 70) {
        s.frame_mode = n == 60 ? 1 : 0;
        return;
    }
    if (n >= 1 && n <= 15) {
        frame_shape(n);
        return;
    }
    // Ends a row: its rule is drawn, and frame_start moves down one row for the next one.
    // frame_corner stays behind as the anchor for the closing step.
    if (n == 80) {
        frame_rule_update();
        text_pen_advance_across(s.frame_start, -s.char_height * s.line_pitch, s.frame_start);
        set_pen(s.frame_start);
        // A shape announced at the opening divider is held over the first row: state 2 turns into
        // -2, so the next frame_shape draws it with one step of shift. A further code 80 finds -2
        // and sets -1, which means no shift.
        if (s.frame_mode == 1 && s.frame_state == 2) {
            s.frame_state = -2;
            s.frame_phase = -1;
        } else {
            s.frame_state = -1;
        }
        return;
    }
    if (n == 90) {
        if (s.line_pitch != NO_FRAME_PITCH) {
            frame_rule_update();
            // Makes the following line clear the whole frame, unless a larger advance is already
            // asked for.
            if (s.frame_depth > s.min_line_advance) s.min_line_advance = s.frame_depth;
            double points[4] = {s.frame_start[0], s.frame_start[1], s.pen[0], s.pen[1]};
            frame_line_up(points);
            frame_draw(points);
            // Text continues beside the top row, past the longest row: rows of 30 and 42 advance
            // it by 42 plus the spacing.
            text_pen_advance(s.frame_corner, s.char_spacing + s.frame_longest, s.pen);
        }
        // Done also when the pitch suppresses the frame, so that the next divider opens a new one
        // with no minimum length left over.
        s.frame_open = 0;
        s.frame_min_length = 0.0;
        return;
    }
    s.text_error = 2;
}

// ---- Dispatch
// -------------------------------------------------------------------------------------------

// Runs the handler of the command; answers the device sync it asks for, -1 for none.
std::int32_t run_handler(std::int32_t type, bool builtin) {
    // Types without a case end up at rule 1 below, and so do 28 and 29 for built-in characters.
    // Commands 25 and 26 are skipped for built-in characters without consuming their tag here.
    switch (type) {
        case 2:
            cmd_move();
            return sync_position;
        case 3:
            cmd_height();
            return sync_height;
        case 4:
            cmd_width();
            return -1;
        case 5:
            cmd_font();
            return sync_full;
        case 6:
            cmd_base_multiple(st().base_spacing, &st().char_spacing);
            return sync_spacing;
        case 7:
        case 8:
            cmd_block(type);
            return sync_height;
        case 9:
        case 12:
        case 15:
        case 24:
            cmd_symbol(type);
            return sync_position;
        case 10:
            cmd_skip_line();
            return sync_position;
        case 11:
            cmd_circled_symbol();
            return sync_position;
        case 13:
        case 14:
        case 16:
        case 23:
            cmd_construct(type);
            // Command 16 keeps the full size, so the position is enough; the others have changed
            // the height on the way.
            return type == 16 ? sync_position : sync_height;
        case 17:
            cmd_rule(2);
            return -1;
        case 18:
            cmd_base_multiple(st().base_line_spacing, &st().line_spacing);
            return -1;
        case 19:
            cmd_frame();
            return sync_position;
        case 20:
            cmd_divider();
            return sync_position;
        case 21:
            cmd_bracket();
            return sync_position;
        case 22:
            cmd_slant();
            return sync_slant;
        case 25:
            if (!builtin) cmd_big_symbol();
            return sync_position;
        case 26:
            if (!builtin) cmd_letter_symbol();
            return sync_position;
        case 27:
            named_symbol(false);
            return -1;
        case 28:
            if (builtin) break;
            cmd_colour();
            return -1;
        case 29:
            if (builtin) break;
            cmd_st_symbol();
            return sync_position;
        default:
            break;
    }
    cmd_rule(1);
    return -1;
}

}  // namespace

// Passing null stops the reports. The user pointer is kept as given and handed back with each
// call, so it must stay valid while the watcher is set.
void text_commands::construct_watcher_set(construct_watcher watcher, void* user) {
    commands.watcher = watcher;
    commands.watcher_user = user;
}

void text_dispatch_by_type() {
    text_layout_state& s = st();
    // Saved in a local, so nested dispatches from construct_part each restore the drawer of the
    // level above.
    void (*kept)() = commands.draw_char;
    commands.draw_char = text_process_glyph;
    if (s.command_type == 5) text_device_flush();
    const std::int32_t sync = run_handler(s.command_type, false);
    commands.draw_char = kept;
    // Set after every command, so a character that follows a tag does not use the class left by
    // the character before it.
    s.kern_class = 1;
    // Inside a measuring pass and when picking by characters the device is left alone.
    if (sync >= 0 && s.pick_by_chars == 0 && !commands.measuring) text_device_sync(sync);
}

// Runs the same handlers with the built-in character drawer, and leaves out the device flush, the
// sync and the change of kern_class.
void text_dispatch_builtin() {
    text_layout_state& s = st();
    void (*kept)() = commands.draw_char;
    commands.draw_char = text_builtin_char;
    if (s.command_type == 2) {
        cmd_move();
    } else {
        run_handler(s.command_type, true);
    }
    commands.draw_char = kept;
}

void text_line_max_symbol(double* height) {
    text_layout_state& s = st();
    // The scan is a look ahead: position and error code are put back at the end, so the layout
    // pass reads the same line from the start.
    const std::int32_t kept = s.scan_position;
    const std::int32_t error = s.text_error;
    *height = 0.0;
    for (;;) {
        text_next_char_index();
        if (s.char_class == class_end_of_text || s.char_class == class_end_of_line) break;
        if (s.char_class == class_escape) {
            // Consumes the whole escape, so an escaped character is not mistaken for the start of
            // a tag.
            text_read_char();
            continue;
        }
        if (s.char_class != class_tag_open) continue;
        text_char_token_type();
        if (s.command_type == 27) {
            const double excess = named_symbol(true);
            if (excess > *height) *height = excess;
        }
        // A faulty tag does not stop the search; the layout pass meets it again and reports it.
        s.text_error = 0;
    }
    s.scan_position = kept;
    s.text_error = error;
}

void text_frame_line_rule() {
    text_layout_state& s = st();
    along(s.char_width * FRAME_ALONG);
    const double lift = s.char_height * std::fabs((s.line_pitch - 1.0) * FRAME_RULE_FRACTION +
                                                  FRAME_RULE_CONSTANT) +
                        s.descent;
    double start_advance = 0.0;
    // In frame mode with a state other than 1, -1, 2 and -2, the rule starts further right,
    // leaving out the column of the shape. Shape 15 needs extra room there.
    if (s.frame_mode == 1 && s.frame_state != 1 && s.frame_state != -1 && s.frame_state != 2 &&
        s.frame_state != -2) {
        start_advance = s.char_spacing + s.char_width + s.char_height * s.line_pitch;
        if (s.frame_shape == 15)
            start_advance += s.char_height * s.line_pitch * FRAME_SHAPE_FRACTION;
    }
    double points[4];
    text_pen_advance(s.line_origin, start_advance, points);
    double length = std::hypot(s.pen[0] - s.line_origin[0], s.pen[1] - s.line_origin[1]);
    // Rules of one frame never get shorter: rows measuring 30, 20 and 42 get rules of 30, 30 and
    // 42. Code 90 resets the minimum to 0.
    if (length < s.frame_min_length) length = s.frame_min_length;
    text_pen_advance(s.line_origin, length, points + 2);
    text_pen_advance_across(points, lift, points);
    text_pen_advance_across(points + 2, lift, points + 2);
    // Even when the pitch suppresses the drawing, the length below is still recorded and the pen
    // has moved.
    if (s.line_pitch != NO_FRAME_PITCH) frame_draw(points);
    s.frame_min_length = length;
}

// The picking side's polygon output takes a rounded corner as the closed polygon of its three
// points, outside any device polyline.
static void corner_polygon(const double a[2], const double b[2], const double c[2]) {
    text_layout_state& s = st();
    // device_reset_due equal to 0 stands for an open polyline. The flag is switched together with
    // polyline_end and polyline_begin so that it matches the device in between.
    const bool polyline_open = s.device_reset_due == 0;
    if (polyline_open) {
        polyline_end();
        s.device_reset_due = 1;
    }
    std::int32_t code = POLYGON_HOOK_BEFORE;
    polygon_hook_call_ref(&code);
    const std::int32_t n = 3;
    // Three points as x, y, z with z set to 0, in the order leg, corner, leg.
    const double points[9] = {a[0], a[1], 0.0, b[0], b[1], 0.0, c[0], c[1], 0.0};
    double out[3];
    std::int32_t visible = 0;
    pick_test_polygon(&n, points, out, &visible);
    code = POLYGON_HOOK_AFTER;
    polygon_hook_call_ref(&code);
    if (polyline_open) {
        polyline_begin();
        s.device_reset_due = 0;
    }
}

void text_corner_arc(const double a[2], const double b[2], const double c[2], double tolerance) {
    // The floor matters because the tolerance is also the divisor in the step count below.
    if (tolerance < MIN_CORNER_TOLERANCE) tolerance = MIN_CORNER_TOLERANCE;
    const double la = std::hypot(a[0] - b[0], a[1] - b[1]);
    const double lc = std::hypot(c[0] - b[0], c[1] - b[1]);
    // If either leg is no longer than the tolerance, nothing is drawn for the corner.
    if (la <= tolerance || lc <= tolerance) return;
    if (device_is_open() == 0 && polygon_output_on() != 0 && polygon_output_level() >= 1) {
        corner_polygon(a, b, c);
        return;
    }
    // Each step joins the point at t on the leg from b towards a with the point at t on the leg
    // from b towards c; the chords of these joins trace the rounded corner (a parabola tangent
    // to both legs), the half next to a first, then the half next to c.
    std::int32_t steps = static_cast<std::int32_t>(std::sqrt((la + lc) / tolerance));
    if (steps < 2) steps = 2;
    if (steps > 64) steps = 64;
    double previous[2] = {a[0], a[1]};
    for (std::int32_t k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        const double u = 1.0 - t;
        // A quadratic curve from a to c with b as its control point, so it touches b's legs at a
        // and c and passes b at a distance. For a (0, 48), b (0, 0), c (48, 0) the middle, t =
        // 0.5, is (12, 12).
        const double q[2] = {u * u * a[0] + 2.0 * t * u * b[0] + t * t * c[0],
                             u * u * a[1] + 2.0 * t * u * b[1] + t * t * c[1]};
        text_segment_draw(previous, q);
        previous[0] = q[0];
        previous[1] = q[1];
    }
}

// Copies the end points out as x, y, x, y. They describe the last bar or slash laid out, so the
// caller must ask before another construct replaces them.
void text_construct_bar(double points[4]) {
    for (int k = 0; k < 4; ++k) points[k] = commands.bar[k];
}
