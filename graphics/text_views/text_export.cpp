// Text for the drawing exporter: a text line laid out exactly as it is drawn (nothing is drawn,
// no device is open) and handed over one piece at a time: its segments (position, height,
// length, angles and characters), its rules and construct bars, and its frame lines. Each call
// sets the item up again and walks the line from its start, so calls are independent.
#include <cmath>
#include <cstring>

#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_commands_inner.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_export_inner.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_markup_inner.h"
#include "graphics/text_views/text_views.h"

using namespace text_const;

namespace {

// Where the walk of a construct stood at each position of the line.
struct WatchedPosition {
    // False where the walk reported no position; the other fields are then zero and must not be
    // taken for a pen position.
    bool seen;
    double before[2];  // pen before the character or tag
    double after[2];   // pen after it
    double height;     // char_height before it (the part's scaled height)
    double spacing;    // char_spacing before it
};
// Indexed by line position, so that the pieces found in the markup can be matched with the pen
// positions of the layout.
struct ConstructWatch {
    WatchedPosition at[TEXT_LINE_CAPACITY];
};

void watch_position(std::int32_t position, bool after, void* user) {
    auto* watch = static_cast<ConstructWatch*>(user);
    // Positions outside the line buffer are dropped, because the array has one entry per buffer
    // position.
    if (position < 0 || position >= TEXT_LINE_CAPACITY) return;
    const text_layout_state& s = text_state();
    WatchedPosition& w = watch->at[position];
    // The second call adds the pen alone. Height and spacing stay as they were before the
    // character, which is what the segment is measured with.
    if (after) {
        w.after[0] = s.pen[0];
        w.after[1] = s.pen[1];
        return;
    }
    w.seen = true;
    w.before[0] = s.pen[0];
    w.before[1] = s.pen[1];
    w.height = s.char_height;
    w.spacing = s.char_spacing;
}

double distance(const double a[2], const double b[2]) {
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// One segment's results, filled by the walk and copied to the caller's outputs.
struct Segment {
    // 0 for a plain run, 1 for command 7, 2 for command 8, and 3 for other tags, escapes and
    // construct markers.
    std::int32_t kind;
    std::int32_t first;  // line positions of its characters
    std::int32_t last;
    const char* fixed_text;  // a marker's text instead of the line's characters
    double start[2];
    double end[2];
    // 0.5 for commands 7 and 8, the line pitch for symbols and brackets, otherwise 1. It
    // multiplies the height and the spacing correction in segment_out.
    double factor;   // f
    double height;   // char_height the segment is measured with
    double spacing;  // char_spacing likewise
    bool bracket;    // the length is scaled by f
    // Set for construct markers, which have a position but no size or angle of their own.
    bool zero_attributes;
};

// Turns a finished segment into the caller's outputs. The attributes are, in order: scaled height,
// length along the text, height and spacing relative to their base values, slant angle and text
// angle. The layout state must still be that of the same line, since characters, direction and
// base values are read from it.
void segment_out(const Segment& seg, std::int32_t* kind, std::int32_t* length, char* text,
                 double start[2], double attributes[6]) {
    const text_layout_state& s = text_state();
    *kind = seg.kind;
    std::int32_t count = 0;
    // The exporter's text buffer holds 132 characters: a longer segment is cut there.
    if (seg.fixed_text != nullptr) {
        count = static_cast<std::int32_t>(std::strlen(seg.fixed_text));
        std::memcpy(text, seg.fixed_text, static_cast<std::size_t>(count));
    } else {
        // The count stops one short of the buffer size, which leaves room for the terminating
        // zero.
        for (std::int32_t p = seg.first;
             p <= seg.last && p < TEXT_LINE_CAPACITY && count < TEXT_SEGMENT_TEXT - 1; ++p)
            text[count++] = s.line_buffer[p];
    }
    text[count] = '\0';
    *length = count;
    start[0] = seg.start[0];
    start[1] = seg.start[1];
    if (seg.zero_attributes) {
        for (int k = 0; k < 6; ++k) attributes[k] = 0.0;
        return;
    }
    // Each whole step of the height over the base raises the start.
    if (s.base_height > 0.0) {
        // With base height 2, a segment of height 4 has two whole steps and its start rises by 2 x
        // 0.5 x 1 = 1. At the base height the shift is 0, and below it there is no whole step, so
        // the start moves down by half the base height.
        const double steps = std::trunc(seg.height / s.base_height);
        start[1] += s.base_height * STEP_FRACTION * (steps - 1.0);
    }
    // Projects the pen's movement onto the text direction, so that a shift across the line does
    // not count as length.
    double run = (seg.end[0] - seg.start[0]) * s.dir_cos + (seg.end[1] - seg.start[1]) * s.dir_sin;
    if (seg.bracket) run *= seg.factor;
    // The pen stands one character spacing past the last character. A run of 5 with factor 1 and
    // spacing 0.25 is therefore 4.75 long; a single character keeps its full advance.
    if (count >= 2) run -= seg.factor * seg.spacing;
    attributes[0] = seg.factor * seg.height;
    attributes[1] = run > 0.0 ? run : 0.0;
    // A zero base cannot be divided by, so the plain height is given in that case; the spacing
    // below is treated alike.
    attributes[2] = s.base_height != 0.0 ? seg.height / s.base_height : seg.height;
    attributes[3] = s.base_spacing != 0.0 ? seg.spacing / s.base_spacing : seg.spacing;
    attributes[4] = s.slant_angle;
    attributes[5] = s.text_angle;
}

// Opens a segment at the current pen. It has to be called before the character or tag is
// processed, as processing moves the pen away from the start.
Segment segment_here(std::int32_t kind, std::int32_t first) {
    const text_layout_state& s = text_state();
    Segment seg = {};
    seg.kind = kind;
    seg.first = first;
    seg.factor = 1.0;
    seg.start[0] = s.pen[0];
    seg.start[1] = s.pen[1];
    seg.height = s.char_height;
    seg.spacing = s.char_spacing;
    return seg;
}

void segment_finish(Segment* seg) {
    const text_layout_state& s = text_state();
    // The scan position already stands behind the last character read, hence the step back by one.
    seg->last = s.scan_position - 1;
    seg->end[0] = s.pen[0];
    seg->end[1] = s.pen[1];
    // Height and spacing are taken again after the text was processed, so a tag that changes them
    // is reported with its new values. Kind, factor and start are left as they were set.
    seg->height = s.char_height;
    seg->spacing = s.char_spacing;
}

// Gives the row of MARKERS for a stacked command; 23 takes the default branch.
std::int32_t construct_index(std::int32_t type) {
    switch (type) {
        case 13:
            return 0;
        case 14:
            return 1;
        case 16:
            return 2;
        default:
            return 3;
    }
}

std::int32_t construct_type_of(char letter) {
    return text_command_of(letter);
}

// Lays out a stacked construct whose command letter was read last; when the wanted segment (from
// 1, counted on from *passed) lies inside it, fills *wanted and answers 1. Answers 0 when it lies
// further on (with *passed moved past the construct's segments) and -2 for malformed markup.
std::int32_t construct_segments(std::int32_t segment, std::int32_t* passed, Segment* wanted) {
    text_layout_state& s = text_state();
    // The command letter has just been read, so the scan position is one past it.
    const std::int32_t letter = s.scan_position - 1;
    text_markup::construct_piece pieces[text_markup::CONSTRUCT_PIECES_MAX];
    std::int32_t end = 0;
    // This call splits the markup into pieces without giving pen positions; the dispatch below
    // supplies those through the watcher. Both work on the same line positions, which is what ties
    // them together.
    const std::int32_t count = text_markup::construct_walk(s.line_buffer, letter, pieces, &end);
    // One static record serves each call, so it must be emptied first: otherwise positions seen in
    // an earlier construct would still be marked as seen. It also means that calls must not
    // overlap.
    static ConstructWatch watch;
    watch = {};
    const double before[2] = {s.pen[0], s.pen[1]};
    text_commands::construct_watcher_set(watch_position, &watch);
    text_dispatch_by_type();
    // Removed before the error check, so that a failed construct does not leave the watcher set
    // for later layout.
    text_commands::construct_watcher_set(nullptr, nullptr);
    if (s.text_error != 0) return -2;
    // With 2 segments passed and a construct of 7 pieces, segment 5 is pieces[2], while segment 12
    // lies further on and leaves 9 passed. A construct with more pieces than the array holds is
    // counted but not looked into.
    if (segment > *passed + count || count > text_markup::CONSTRUCT_PIECES_MAX) {
        *passed += count;
        return 0;
    }
    const text_markup::construct_piece& piece = pieces[segment - *passed - 1];
    *passed = segment;
    Segment seg = {};
    seg.kind = 3;
    seg.factor = 1.0;
    seg.first = piece.first;
    seg.last = piece.last;
    // Runs, tags and escapes are looked up by their first character, markers by their last.
    const WatchedPosition& w = watch.at[piece.kind == text_markup::piece_kind::run ||
                                                piece.kind == text_markup::piece_kind::tag ||
                                                piece.kind == text_markup::piece_kind::escape
                                            ? piece.first
                                            : piece.last];
    using text_markup::piece_kind;
    switch (piece.kind) {
        case piece_kind::opening:
        case piece_kind::separator:
        case piece_kind::closing: {
            const std::int32_t type = construct_type_of(static_cast<char>(piece.construct));
            // The piece kind serves directly as the column of MARKERS, so opening, separator and
            // closing must keep the values 0, 1 and 2.
            seg.fixed_text = MARKERS[construct_index(type)][static_cast<int>(piece.kind)];
            seg.zero_attributes = true;
            // The outer opening tag starts one position before the command letter. Its place is
            // the pen saved before the dispatch, not one reported by the watcher.
            const bool outer_opening =
                piece.kind == piece_kind::opening && piece.first == letter - 1;
            const bool outer_closing = piece.kind == piece_kind::closing && piece.last == end;
            const double* at = outer_opening                                        ? before
                               : outer_closing || piece.kind == piece_kind::closing ? w.after
                                                                                    : w.before;
            // The whole construct ends where the dispatch left the pen, which replaces the
            // position watched at the closing tag.
            if (outer_closing) at = s.pen;
            seg.start[0] = at[0];
            seg.start[1] = at[1];
            break;
        }
        case piece_kind::run:
        case piece_kind::tag:
        case piece_kind::escape: {
            seg.kind = piece.kind == piece_kind::run ? 0 : 3;
            seg.start[0] = w.before[0];
            seg.start[1] = w.before[1];
            // When the walk did not report the piece's last position, the end falls back to the
            // pen after its first one.
            const WatchedPosition& last = watch.at[piece.last];
            seg.end[0] = last.seen ? last.after[0] : w.after[0];
            seg.end[1] = last.seen ? last.after[1] : w.after[1];
            // Height and spacing come from the watcher, because the state now holds the values
            // after the whole construct and not those of the part.
            seg.height = w.height;
            seg.spacing = w.spacing;
            break;
        }
    }
    *wanted = seg;
    return 1;
}

// Adjusts a command segment's start before its command runs.
void command_segment_start(std::int32_t type, Segment* seg) {
    text_layout_state& s = text_state();
    double p[2] = {s.pen[0], s.pen[1]};
    switch (type) {
        case 7: {
            seg->kind = 1;
            seg->factor = 0.5;
            // The raise is worked out with halved metrics. Scaling by 2.0 afterwards undoes this,
            // so that the command itself finds the metrics unchanged.
            text_scale_metrics(0.5);
            // With a halved height of 1, a top gap of 0.4 and no descent, the start rises by (1 -
            // 0.4) x 0.5 = 0.3.
            const double raise =
                (s.descent * BLOCK_FRACTION - s.top_gap + s.char_height) * EXPORT_RAISED_FRACTION -
                s.descent;
            text_scale_metrics(2.0);
            text_pen_advance_across(p, raise, p);
            break;
        }
        case 8:
            seg->kind = 2;
            seg->factor = 0.5;
            // This comes to one full descent downwards; with a descent of 0 the start stays on the
            // line.
            text_pen_advance_across(p, -2.0 * s.descent * 0.5, p);
            break;
        case 9:
        case 11:
        case 12:
        case 15:
        case 19:
        case 24:
            seg->factor = s.line_pitch;
            // The shift grows with the pitch: height 2 and pitch 2 give 0.2 across the line, pitch
            // 1 gives none.
            text_pen_advance_across(p, (s.line_pitch - 1.0) * s.char_height * EXPORT_SYMBOL_ACROSS,
                                    p);
            break;
        case 21:
            seg->factor = s.line_pitch;
            // Makes segment_out scale the length by the pitch as well as the height.
            seg->bracket = true;
            // The raise is negative: with height 2 and descent 0 the start drops by 1.5 before it
            // is moved along the line.
            text_pen_advance_across(p, s.char_height * EXPORT_BRACKET_RAISE + s.descent, p);
            text_pen_advance(p, (s.line_pitch - 1.0) * s.char_width * EXPORT_BRACKET_ALONG, p);
            break;
        default:
            break;
    }
    // Commands without a case of their own keep the pen as their start.
    seg->start[0] = p[0];
    seg->start[1] = p[1];
}

// The common set-up of the three entry points; answers 4 when the font is not available.
std::int32_t export_setup(const text_item_record* record, bool segments) {
    text_layout_state& s = text_state();
    for (int k = 0; k < 3; ++k) s.item_ref[k] = record->item[k];
    s.line_count = record->line_count;
    // The flag switches two set-up options against each other: segments and rules use the anchor
    // marker without the descent move, frame lines the reverse.
    if (text_item_setup(/*glyph_cache_reset=*/true, /*anchor_marker=*/segments,
                        /*descent_move=*/!segments) != 0)
        return 4;
    // The frame takes the item's own pen here whatever the justification, while text_draw_item
    // does so for 42 to 44.
    s.frame_colour = s.item_colour;
    s.frame_line_style = 1;
    s.frame_width_class = s.item_width_class;
    s.extra_line_advance = 0.0;
    s.device_char_count = 0;
    for (std::int32_t& flag : s.device_state) flag = 0;
    return 0;
}

// Loads the wanted line and places the pen at its start; answers 0, -1 or -2. Segments, rules
// and frame lines of a line all start from the same place, so that in a right-aligned or
// centred text the rules and frames stay with their characters.
std::int32_t reach_line(std::int32_t line, const text_item_record* record) {
    text_layout_state& s = text_state();
    // Later lines depend on what comes before them, so text_goto_line lays out the preceding text;
    // the first line can be loaded directly.
    if (line >= 2) return text_goto_line(line, record);
    text_load_first_line(line);
    if (s.alignment > 3) return -2;
    text_line_offset();
    // Gives the first line the same rule starts that text_line_advance sets for later ones.
    for (int k = 0; k < 2; ++k) s.rule1_start[k] = s.rule2_start[k] = s.pen[k];
    return 0;
}

// Measures a character of the line that is no tag (an escape with its character, or a glyph);
// false for a tag opening, which the caller reads.
bool measure_unless_tag(std::int32_t char_class) {
    text_layout_state& s = text_state();
    if (char_class == class_tag_open) return false;
    if (char_class == class_escape) {
        text_read_char();
        if (s.escape_kind == 4) text_process_glyph();
        // An error in an escape is dropped, so rule and frame walks go on where text_segment_find
        // answers -2.
        s.text_error = 0;
        return true;
    }
    text_process_glyph();
    return true;
}

}  // namespace

// ---- Segment count -----------------------------------------------------------------------------

std::int32_t text_segment_count(const std::int32_t* line, const text_item_record* record,
                                std::int32_t* count) {
    char buffer[TEXT_ITEM_CAPACITY + 1] = {};
    std::int32_t length = 0;
    text_item_line_copy(record->item, record->line_count, *line, &length, buffer);
    // A negative length is treated as an empty line, and a long line is cut so that the
    // terminating zero still fits.
    if (length < 0) length = 0;
    if (length > TEXT_EXPORT_LINE - 1) length = TEXT_EXPORT_LINE - 1;
    buffer[length] = '\0';
    // Counts from the markup alone, without any layout. text_segment_find has to number its
    // segments by the same rules, or a counted segment could not be fetched.
    return text_markup_scan(buffer, count);
}

// ---- Walks
// -----------------------------------------------------------------------------------------

// The class of the next character that the export reads: -2 for a filler (the text is
// malformed), -1 at the end of the text (its open rules drawn).
static std::int32_t export_next_class() {
    text_next_char_index();
    const std::int32_t k = text_state().char_class;
    if (k == class_filler) return -2;
    if (k == class_end_of_text) {
        text_flush_pending();
        return -1;
    }
    return k;
}

std::int32_t text_goto_line(std::int32_t line, const text_item_record* record) {
    text_layout_state& s = text_state();
    (void)record;
    text_load_first_line(1);
    text_line_offset();
    std::int32_t loaded = 1;
    while (loaded < line) {
        const std::int32_t k = export_next_class();
        if (k < 0) return k;
        if (k == class_escape) {
            text_read_char();
            if (s.escape_kind == 4) text_process_glyph();
            if (s.text_error != 0) return -2;
            continue;
        }
        if (k == class_tag_open) {
            text_char_token_type();
            if (s.text_error == 0) text_dispatch_by_type();
            // Error 1 is forgiven and cleared, and the walk goes on behind the tag; higher errors
            // end it as malformed.
            if (s.text_error > 1) return -2;
            s.text_error = 0;
            continue;
        }
        if (k != class_end_of_line) {
            text_process_glyph();
            continue;
        }
        // The wanted line lies beyond the last one.
        if (s.line_count == 0 && s.line_index == 0) return -1;
        // The step must match text_new_line, or exported lines would drift away from the drawn
        // ones. Setting the frame pen and drawing open rules are left out here.
        double advance = s.char_height + s.line_spacing;
        if (text_framed_state(s.justification)) {
            text_frame_line_rule();
            advance = s.char_height * s.line_pitch;
        }
        text_line_advance(advance);
        ++loaded;
        text_device_sync(sync_position);
    }
    return 0;
}

std::int32_t text_segment_extract(std::int32_t segment, std::int32_t* kind, std::int32_t* length,
                                  char* text, double start[2], double attributes[6]) {
    const std::int32_t r = text_segment_find(segment, kind, length, text, start, attributes);
    // Found and not found both become 0, and negative answers pass through. A caller that needs
    // the difference has to use text_segment_find.
    return r == 1 ? 0 : r;
}

// Walks the current line from the pen's place and numbers its segments from 1. Answers 1 when the
// wanted one was handed over, 0 when the line ended first, -1 at the end of the text and -2 for
// malformed markup; the outputs are not written for negative answers.
std::int32_t text_segment_find(std::int32_t segment, std::int32_t* kind, std::int32_t* length,
                               char* text, double start[2], double attributes[6]) {
    text_layout_state& s = text_state();
    std::int32_t passed = 0;
    // Stands for the line from its first position. If the wanted segment is never reached, this is
    // what the outputs receive, as kind 0 together with the answer 0.
    Segment seg = segment_here(0, 0);
    bool found = false;
    while (!found) {
        // Taken before the character is read, so that a segment's first position is the escape or
        // the tag opening itself.
        const std::int32_t position = s.scan_position;
        const std::int32_t k = export_next_class();
        if (k < 0) return k;
        if (k == class_end_of_line) break;
        if (k == class_escape) {
            ++passed;
            const bool is_wanted = passed == segment;
            // Opened before the escaped character is read and processed, since that moves the pen.
            if (is_wanted) seg = segment_here(3, position);
            text_read_char();
            if (s.escape_kind == 4) text_process_glyph();
            if (s.text_error != 0) return -2;
            if (is_wanted) {
                segment_finish(&seg);
                found = true;
            }
            continue;
        }
        if (k == class_tag_open) {
            ++passed;
            const bool is_wanted = passed == segment;
            if (is_wanted) seg = segment_here(3, position);
            text_char_token_type();
            if (s.text_error != 0) return -2;
            const std::int32_t type = s.command_type;
            if (type == 13 || type == 14 || type == 16 || type == 23) {
                // Takes back the count for the tag, because construct_segments counts the opening
                // marker as the first of its own pieces. A construct behind 2 segments raises the
                // count to 3 here and then hands on 2.
                --passed;
                const std::int32_t r = construct_segments(segment, &passed, &seg);
                if (r < 0) return r;
                if (r == 1) {
                    segment_out(seg, kind, length, text, start, attributes);
                    return 1;
                }
                continue;
            }
            // Has to come before the dispatch: the start depends on the pen and metrics that the
            // command finds, not on those it leaves.
            if (is_wanted) command_segment_start(type, &seg);
            // Command 10 is passed over without running its handler, yet it still counts as a
            // segment.
            if (type == 10) {
                text_skip_to_tag_end();
            } else {
                text_dispatch_by_type();
            }
            if (s.text_error != 0) return -2;
            if (type == 19 && s.current_char == '>' && s.frame_mode == 0 && s.frame_open == 0) {
                // After frame mode was switched off the frame starts at the pen.
            }
            // Taking the count back gives the following tag the same number again. is_wanted was
            // settled earlier, so if this block is the wanted one it is still handed over as it
            // stands.
            if (type == 8 && s.line_buffer[s.scan_position] == '<' &&
                s.line_buffer[s.scan_position + 1] == 'L') {
                // A lowered block that another follows directly continues in it: the export
                // count counts them as one (and a raised block right after as well).
                --passed;
                const char* after = std::strchr(s.line_buffer + s.scan_position, '>');
                if (after != nullptr && after[1] == '<' && after[2] == 'H') --passed;
            }
            if (is_wanted) {
                const double factor = seg.factor;
                const bool bracket = seg.bracket;
                const double at[2] = {seg.start[0], seg.start[1]};
                const std::int32_t kind_kept = seg.kind;
                segment_finish(&seg);
                seg.factor = factor;
                seg.bracket = bracket;
                seg.kind = kind_kept;
                seg.start[0] = at[0];
                seg.start[1] = at[1];
                found = true;
            }
            continue;
        }
        // A plain run up to the next tag, escape or end.
        ++passed;
        const bool is_wanted = passed == segment;
        if (is_wanted) seg = segment_here(0, position);
        for (;;) {
            text_process_glyph();
            // Looks at the next character without reading it. The tag, escape or line end that
            // closes the run is thus left for the outer loop, which needs its position.
            const std::int32_t next =
                text_char_class_of(static_cast<unsigned char>(s.line_buffer[s.scan_position]));
            if (next < class_letter || next == class_escape || next == class_tag_open) break;
            text_next_char_index();
        }
        if (is_wanted) {
            segment_finish(&seg);
            found = true;
        }
    }
    if (!found) segment_finish(&seg);
    segment_out(seg, kind, length, text, start, attributes);
    return found ? 1 : 0;
}

// ---- Entry points
// ------------------------------------------------------------------------------------

std::int32_t text_layout_main(const std::int32_t* line, const void* item,
                              const std::int32_t* segment, std::int32_t* kind_out,
                              std::int32_t* length_out, char* text_out, double* start_out,
                              double* layout_out) {
    // The flag is dropped here, so a segment number past the line's last one also answers 0.
    bool found = false;
    return text_layout_segment(*line, static_cast<const text_item_record*>(item), *segment,
                               kind_out, length_out, text_out, start_out, layout_out, &found);
}

std::int32_t text_layout_segment(std::int32_t line, const text_item_record* record,
                                 std::int32_t segment, std::int32_t* kind_out,
                                 std::int32_t* length_out, char* text_out, double* start_out,
                                 double* layout_out, bool* found) {
    *found = false;
    *kind_out = 0;
    *length_out = 0;
    // Kind, length and text are cleared before anything can fail; start_out and layout_out keep
    // their contents on a failure.
    text_out[0] = '\0';
    if (export_setup(record, /*segments=*/true) != 0) return 4;
    const std::int32_t reached = reach_line(line, record);
    // A line that cannot be reached gives its -1 or -2 unchanged, whereas the same answers from
    // the segment walk are turned into 2 and 3 below.
    if (reached != 0) return reached;
    const std::int32_t r =
        text_segment_find(segment, kind_out, length_out, text_out, start_out, layout_out);
    if (r == -1) return 2;
    if (r == -2) return 3;
    *found = r == 1;
    return 0;
}

std::int32_t text_export_rules(const std::int32_t* line, const text_item_record* record,
                               std::int32_t* count, std::int32_t* kinds, std::int32_t* ranges,
                               double* points) {
    text_layout_state& s = text_state();
    *count = 0;
    if (export_setup(record, /*segments=*/true) != 0) return 4;
    const std::int32_t reached = reach_line(*line, record);
    if (reached != 0) return reached;
    // Indexed by rule number, so entry 0 is unused. A rule that is already open when the line is
    // reached gets a range from position 0.
    std::int32_t range_start[3] = {};
    // Appends one entry: a kind, two range values and four coordinates. Entry 1 fills ranges[2]
    // and [3] and points[4] to [7]. No capacity is passed in, so the caller's arrays must hold
    // everything a line can produce.
    auto add = [&](std::int32_t kind, std::int32_t first, std::int32_t last, const double p[4]) {
        const std::int32_t n = (*count)++;
        kinds[n] = kind;
        ranges[2 * n] = first;
        ranges[2 * n + 1] = last;
        for (int k = 0; k < 4; ++k) points[4 * n + k] = p[k];
    };
    auto close_open = [&]() {
        std::int32_t made = 0;
        double p[4];
        if (s.rule2_open != 0) {
            text_rule_points(2, p);
            add(1, range_start[2], s.scan_position - 1, p);
            s.rule2_open = 0;
            ++made;
        }
        if (s.rule1_open != 0) {
            text_rule_points(1, p);
            add(2, range_start[1], s.scan_position - 1, p);
            s.rule1_open = 0;
            ++made;
        }
        return made > 0 ? 0 : -1;
    };
    for (;;) {
        const std::int32_t position = s.scan_position;
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k == class_filler) return 2;
        if (k == class_end_of_text || k == class_end_of_line) {
            // A rule still open at the line's end gets its entry here, the second rule before the
            // first.
            close_open();
            return 0;
        }
        if (measure_unless_tag(k)) continue;
        text_char_token_type();
        if (s.text_error != 0) return 2;
        const std::int32_t type = s.command_type;
        // These two commands switch a rule on and off. They are handled here instead of being
        // dispatched, so that a closing tag yields an entry.
        if (type == 1 || type == 17) {
            const std::int32_t which = type == 1 ? 1 : 2;
            std::int32_t& open = which == 1 ? s.rule1_open : s.rule2_open;
            double* start = which == 1 ? s.rule1_start : s.rule2_start;
            if (open != 0) {
                double p[4];
                text_rule_points(which, p);
                // Kinds run opposite to the rule numbers: the first rule goes out as 2 and the
                // second as 1. The range leaves out the tags: with an opening tag at positions 0
                // to 2, two characters and a closing tag at 5, it is 3 to 4.
                add(which == 1 ? 2 : 1, range_start[which], position - 1, p);
                open = 0;
                text_skip_to_tag_end();
            } else {
                open = 1;
                start[0] = s.pen[0];
                start[1] = s.pen[1];
                text_skip_to_tag_end();
                range_start[which] = s.scan_position;
            }
            if (s.text_error != 0) return 2;
            continue;
        }
        text_dispatch_by_type();
        if (s.text_error != 0) return 2;
        if (type == 13 || type == 14 || type == 23 || type == 16) {
            double p[4];
            text_construct_bar(p);
            // A bar belongs to no character range, hence the zeros. Command 16 adds no entry.
            if (type != 16) add(3, 0, 0, p);
        }
    }
}

