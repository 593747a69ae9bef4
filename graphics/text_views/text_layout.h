// Text layout of annotation texts: the one layout record that every reader of a text works on,
// the markup tokeniser and its argument readers, the font metrics, the stroke-font glyph output,
// the command interpreter, the segments handed to the drawing exporter and the line loops that
// draw and pick a text. The picking subsystem and the display-stream walk fill the record's block
// settings, emission and pick flags before they draw or pick a text item.
//
// Annotation text markup: "$" and one character is an escape (a special symbol); "<", a command
// character, an optional argument and ">" is a tag. Code 3 ends a text, code 13 a line.
#pragma once

#include <cstdint>

#include "services/shared/fonts.h"

constexpr std::int32_t TEXT_LINE_CAPACITY = 280;  // characters of the line buffer
constexpr std::int32_t TEXT_EXPORT_LINE = 136;    // line buffer of the export count
constexpr std::int32_t TEXT_SEGMENT_TEXT = 132;   // a segment's text and its zero
constexpr char TEXT_END_OF_TEXT = 3;
constexpr char TEXT_END_OF_LINE = 13;

// Character classes of the tokeniser.
enum text_char_class : std::int32_t {
    class_filler = 1,
    class_end_of_text = 2,
    class_end_of_line = 3,
    class_letter = 4,
    class_separator = 5,
    class_escape = 6,
    class_mark_a = 7,
    class_point = 8,
    class_mark_b = 9,
    class_digit = 10,
    class_tag_open = 11,
    class_tag_close = 12,
    class_name_char = 13,
};

// The loaded font's buffers, filled by font_load of the font services.
struct font_buffers {
    std::int32_t directory[FONT_DIRECTORY_WORDS];  // widened directory entries, from 1
    std::int32_t device_font[FONT_COUNT];          // 1: the graphics device draws that font
    font_header header;
    std::int16_t glyph_words[FONT_GLYPH_WORDS];
    std::int32_t cached_font_id;  // identifier of the font in the buffers; 0 none
    std::int32_t glyph_cache;
};

// The layout record. Points are 2 doubles in the drawing plane, lengths in drawing units.
struct text_layout_state {
    std::int32_t item_colour;        // 1 to 15
    std::int32_t frame_colour;       // frames and rules of the framed states
    std::int32_t frame_line_style;   // 1 to 7
    std::int32_t frame_width_class;  // 1 to 3
    std::int32_t block_pens_25[9];
    std::int32_t block_pens_26[18];
    double text_angle;  // baseline rotation, radians
    double rule1_start[2];
    double block_value_a;
    double pick_hit_point[3];
    double descent;    // cell bottom relative to the baseline
    double box_width;  // reference length of line alignment
    double pen[2];
    double char_height;
    double char_width;
    double char_spacing;
    double block_value_b;
    double frame_min_length;
    double line_spacing;
    double base_height;
    double base_spacing;
    double base_line_spacing;
    double line_origin[2];
    double base_slant;
    std::int32_t view_words[2];
    double glyph_matrix[4];
    double glyph_matrix_slanted[4];
    double glyph_scale;  // drawing units per cell unit
    double slant_tan;
    double dir_cos;
    double dir_sin;
    double rule2_start[2];
    double top_gap;
    double kern_offsets[5];
    double slant_angle;
    double device_window[3];  // the pen as projected for the device
    double line_pitch;
    double arc_tolerance;
    double frame_start[2];
    double frame_longest;
    double frame_depth;
    double min_line_advance;
    double frame_corner[2];
    double width_factor;
    double spacing_factor;
    double line_factor;
    double block_values[3];
    double extra_line_advance;
    double block_symbol_values[5];
    char device_chars[TEXT_LINE_CAPACITY];
    std::int32_t rule1_open;
    // Scanning: current_char and escape_char follow each other, as the glyph services read them.
    std::int32_t current_char;   // read last; a tag letter folded to upper case
    std::int32_t escape_char;    // read after an escape
    std::int32_t scan_position;  // characters consumed; the next is line_buffer[scan_position]
    std::int32_t char_class;
    std::int32_t gcontext_ref[3];
    std::int32_t item_width_class;
    std::int32_t escape_kind;   // 1 end of text, 2 end of line, 3 not printable, 4 printable
    std::int32_t text_error;    // 1 argument cut short / glyph missing, 2 malformed, 4 no font
    std::int32_t command_type;  // 1 to 29; -1 while the tag letter is read
    std::int32_t line_length;
    std::int32_t item_ref[3];  // attribute variant kind, 1, item number
    std::int32_t line_loaded;
    char line_buffer[TEXT_LINE_CAPACITY];
    std::int32_t pick_state;  // 0 nothing recorded; 1 recorded; 2 recorded in justification 1
    std::int32_t alignment;   // 0 to 3
    std::int32_t line_count;
    std::int32_t line_index;
    std::int32_t justification;
    std::int32_t rule2_open;
    std::int32_t attr_variant;
    std::int32_t font_cell_height;
    std::int32_t font_number;   // 1 to 14
    std::int32_t glyph_format;  // 1, 2 or 3
    std::int32_t font_ids[FONT_COUNT];
    std::int32_t item_font;
    std::int32_t kern_class;
    std::int32_t device_char_count;
    std::int32_t frame_mode;
    std::int32_t corner_mode;
    std::int32_t frame_state;  // 2 a shape read; -1, -2 a box being closed; 0 none
    std::int32_t frame_open;
    std::int32_t frame_phase;  // -1 shape inside a closing box; 0 between boxes; 1 shape drawn
    std::int32_t frame_shape;
    std::int32_t block_words[3];
    std::int32_t pick_flag;
    std::int32_t char_visible;
    std::int32_t device_reset_due;
    std::int32_t device_state[5];  // font, height, angle, spacing, slant sent
    std::int32_t pick_by_chars;
    std::int32_t pick_by_box;
    std::int32_t emit_enabled;
    std::int32_t flag_fields[2];  // two 2-bit fields of the block's flag word
};

