// Stroke symbols along annotation curves: symbols drawn from vertex words on a grid, placed along
// an arc or a straight segment by the pattern records of an item, or at one point; software line
// styles draw their symbol elements with the same routines. Every stroke goes through the display
// move and line operations (graphics/display/viewing.h), so the same code serves drawing and hit
// testing: a stroke that reaches the window is a hit.
#pragma once

#include <cstdint>

// ---- Symbols ----------------------------------------------------------------------------------
// A vertex word: bits 0 to 6 the y grid value, bits 7 to 13 the x grid value (0 to 127), bit 15
// set to move to the vertex, clear to draw to it.
constexpr std::uint32_t SYMBOL_PEN_UP = 0x8000;
constexpr std::int32_t symbol_vertex_word(std::int32_t x, std::int32_t y, bool pen_up) {
    return ((x & 0x7f) << 7) | (y & 0x7f) | (pen_up ? static_cast<std::int32_t>(SYMBOL_PEN_UP) : 0);
}
// Close modes of a symbol: none; a line to the point (width, 0) unless the last vertex is the high
// corner; a line back to the origin unless the last vertex is the low corner.
constexpr std::int32_t SYMBOL_CLOSE_NONE = 0;
constexpr std::int32_t SYMBOL_CLOSE_BASE = 1;
constexpr std::int32_t SYMBOL_CLOSE_ORIGIN = 2;
// Draws the symbol whose grid box has the two corner words and whose vertices are the count words:
// x runs over the box's width (grid x from the low to the high corner), y is the grid height times
// `height` and the module's symbol scale; the point is origin + x times the frame's first column +
// y times its second (frame by rows). *hit becomes 1 at the first stroke that reaches the window.
// A box whose corners have equal x values draws nothing. With the alternate output flag set the
// moves and draws go to the shared services' alternate output instead (no hit), except while the
// display is in its secondary path.
void symbol_draw(const double origin[3], const double frame[9], const double* width,
                 const double* height, const std::int32_t* low_corner,
                 const std::int32_t* high_corner, const std::int32_t* count,
                 const std::int32_t* vertices, const std::int32_t* alternate,
                 const std::int32_t* close_mode, std::int32_t* hit);
// The same from a vertex record: low corner, high corner, count, then the vertex words.
void symbol_from_record_draw(const double origin[3], const double frame[9], const double* width,
                             const double* height, const std::int32_t* record,
                             const std::int32_t* alternate, const std::int32_t* close_mode,
                             std::int32_t* hit);
// A symbol at a point (3 doubles) turned by the angle (radians in the drawing plane), along and
// across distances scaled by the module factor that each flag chooses (1: the first); drawn from
// the item's vertex record when one is given, else as the module's built-in symbol.
void symbol_at_point(const double* point, const double* along, const double* across,
                     const double* angle, const std::int32_t* item_record,
                     const std::int32_t* first_flag, const std::int32_t* second_flag);

// ---- Pattern records --------------------------------------------------------------------------
// One symbol of an item's pattern: the position along the curve in steps of the module's step
// factor (`integer`), a flag word (bit 0 the first flag, bit 1 the second) and two word pairs whose
// x grid values give the symbol's size.
struct pattern_record {
    double value;
    std::uint32_t key;  // the item
    std::int32_t integer;
    std::int32_t flags;
    std::int32_t pair_a[2];
    std::int32_t pair_b[2];
};
constexpr std::int32_t PATTERN_FIRST_FLAG = 1;
constexpr std::int32_t PATTERN_SECOND_FLAG = 2;
// The table of pattern records, walked by key in the order they were added.
void pattern_record_add(const pattern_record& record);
void pattern_records_clear();
// Steps of a pattern record's position: the record's integer times this is the fraction of the
// curve.
constexpr double PATTERN_STEP_FACTOR = 1.0 / 100.0;
// The size of a pattern symbol: the difference of the x grid values of the two word pairs' first
// words, times the scale and the module's grid unit.
void symbol_size_from_grid(const double* scale, const std::int32_t pair_a[2],
                           const std::int32_t pair_b[2], double* length);
// The key's symbols along the arc about the centre (3 doubles) from the start to the end angle;
// an end below the start is taken a full turn further.
void arc_symbols_draw(std::uint32_t key, const double* centre, const double* radius,
                      const double* start_angle, const double* end_angle);
// The key's symbols along the segment, the segment drawn between them; the piece after the last
// symbol goes to the segment pick test, whose hit lands in *hit_out.
void line_symbols_draw(std::uint32_t key, const double start[3], const double end[3],
                       const void* pick_context, std::int32_t* hit_out);

// ---- Line-style symbols -----------------------------------------------------------------------
// The built-in symbol (or the vertex record's) stretched over the segment, *size high across it
// (0: as high as the segment is long); *hit as for symbol_draw.
void line_style_symbol_plain(const double start[3], const double end[3], const double* size,
                             std::int32_t* hit);
void line_style_symbol_record(const double start[3], const double end[3],
                              const std::int32_t* record, const double* size, std::int32_t* hit);
// The segment's screen length over its model length (1.0 while the fixed-scale switch is on or the
// segment has no length).
void line_style_scale_get(const double start[3], const double end[3], double* ratio);
void line_style_fixed_scale_set(std::int32_t on);
// The segment through the display transform: its start, a frame whose first axis runs along it
// (turned to increasing x, or y when x does not change) and its length.
void symbol_frame_from_segment(const double start[3], const double end[3], double origin_out[3],
                               double frame_out[9], double* length_out);
