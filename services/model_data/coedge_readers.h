// The edge readers of the model-data services: what the converters of kernel faces read of a
// face's edges and of the coedges (the uses of an edge by the face's loops), answered from the
// kernel's own topology. A face is the class-70 member whose first data word is its kernel face,
// an edge the class-70 member of its kernel edge; coedges are named by their kernel tags.
//
// The curve readers make entities in the current model: the edge's curve in model space and its
// curve in the face's parameter space. The caller deletes them (model_entity_delete) once it has
// converted them. Each reader answers 0, or MODEL_TOPOLOGY_NONE (outputs untouched) when an entity
// stands for no kernel face, edge or coedge, or the kernel's error word.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "services/model_data/model_data.h"


// The face's edges, each once, loop by loop (the outer loop first, each loop in its own order):
// their count, how many of them the outer loop holds, and the number of loops.
std::int32_t face_edge_counts_get(const entity_tag* face, std::int32_t* edge_count,
                                  std::int32_t* outer_count, std::int32_t* loop_count);
// Edge number index (from 1, in the order above): its model entity (made in the body's group
// when the model has none yet) and how many coedges of the face use it (2 for a seam).
std::int32_t face_edge_get(const entity_tag* face, std::int32_t index, entity_tag* edge,
                           std::int32_t* coedge_count);
// The face's data: the kernel kind of its surface (4001 plane .. 4011).
std::int32_t coedge_face_data_get(const entity_tag* face, std::int32_t* surface_kind);
// The edge's direction value: 1 when the edge runs with its curve, else -1.
std::int32_t edge_direction_get(const entity_tag* edge, std::int32_t* direction);
// The first coedge of the face that uses the edge.
std::int32_t edge_coedge_first_get(const entity_tag* face, const entity_tag* edge,
                                   std::int32_t* coedge);
// The next and the previous coedge of the same face on the same edge, round the edge's uses (a
// coedge alone on its edge is its own next and previous).
std::int32_t coedge_next_get(const std::int32_t* coedge, std::int32_t* next);
std::int32_t coedge_previous_get(const std::int32_t* coedge, std::int32_t* previous);
// The coedge's sense: 1 when it runs with its edge, -1 against it.
std::int32_t coedge_sense_get(const std::int32_t* coedge, std::int32_t* sense);
// The edge's curve in model space and the coedge's range: the model curve of the kernel's edge
// (kernel_edge_to_entity: a line between the edge's ends, an arc over the edge's angles, a conic
// over an ellipse's, a B-spline as the kernel holds it, any other curve a spline that follows it
// within the approximation tolerance), finished with its display words and running with the
// kernel's curve; range the part of that curve the edge covers as fractions of its parameter
// range (the whole, 0 to 1, for the curves made here) and params the edge's own parameters at
// its ends. *curve is 0 for an edge without a curve (a pole or apex).
std::int32_t coedge_curve_get(const std::int32_t* coedge, entity_tag* curve, double range[2],
                              double params[2]);
// The coedge's curve in the face's parameter space: a spline of points (u, v, 0), running with
// the edge, and its parameter range. Parameters of a plane are lengths and come in model units.
std::int32_t coedge_param_curve_get(const std::int32_t* coedge, entity_tag* curve, double range[2]);
// The coedge's point: where its parameter-space curve starts (u, v, and 0) and the surface's
// point there in model units (for an edge without a curve: its one point).
std::int32_t coedge_point_get(const std::int32_t* coedge, double uv[3], double point[3]);

// ---- Polyline curves in a parameter space (class 7) --------------------------------------------
// Segment k (from 1) of a polyline runs in a straight line from its start point to its end point
// (u, v) while the parameter runs from the value of segment k - 1 (0 for the first) to its own
// value: a segment's value is the parameter where it ends. A polyline of subtype 2 is closed.
struct polyline_segment {
    double start, end;  // parameters
    double from[2], to[2];
};
struct polyline_data {
    std::vector<polyline_segment> segments;  // at least one
    bool closed;
};
// The segment's point at t, by its share of the segment's parameter range (its start for a
// segment of no parameter length).
void polyline_segment_point(const polyline_segment& s, double t, double point[2]);
// The polyline's segments (null for an entity of another class, one without segments or one
// whose values decrease); released with polyline_data_release.
polyline_data* polyline_data_load(const entity_tag* curve);
// The part of the polyline over the parameter range {start, end} (in either order), its end
// segments cut there; null when the range misses the polyline or is a single parameter.
polyline_data* polyline_data_restrict(const polyline_data* data, const double range[2]);
void polyline_data_release(polyline_data* data);
// The spline that draws the polyline walked forward (sense above 0) or backward, and its kind:
// kind 1, every join a corner: the polyline itself as a spline of order 2, a pole at each
// vertex, knots the distances in parameter from the first vertex walked; kind 2, some joins
// carry on their segment's direction at its rate: no rows here, a smoother spline is to be made
// segment by segment (knots and points left empty). points are (u, v) pairs.
struct polyline_spline {
    std::int32_t kind = 0;
    std::int32_t order = 0, count = 0, closed = 0;
    std::vector<double> knots, points;
};
std::int32_t polyline_spline_data_get(const polyline_data* data, std::int32_t sense,
                                      polyline_spline* out);
// The segment that holds the parameter (from 1; the first or last for one outside), and the
// point and derivative by the parameter there.
std::int32_t polyline_segment_of(const polyline_data* data, double t);
// 1 when segment k (from 2) carries on segment k - 1: the same direction at the same rate.
bool polyline_joins_carry_on(const polyline_data* data, std::int32_t k);
void polyline_point_at(const polyline_data* data, double t, double point[2], double derivative[2]);

// The length of the spline's curve between two of its parameters (its own knot values), summed
// over chords of samples steps per knot span. *failure is 1 (and *value 0) when the entity is no
// usable spline or the parameters lie outside its valid range.
void spline_measure(const entity_tag* spline, const double* t0, const double* t1,
                    const std::int32_t* samples, double* value, std::int32_t* failure);