text_layout_state& text_state();
font_buffers& text_fonts();
// Back to the state of the program's start: every field 0.
void text_layout_reset();

// ---- Tokeniser and markup -----------------------------------------------------------------------
std::int32_t text_char_class_of(std::int32_t code);  // any code; bytes above 127 are letters
// The command type of a (folded) command character; 0 when it is none.
std::int32_t text_command_of(std::int32_t code);
void text_next_char_index();
void text_read_char();
void text_char_token_type();
void text_read_int_arg(std::int32_t* value, std::int32_t* digits);
void text_read_real_arg(double* value, std::int32_t* digits);
void text_skip_to_tag_end();
// Reads a symbol name of up to 8 characters up to ">", padded from the fill text; 0 when it is
// malformed.
std::int32_t text_read_symbol_name(char name[8]);
// The export segments of a zero-terminated text: 0, or -2 for malformed markup.
std::int32_t text_markup_scan(const char* text, std::int32_t* count);

// ---- Layout state and font metrics
// ---------------------------------------------------------------
void text_begin();
void text_begin_builtin();
void text_fetch_glyph_data();
void text_reset_glyph_cache();
void text_metrics_fallback();
void text_glyph_matrices();
void text_scale_metrics(double factor);
void text_pen_advance(const double from[2], double length, double to[2]);
void text_pen_advance_across(const double from[2], double length, double to[2]);
void text_pen_raise(double length);
void text_line_offset();
void text_clear_state();
void text_item_colour_init();
void text_item_width_init();
void text_height_scale(double factor);
void text_height_scale_cell(double factor);
void text_height_restore(double factor);
// Sets an item up for layout from the display pipeline's text getters, with the glyph-cache
// reset and the anchor marker as the caller asks; the line origin moves across by -descent when
// descent_move is set. Answers text_error after the font was fetched (0 when all is well).
std::int32_t text_item_setup(bool glyph_cache_reset, bool anchor_marker, bool descent_move);
// Copies line `number` (from 1) of an item of the current block, of line_count lines, without
// touching the layout record; at most TEXT_ITEM_CAPACITY characters.
void text_item_line_copy(const std::int32_t item[3], std::int32_t line_count, std::int32_t number,
                         std::int32_t* length, char* characters);
// Loads line `line` (from 1) of the current item as its first line.
void text_load_first_line(std::int32_t line);
// The justification states that frame lines.
bool text_framed_state(std::int32_t justification);

