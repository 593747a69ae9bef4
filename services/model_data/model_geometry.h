// The geometry readers of the model-data services: what the model-to-drawing converters read of
// points, lines, arcs, conics, piecewise curves, rational B-splines, frames, two-point entities
// and class-29 records. Each takes the entity by address, answers through its out-parameters and
// returns 0, or MODEL_GEOMETRY_WRONG_CLASS (out-parameters untouched) when the entity is not of
// the class the reader reads. A proxy is read through its target and placed.
//
// The spline routines also rebuild a spline into a replacement entity, which the caller deletes
// with model_entity_delete once it has read it.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/model_data/model_data.h"


std::int32_t model_point_get(const entity_tag* entity, double point[3]);
std::int32_t model_line_get(const entity_tag* entity, double start[3], double end[3]);
// Start and end angle (radians), the centre in the arc's frame and the radius.
std::int32_t model_arc_get(const entity_tag* entity, double angles[2], double centre[3],
                           double* radius);

// The 13 conic values: parameter start and end, the plane's height z, three plane points (x, y),
// the two size values (half axes; the focal parameter of a parabola) and the sine and cosine of
// the axis direction. The plane points are two reserved points and the centre. A hyperbola's
// parameter values are the angles t of its points (a / cos t, b tan t), as it stores them.
constexpr std::int32_t MODEL_CONIC_RECORD = 13;
std::int32_t model_conic_record_get(const entity_tag* entity, double record[MODEL_CONIC_RECORD]);
// The 13 conic values as the conic stores them: as model_conic_record_get reads them, but not
// placed. A proxy is refused (MODEL_GEOMETRY_WRONG_CLASS): it stores no values of its own.
std::int32_t model_conic_stored_get(const entity_tag* entity, double record[MODEL_CONIC_RECORD]);
// The conic's implicit equation A x^2 + B x y + C y^2 + D x + E y + F = 0 in its frame's plane
// (coefficients A to F), and three pairs: the centre, the axis direction and the direction
// across it.
std::int32_t model_conic_coefficients_get(const entity_tag* entity, double coefficients[6],
                                          double pairs[6]);
// Pure form of the above from the conic's subtype and its 13 values.
void conic_coefficients(std::int32_t subtype, const double record[MODEL_CONIC_RECORD],
                        double coefficients[6], double pairs[6]);

// The vertices of a piecewise curve: their count, and vertex index (from 1): its parameter,
// point and tangent.
std::int32_t model_vertex_count_get(const entity_tag* entity, std::int32_t* count);
std::int32_t model_vertex_get(const entity_tag* entity, std::int32_t index, double* parameter,
                              double point[3], double tangent[3]);

// Whether the two cubic spans that meet at vertex index (from 1) of a piecewise curve have the
// same second derivative there (*same 1, else 0), and that derivative (the incoming span's).
// The end vertices of an open curve join nothing (*same 0); those of a closed curve (subtype 2,
// whose last vertex repeats its first point) join the last span to the first.
std::int32_t piecewise_join_get(const entity_tag* entity, std::int32_t index, std::int32_t* same,
                                double second[3]);

// A rational B-spline: its control-point count and order; then, into arrays of count + order
// knots and count homogeneous control points (x w, y w, z w, w), the count and order again, the
// kind word (the closed flags: 1 closed, 2 ending where it starts) and the periodic flag.
std::int32_t spline_size_get(const entity_tag* entity, std::int32_t* count, std::int32_t* order);
std::int32_t spline_data_get(const entity_tag* entity, std::int32_t* count, std::int32_t* order,
                             std::int16_t* kind, std::int16_t* periodic, double* knots,
                             double* poles);
// A replacement spline in the current model with the same curve and closed flags, its valid
// range [knot order, knot count + 1] (knots counted from 1) mapped onto [0, 1], and with first
// weight 1: 0 with it in *out, or MODEL_SPLINE_UNUSABLE (no entity made) when the order is
// outside 2 to 25, the count below the order, a knot decreasing, the valid range empty or a
// weight not positive.
std::int32_t spline_rebuild(std::int32_t count, std::int32_t order, std::int32_t flags,
                            const double* knots, const double* poles, entity_tag* out);
// A spline entity of the current model from its rows as they stand (knots not normalised): 0
// with it in *out, or MODEL_SPLINE_UNUSABLE (no entity made) for the rows spline_rebuild refuses.
std::int32_t spline_construct(std::int32_t count, std::int32_t order, std::int32_t flags,
                              const double* knots, const double* poles, entity_tag* out);
// Makes a spline entity of the current model from its rows (count + order knots, count
// homogeneous control points) and its closed flags.
entity_tag spline_entity_make(std::int32_t count, std::int32_t order, std::int32_t flags,
                              const double* knots, const double* poles);
// A conic entity of the current model: the sub-kind (2 ellipse, 3 parabola, 4 hyperbola) as its
// subtype, its 13 parameters (as conic_params_get reads them) and its frame entity.
void conic_entity_create(std::int32_t subkind, const double* params, entity_tag frame,
                         entity_tag* out);
// An empty piecewise cubic of the current model (subtype 1 open, 2 closed); then its vertices
// appended one at a time in order (seven doubles: parameter, point, tangent).
void piecewise_entity_create(std::int32_t subtype, entity_tag* out);
void piecewise_segment_append(entity_tag entity, const double* vertex);
// Deletes an entity that a conversion made in the model (a replacement spline).
void model_entity_delete(const entity_tag* entity);

// The nine doubles of a frame entity (class 55): its three axes.
std::int32_t frame_record_get(const entity_tag* entity, double frame[9]);
// The two points of a two-point entity (class 46).
std::int32_t two_points_get(const entity_tag* entity, double first[3], double second[3]);
// A class-29 record: its first six doubles as two points, then its value.
std::int32_t class29_record_get(const entity_tag* entity, double points[6], double* value);
