// Marked points of an evaluated curve, shown by the curve displays as markers: the points where a
// plane curve turns from bending one way to bending the other (inflections), and the points where
// the curve bends most (curvature peaks). Both search a part of the curve's parameter range given
// in percent of it (0 to 100 for the whole curve): the part is sampled evenly and each point is
// refined between the samples around it. The list is one block from the default heap pool, freed
// by the caller with mem_free (null with a count of 0 when nothing is found).
#pragma once

#include <cstdint>

struct curve_evaluator;

// Samples over the searched part (both ends included) and refinement steps per point.
constexpr std::int32_t CURVE_MARKER_SAMPLES = 256;
constexpr std::int32_t CURVE_MARKER_STEPS = 60;
// Items of the inflection list: the parameter, then the point.
constexpr std::int32_t CURVE_INFLECTION_ITEM = 4;
// Items of the peak list: the parameter, the point, then the curvature there.
constexpr std::int32_t CURVE_PEAK_ITEM = 5;

// The inflections of the curve in the plane of the frame (two unit axes V and W, six doubles);
// with no frame, in the plane of x and y. Answers the count.
std::int32_t curve_marker_points_a(curve_evaluator* evaluator, const double* frame, double from,
                                   double to, std::int32_t* count_out, double** items_out);
// The curvature peaks of the curve: points inside the searched part where the curvature is
// larger than on either side. The frame is not used (the curvature is the space curve's).
std::int32_t curve_marker_points_b(curve_evaluator* evaluator, const double* frame, double from,
                                   double to, std::int32_t* count_out, double** items_out);