// ---- Glyph output
// -------------------------------------------------------------------------------- Draws a line
// between two points through the display pipeline, beginning the device polyline when one is due;
// the visible end becomes the text anchor.
void text_segment_draw(const double from[2], const double to[2]);
void text_process_glyph();
void text_glyph_width(double width_factor, double spacing_factor, double* advance);
void text_strokes_draw(std::int32_t count, const std::int16_t* words, const double matrix[4]);
// The point of a stroke word drawn at the pen through the matrix.
void text_stroke_point(std::int16_t word, const double matrix[4], double point[2]);
void text_char_visibility();
void text_emit_error_glyph(std::int32_t code);
void text_builtin_char();
void text_device_sync(std::int32_t what);
void text_device_flush();
void text_flush_pending();
void text_rule1_draw();
void text_rule2_draw();
// The rule's two end points (start, end; 4 doubles) as text_rule1_draw and text_rule2_draw
// draw them.
void text_rule_points(std::int32_t which, double points[4]);
// Sets the frame pen (validated) and the highlight.
void text_frame_pen_set();
// Back to the item's colour, the normal style and the item's width class.
void text_item_pen_restore();

// Device syncs.
enum text_sync : std::int32_t {
    sync_position = 0,
    sync_height = 1,
    sync_angle = 2,
    sync_spacing = 3,
    sync_slant = 4,
    sync_full = 5,
};

// ---- Commands
// -------------------------------------------------------------------------------------
void text_dispatch_by_type();
void text_dispatch_builtin();
void text_line_max_symbol(double* height);
void text_frame_line_rule();
void text_corner_arc(const double a[2], const double b[2], const double c[2], double tolerance);
// The bar (or slash) of the last stacked construct: its two points, for the export of rules.
void text_construct_bar(double points[4]);

// ---- Drawing and picking
// ---------------------------------------------------------------------------
void text_draw_item();
void text_pick_chars_item();
void text_new_line();
// Moves the line origin to the next line and loads it: by the advance of the line that ends, with
// its extra advance, at least the least line advance, and with the room that the named symbols
// and a frame row of the next line need.
void text_line_advance(double advance);
void text_box_pick(const double metrics[10]);

// ---- The annotation hand-off to the shared model services ---------------------------------------
// Hands the annotation entity over: mode 1 also looks it up in the feature services' hand-off
// table, mode 2 raises the format of a parameter text (kinds 1 and 4), mode 3 hands over no
// display values. `value` is the parameter whose value becomes the text: as text for kinds 1
// and 4, as a decimal number otherwise.
void annotation_handoff(std::int32_t mode, std::uint32_t tag, std::int32_t kind,
                        std::uint32_t value);
void annotation_text_handoff(std::uint32_t tag, std::int32_t kind, std::uint32_t value);
// The block values of the annotation: two points (chosen by the block's kind word), a pair of
// words and two words of the block's settings.
void annotation_block_values_get(const std::uint32_t* tag, double point_a[3], double point_b[3],
                                 std::int32_t pair[2], std::int32_t* word_a, std::int32_t* word_b);
void annotation_handoff_end(std::uint32_t tag);
// A text of `bytes` characters in 4-byte words, and the fill of the last word.
void handoff_word_count(std::int32_t bytes, std::int32_t* words, std::int32_t* fill);

// ---- Export
// ---------------------------------------------------------------------------------------- A text
// item of an annotation block as the exporter passes it: the item reference (the context's item
// variant, 1 and the item number), then the number of lines.
struct text_item_record {
    std::int32_t item[3];
    std::int32_t line_count;
};
std::int32_t text_segment_count(const std::int32_t* line, const text_item_record* record,
                                std::int32_t* count);
std::int32_t text_export_rules(const std::int32_t* line, const text_item_record* record,
                               std::int32_t* count, std::int32_t* kinds, std::int32_t* ranges,
                               double* points);
std::int32_t text_export_frame_lines(const std::int32_t* line, const text_item_record* record,
                                     const std::int32_t* segment, double start[2], double end[2]);
std::int32_t text_goto_line(std::int32_t line, const text_item_record* record);
std::int32_t text_segment_extract(std::int32_t segment, std::int32_t* kind, std::int32_t* length,
                                  char* text, double start[2], double attributes[6]);
