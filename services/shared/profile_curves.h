// The curve services of the shared model services that planar profiles and placed-item elements
// evaluate their pieces with: a kernel edge's curve as a temporary model curve, a curve's ends with
// their parameters, the parameter of a point on a curve, and a parameter range's end points in a
// plane. Curves are model curve entities; parameters are the curve's own.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A new model curve for the kernel edge of a kernel-backed entity (class 70): *status 0, or the
// kernel's error word with no curve. The caller deletes the curve (model_entity_delete).
void kernel_edge_curve_make(const entity_tag* edge, entity_tag* curve_out, std::int32_t* status);
// The curve's first and last points with their parameters: 0, or 1 for an entity without curve.
std::int32_t curve_ends_get(const entity_tag* curve, double start_out[3], double* start_parameter,
                            double end_out[3], double* end_parameter);
// The parameter of the curve's point nearest the point, searched over the whole curve: 0, or 1 for
// an entity without curve.
std::int32_t curve_point_parameter(const entity_tag* curve, const double point[3],
                                   double* parameter_out);
// The points of the two parameters in the plane of the placement (origin and three axes):
// coordinates along its first and second axis. 0, or 1 for an entity without curve.
std::int32_t curve_range_points_in_plane(const entity_tag* curve, const double parameters[2],
                                         const double placement[12], double start_out[2],
                                         double end_out[2]);
