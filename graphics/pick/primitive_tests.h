// Primitive drawing tests of picking: a marked point, a segment in the current line style, an arc
// under a placement, a projected point or segment midpoint and a stroke-coded symbol, drawn
// through the display pipeline into the current view's window; each reports whether some part was
// visible in the window and a representative point in window coordinates. Included through
// graphics/pick/pick.h.
#pragma once

#include <cstdint>

// Point kinds of pick_test_point; each selects its device marker (PICK_MARKER_WORDS).
constexpr std::int32_t PICK_POINT_CROSS = 1;
constexpr std::int32_t PICK_POINT_DOT = 2;
constexpr std::int32_t PICK_POINT_CIRCLE = 3;
constexpr std::int32_t PICK_POINT_SQUARE = 4;
constexpr std::int32_t PICK_POINT_KINDS = 4;
// The device marker word of each point kind (index kind - 1); a kind outside 1 to
// PICK_POINT_KINDS is marked as a dot.
inline constexpr std::int32_t PICK_MARKER_WORDS[PICK_POINT_KINDS] = {2, 1, 4, 6};
// The size parameter a marker is sent with: the device's own marker size.
constexpr double PICK_MARKER_SIZE = 0.0;

// One point marker of the kind. When the device applies viewing the point is always visible: it
// is sent as it stands (through the placements in force, when there are any) and point_out is
// that point. Otherwise the point is projected into the window and only a point inside it is
// marked; point_out is the projected point. The marker goes to the device (selected, then sent).
// Answers 0.
std::int32_t pick_test_point(const std::int32_t* kind, const double point[3], double point_out[3],
                             std::int32_t* visible);

// The segment (start, end: six doubles, left unchanged) drawn in the current software line style:
// solid as one line, any other style in dashes fitted to its view length. point_out receives the
// window positions of the whole segment's visible piece (start, end: six doubles); visible is 1
// when a drawn part (a dash, for a dashed style) showed in the window. Answers 0.
std::int32_t pick_test_segment(const double segment[6], double point_out[6], std::int32_t* visible);

// The arc (start angle, end angle, centre (3), radius) drawn under the 3x3 placement (by rows);
// point_out receives the end of its visible part. Answers 0.
std::int32_t pick_test_with_transform(const double arc[6], const double placement[9],
                                      double point_out[3], std::int32_t* visible);

// A point (kind 0) or a segment's midpoint (any other kind: geometry holds its two ends) in window
// coordinates: point_out is the projected point, or the middle of the segment's visible piece, and
// visible 1 when it lies in the window; otherwise point_out is the fallback and visible 0. A
// visible point of a nonzero tag goes to point capture while it collects. Answers 0.
std::int32_t pick_test_projected(const std::int32_t* tag, const std::int32_t* kind,
                                 const double* geometry, const double fallback[3],
                                 double point_out[3], std::int32_t* visible);

// A stroke word of a stroke-coded symbol: bit STROKE_PEN_UP_BIT moves without drawing; then three
// signed offsets x, y and z, each STROKE_FIELD_WIDTH bits of magnitude followed by its sign bit,
// from bit STROKE_FIELD_FIRST on. An offset of STROKE_OFFSETS_PER_SIZE spans the symbol's size.
constexpr std::int32_t STROKE_PEN_UP_BIT = 0;
constexpr std::int32_t STROKE_FIELD_FIRST = 1;
constexpr std::int32_t STROKE_FIELD_WIDTH = 7;
constexpr double STROKE_OFFSETS_PER_SIZE = 64.0;
// The symbol whose stroke list is strokes[0] = n and the n stroke words after it, drawn in one
// polyline from the origin in the frame (3x3, stored by columns) at the size; nothing for a size
// of 0 or less. Each stroke ends at origin + frame * (its offset * size / STROKE_OFFSETS_PER_SIZE):
// a pen-up stroke moves there, any other draws a line there. visible is 1 when any stroke showed
// in the window, point_out the window point of the last visible move or the visible start of the
// last line; while point capture collects, each visible stroke's point is reported for a tag above
// 0. Answers 0.
std::int32_t pick_test_stroke_symbol(const std::int32_t* tag, const std::int32_t* strokes,
                                     const double origin[3], const double frame[9],
                                     const double* size, double point_out[3],
                                     std::int32_t* visible);
