// The curves of the edges of kernel faces: the 3D curve of an edge cut to the part the edge
// covers, in the edge's direction, and a piecewise cubic curve rebuilt as the cubic B-spline that
// draws the same curve, which the edge converters hand on in its place.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"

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

// ---- Polyline curves of a parameter space as splines -------------------------------------------
// Codes of param_polyline_to_spline: the polyline gives no data over the range, its segments
// cannot be read again, no acceptable spline could be made.
constexpr std::int32_t POLYLINE_NO_DATA = 875029;
constexpr std::int32_t POLYLINE_NO_SEGMENTS = 901;
constexpr std::int32_t POLYLINE_NO_SPLINE = 875132;
// The quadratic spline (order 3, closed 0) of the polyline (class 7) over the range walked
// forward (sense above 0) or backward: a span per piece of a segment with its middle pole, a
// double knot and a pole at every corner, a single knot where a segment carries on the one
// before; it starts at the point where the walk starts with a triple knot and ends at the point
// where it ends. Knots (on [0, 1]) and homogeneous poles (u, v, 0, 1) go into arrays of at least
// 2c + 4 knots and 2c + 1 poles for c segments; *ok 1 when they were written (0: no polyline).
// Returns 0.
std::int32_t param_polyline_spline_data(const entity_tag* curve, const std::int32_t* sense,
                                        const double range[2], std::int32_t* order,
                                        std::int32_t* pole_count, std::int32_t* closed,
                                        double* knots, double* poles, std::int32_t* ok);
// A spline entity of the current model for the polyline over the range in the sense: *spline
// (0 when none) and *code, 0 when a spline was made, else one of the codes above. An open
// polyline for which no acceptable spline can be made becomes the straight spline from its first
// pole to its last.
void param_polyline_to_spline(entity_tag curve, std::int32_t sense, const double range[2],
                              entity_tag* spline, std::int32_t* code);

// ---- The edges of a kernel face -----------------------------------------------------------------
// The converters' switch that rebuilds polyline curves in a face's parameter space as splines
// (conversion_option_f, off by default).
std::int32_t param_curves_as_splines_get();
// Fills the edge entity (class 720) of one edge of the face: element i of its nattr_reversed,
// nattr_target_refs and nattr_curve_list (coedge_count elements each, appended by the caller)
// for the face's coedge i on the edge. Per coedge: its sense (1 with the edge, -1 against; both
// turned round on faces of classes 16, 18 and 19 but for revolved surfaces, whose coedges are
// then walked backward), the edge's curve cut to the coedge and running its way (a point entity
// of class 20 where the edge has no curve) with the coedge's start and end parameters, and the
// curve in the face's parameter space with its parameter range (nattr_param_ranges). The curves
// made in the model for the conversion are deleted once converted. Returns the OR of the reader,
// store and conversion statuses; a failed coedge does not stop the walk.
std::int32_t edge_curves_convert(entity_tag face, entity_tag edge, std::int32_t coedge_count,
                                 neutral_entity* edge_entity, std::int32_t list_index);
// The edges of the face on its face entity (class 710): nattr_edge_refs, one edge entity (class
// 720, marked as owned, filed in the list) per edge of the face, the outer loop's first, each
// with nattr_ints 1 for an edge of an inner loop (else 0) and its curves (edge_curves_convert);
// and nattr_counts {edge count, outer loop's edge count, loop count}. Each edge filed is counted
// in the run's statistics. Returns the OR of every status (43 when the face's edges cannot be
// read).
std::int32_t face_edges_convert(entity_tag face, std::int32_t list_index,
                                neutral_entity* face_entity);