std::int32_t text_export_frame_lines(const std::int32_t* line, const text_item_record* record,
                                     const std::int32_t* segment, double start[2], double end[2]) {
    text_layout_state& s = text_state();
    if (export_setup(record, /*segments=*/false) != 0) return 4;
    if (reach_line(*line, record) != 0) return 2;
    // A frame left open by the lines before must not count as open in this one.
    s.frame_open = 0;
    // The n-th frame line of the line: every divider gives one, code 80 the row's rule, code 90
    // the box's closing line and then the row's rule. Tags that draw no frame line give none, so
    // a 0 always comes with both points filled.
    std::int32_t produced = 0;
    // Counts a frame line and hands it over when it is the wanted one.
    auto deliver = [&](const double points[4]) {
        // Counts before comparing, so segments are numbered from 1. For code 90, a wanted 1 gets
        // the closing line and a wanted 2 the row's rule.
        if (++produced != *segment) return false;
        start[0] = points[0];
        start[1] = points[1];
        end[0] = points[2];
        end[1] = points[3];
        return true;
    };
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        // Answer 2 also covers a line with fewer frame lines than the wanted number.
        if (k == class_filler || k == class_end_of_text || k == class_end_of_line) return 2;
        if (measure_unless_tag(k)) continue;
        text_char_token_type();
        if (s.text_error != 0) return 2;
        const std::int32_t type = s.command_type;
        const std::int32_t kept_scan = s.scan_position;
        std::int32_t code = 0;
        if (type == 19) {
            std::int32_t digits = 0;
            // The argument is read ahead just to learn the code. The error is cleared because
            // other arguments are allowed, and the scan position is put back so that the dispatch
            // can read the tag itself.
            text_read_int_arg(&code, &digits);
            s.text_error = 0;
            s.scan_position = kept_scan;
        }
        double frame_points[4];
        if (type == 20) {
            text_dispatch_by_type();
            if (s.text_error != 0) return 2;
            ++produced;
            if (produced == *segment) {
                // The divider just drawn: across the line at the pen before the step after it.
                double at[2];
                // The command has already moved the pen past the divider, so a quarter of the
                // character width is taken off again. With pitch 2, height 2 and descent 0 the
                // line starts 1 across from the pen and runs 4 further.
                text_pen_advance(s.pen, -s.char_width * FRAME_ALONG, at);
                text_pen_advance_across(
                    at, (s.line_pitch - 1.0) * s.char_height * FRAME_ACROSS + s.descent, start);
                text_pen_advance_across(start, s.char_height * s.line_pitch, end);
                return 0;
            }
            continue;
        }
        if (type == 19 && (code == 80 || code == 90)) {
            // The row's rule from the frame start, as the framed-line rule lays it.
            const double rule_from[2] = {s.frame_start[0], s.frame_start[1]};
            // The frame start and the pen are copied before the dispatch because the rule is laid
            // between these places, and the command may change both.
            const double pen_before[2] = {s.pen[0], s.pen[1]};
            text_dispatch_by_type();
            if (s.text_error != 0) return 2;
            // For pitch 2, height 2 and descent 0 this is 2 x (0.5 + 0.25) = 1.5.
            const double lift =
                s.char_height *
                    std::fabs((s.line_pitch - 1.0) * FRAME_RULE_FRACTION + FRAME_RULE_CONSTANT) +
                s.descent;
            double rule[4];
            text_pen_advance_across(rule_from, lift, rule);
            // The rule takes its length from the distance but its direction from the text, so it
            // stays parallel to the line even if the pen was raised or lowered.
            double length = distance(rule_from, pen_before);
            text_pen_advance(rule_from, length, rule + 2);
            text_pen_advance_across(rule + 2, lift, rule + 2);
            if (code == 90) {
                frame_points[0] = rule_from[0];
                frame_points[1] = rule_from[1];
                frame_points[2] = pen_before[0];
                frame_points[3] = pen_before[1];
                // The closing line joins the old frame start and the old pen, both moved across by
                // the same amount: 1 for pitch 2, height 2 and descent 0.
                const double up = (s.line_pitch - 1.0) * s.char_height * FRAME_ACROSS + s.descent;
                text_pen_advance_across(frame_points, up, frame_points);
                text_pen_advance_across(frame_points + 2, up, frame_points + 2);
                if (deliver(frame_points)) return 0;
            }
            if (deliver(rule)) return 0;
            continue;
        }
        text_dispatch_by_type();
        if (s.text_error != 0) return 2;
    }
}

