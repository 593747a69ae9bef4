// Planes and parameter ranges of single curves for the chaining of curves into loops and regions
// (model/rebuild/curve_regions.h): the parameter range an evaluator runs over and the plane a
// loaded curve record lies in.
#pragma once

#include <cstdint>

struct curve_evaluator;

// The evaluator's first and last parameter.
void curve_param_range(const curve_evaluator* evaluator, double* start, double* end);

// Samples a curve record takes over its parameter interval to find its plane.
constexpr std::int32_t CURVE_PLANE_SAMPLES = 24;
// The plane of a loaded curve record (header and geometry of curve_header_load and
// curve_geometry_load, the geometry beginning with the parameter interval): a point of it (the
// mean of the samples) and its unit normal, the sum of the fan of sample triangles, so that a
// closed curve's normal follows its sense by the right-hand rule. Answers 0, or 1 with a zero
// normal for a curve of no area (a line, a point).
std::int32_t curve_record_plane_get(std::int32_t* header, double* geometry, double point[3],
                                    double plane[3]);
