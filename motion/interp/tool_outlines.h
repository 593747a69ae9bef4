// The outlines the device path draws of the tool along a move when the tool is shown: the flat
// tool's outline (a trapezoid, or a base with two filleted corners) at the end of a straight or
// circular move with the lines or arcs along which its outermost points travelled. Everything goes
// through the display pipeline and the pick primitives, so the same step draws on the device and
// hit-tests on the pick path.
#pragma once

#include <cstdint>

struct tool_shape;

// The segment from one point to the other through the pick primitives.
void outline_segment(const double from[3], const double to[3]);

// The half factor of the flat outlines' widths.
// One whole turn in radians, the angle unit of every outline, symbol and section.
constexpr double OUTLINE_FULL_TURN = 6.283185307179586;
constexpr double FLAT_HALF_FACTOR = 0.5;
// Orientation words of the flat outlines (the tool display words: word 1 the tool kind, words 2
// to 4 the orientation codes), by their number from 1.
constexpr std::int32_t ORIENTATION_SIDE_WORD = 2;
constexpr std::int32_t ORIENTATION_TURN_WORD = 3;
constexpr std::int32_t ORIENTATION_CORNER_WORD = 4;

// The flat outline of a straight move at its end point, in the outline's plane (points: the start
// and end, each x, y and the depth z), drawn under the transform (3x3 by rows): the trapezoid (the
// shape's variant word not 0) with its sides 1-2, 2-3 and 3-4, or the filleted outline with its
// base and the corner arcs whose radius exceeds the minimum; with a previous point (counter not 0)
// the two lines along which the outermost points travelled. Answer 0.
std::int32_t linear_move_outline_trapezoid(const double transform[9], const double points[6],
                                           const std::int32_t* counter,
                                           const std::int32_t* orientation_codes,
                                           const tool_shape* shape);
std::int32_t linear_move_outline_filleted(const double transform[9], const double points[6],
                                          const std::int32_t* counter,
                                          const std::int32_t* orientation_codes,
                                          const tool_shape* shape);
// The flat outline drawn whole at the point, in one polyline: the trapezoid (variant word not 0),
// a side standing straight up rising to parameter 4, and the lines across its base at the offsets
// parameters 6 and 7 (those not 0); or the filleted outline with its flanks carried from the corner
// arcs up to parameter 4 and closed there by a top line, then the corner arcs. Answer 0.
std::int32_t flat_outline_whole_draw(const double point[3], const std::int32_t* orientation_codes,
                                     const tool_shape* shape);
// The same outline at the end of a circular move about the centre (axis: its third component
// gives the sense), with the arcs along which its outermost points travelled about the centre.
std::int32_t circular_move_outline_trapezoid(const double transform[9], const double points[6],
                                             const double centre[3], const double axis[3],
                                             const std::int32_t* orientation_codes,
                                             const tool_shape* shape);
std::int32_t circular_move_outline_filleted(const double transform[9], const double points[6],
                                            const double centre[3], const double axis[3],
                                            const std::int32_t* orientation_codes,
                                            const tool_shape* shape);