// ---- Under the drawing exporter's names
// ----------------------------------------------------------

bool text_segment_is_construct_marker(const char* text) {
    // The whole text must match, so a marker followed by other characters is not recognised.
    for (const auto& construct : MARKERS)
        for (const char* marker : construct)
            if (std::strcmp(text, marker) == 0) return true;
    return false;
}

std::int32_t text_block_line_count(const std::int32_t* line, const void* item,
                                   std::int32_t* lines_out) {
    // The number handed out is the count of segments in the one line asked for, not a number of
    // lines.
    return text_segment_count(line, static_cast<const text_item_record*>(item), lines_out);
}

std::int32_t text_block_frame_segment_get(const std::int32_t* line, const void* item,
                                          const std::int32_t* segment, double* a_out,
                                          double* b_out) {
    return text_export_frame_lines(line, static_cast<const text_item_record*>(item), segment, a_out,
                                   b_out);
}

void text_block_marked_segments(const std::int32_t* line, const void* item, std::int32_t* count_out,
                                std::int32_t* kinds_out, std::int32_t* values_out,
                                double* segments_out) {
    // A failure part of the way through leaves entries in the arrays; the count of 0 tells the
    // caller to ignore them.
    if (text_export_rules(line, static_cast<const text_item_record*>(item), count_out, kinds_out,
                          values_out, segments_out) != 0)
        *count_out = 0;
}
