// The terminator marks that end leaders and dimension lines (terminator_marks.cpp): closed and
// open arrowheads, crosses, circles and dots drawn at a point of the drawing plane, each stroke
// through the display pipeline into the current window, where a stroke that shows is a hit.
#pragma once

#include <cstdint>

// The mark kinds; every kind not listed is a closed arrowhead.
constexpr std::int32_t MARK_OPEN_ARROW = 2;
constexpr std::int32_t MARK_CROSS = 3;
constexpr std::int32_t MARK_DOT = 4;
constexpr std::int32_t MARK_CIRCLE = 5;
constexpr std::int32_t MARK_NONE = 6;

// The one factor of the marks: the half-opening of an arrowhead is the opening times it, the
// second stroke of a cross is the size times it long each way, a circle's radius is its size times
// it (so the opening is the arrowhead's full angle and a circle's size its diameter).
constexpr double MARK_RATIO = 0.5;
// The half-openings that stand for an opening of 0 (a hairline) and for the upper reference
// opening, whose half is a right angle.
constexpr double MARK_HALF_OPENING_ZERO = 4.363323129985821e-06;
constexpr double MARK_HALF_OPENING_UPPER = 1.5620696805349237;
constexpr double MARK_UPPER_OPENING = 3.141592653589793;
// The second stroke of a cross: the direction less the wrap when at or above it, plus the turn.
constexpr double MARK_CROSS_WRAP = 3.141592653589793;
constexpr double MARK_CROSS_TURN = 1.5707963267948966;
// In model units (times the model's unit factor): the default fill spacing, the smallest dot
// drawn at its own size and the radius of a dot below it.
constexpr double MARK_DEFAULT_SPACING = 0.25;
constexpr double MARK_DOT_MINIMUM = 0.05;
constexpr double MARK_DOT_DEFAULT_RADIUS = 0.5;
// Fill circles of a dot are drawn while their radius stays above this.
constexpr double MARK_FILL_MIN_RADIUS = 1.0e-4;
// A dot is filled with at most this many circles.
constexpr double MARK_FILL_CIRCLES_MAX = 16000.0;

// The polyline flag shared with the callers that draw marks inside a polyline of their own: 1
// while no polyline is open (at start). An arrowhead or cross opens a polyline when the flag is 1
// and clears it, and at its end closes the open polyline and sets the flag again; a circle mark
// first closes an open polyline; kind MARK_NONE leaves the flag alone.
std::int32_t mark_polyline_flag_get();
void mark_polyline_flag_set(std::int32_t flag);

// Draws one mark of the kind at the position (x, y in the plane, z the depth) along the direction
// (radians) with the size; fill_flag 1 fills closed arrowheads and dots (dots only with the
// dot-fill option nonzero), spacing the distance of the fill strokes (within tolerance of 0: the
// default), opening the arrowhead's full angle, dot_size the size of a dot. hit_out is 1 when a
// stroke of the mark showed (fill strokes of an arrowhead do not count), point_out the window
// point of the last stroke that showed. The caller sets the pen beforehand. Answers 0.
std::int32_t pick_mark_test(const std::int32_t* kind, const double position[3],
                            const double* direction, const double* size,
                            const std::int32_t* fill_flag, const double* spacing,
                            const double* opening, const double* dot_size,
                            const std::int32_t* dot_fill_option, double point_out[3],
                            std::int32_t* hit_out);
