// The curves of the edges of kernel faces: the 3D curve of an edge cut to the part the edge
// covers, in the edge's direction, and a piecewise cubic curve rebuilt as the cubic B-spline that
// draws the same curve, which the edge converters hand on in its place.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The cubic B-spline rows of a piecewise cubic curve, walked forward (sense above 0) or backward:
// order 4, the pole count m, closed (1 for a closed curve, else 0), m + 4 knots on [0, 1] and m
// homogeneous poles (x, y, z, 1) into arrays of at least 3n + 2 knots and 3n - 2 poles for n
// vertices. *ok is 1 when the rows were written; 0 (nothing written) for fewer than two
// vertices, a closed curve too short to wrap, or more vertices than a spline may hold. Returns 0.
std::int32_t piecewise_spline_data(const entity_tag* curve, const std::int32_t* sense,
                                   std::int32_t* order, std::int32_t* pole_count,
                                   std::int32_t* closed, double* knots, double* poles,
                                   std::int32_t* ok);
// A spline entity of the current model for the piecewise curve: *spline is the new spline, 0
// when none could be made, and left as it was for a curve of fewer than two vertices.
void piecewise_to_spline(entity_tag curve, entity_tag* spline);

// The curve cut to the range {u0, u1}, fractions of its own parameter range, running from u0 to
// u1 for sense 1 and back for any other: *out is the curve itself for the whole range forward,
// otherwise a new entity of the current model (the caller deletes it once converted; the curve
// itself is never changed, as an edge shared by two faces is cut once for each). Lines, arcs,
// conics, piecewise curves and splines are cut; any other class sets *not_handled to 2 and leaves
// *out the curve. A spline that cannot be cut gives *out 0.
void edge_curve_trim(const entity_tag* curve, const double range[2], const std::int32_t* sense,
                     entity_tag* out, std::int32_t* not_handled);
void edge_line_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                    entity_tag* out);
void edge_arc_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                   entity_tag* out);
void edge_conic_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                     entity_tag* out);
void edge_piecewise_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                         entity_tag* out);
void edge_spline_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                      entity_tag* out);
