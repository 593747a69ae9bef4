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

#include "entitydb/entity_tag.h"

constexpr std::int32_t MODEL_TOPOLOGY_NONE = 1220007;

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
// The edge's curve in model space and the coedge's range: a line between the edge's ends, an arc
// over the edge's angles, any other curve a spline that follows it within the approximation
// tolerance; range the part of that curve the edge covers as fractions of its parameter range
// (the whole, 0 to 1, for the curves made here) and params the edge's own parameters at its
// ends. *curve is 0 for an edge without a curve (a pole or apex).
std::int32_t coedge_curve_get(const std::int32_t* coedge, entity_tag* curve, double range[2],
                              double params[2]);
// The coedge's curve in the face's parameter space: a spline of points (u, v, 0), running with
// the edge, and its parameter range. Parameters of a plane are lengths and come in model units.
std::int32_t coedge_param_curve_get(const std::int32_t* coedge, entity_tag* curve, double range[2]);
// The coedge's point: where its parameter-space curve starts (u, v, and 0) and the surface's
// point there in model units (for an edge without a curve: its one point).
std::int32_t coedge_point_get(const std::int32_t* coedge, double uv[3], double point[3]);
