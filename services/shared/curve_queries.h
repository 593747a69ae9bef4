// Geometric questions asked of one curve entity through its curve evaluator: its shape (a point,
// a line, a plane curve or a space curve), whether it lies in a plane, the point of it nearest to
// a given point, the closest points of two curves, and whether a run of curves closes into a loop.
// The chains of curves that features are built from (model/rebuild/curve_chains.h) ask them.
// The curve is sampled at evenly spaced parameters and, for the nearest point, refined by
// Newton's method on the squared distance; curves of any class the evaluators know are treated
// alike.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct curve_evaluator;

// The shape of a curve: its kind, a point of it, two vectors spanning it and three measures.
// Point Q is the curve's first point; A runs from Q to the point of the curve farthest from it
// (measure 0 its length), B is the part of the farthest point from the line (Q, A) across A
// (measure 1 that distance), and measure 2 is the largest distance of the curve from the plane
// that A and B span.
constexpr std::int32_t CURVE_SHAPE_NONE = 0;        // no evaluator, or a single point
constexpr std::int32_t CURVE_SHAPE_LINEAR = 1;      // every point on the line (Q, A)
constexpr std::int32_t CURVE_SHAPE_PLANAR = 2;      // every point in the plane (Q, A, B)
constexpr std::int32_t CURVE_SHAPE_NOT_PLANAR = 3;  // a space curve
struct curve_shape {
    std::int32_t kind;
    double point[3];
    double a[3];
    double b[3];
    double measures[3];
};
// Lengths below this are taken as none when the shape is judged.
constexpr double CURVE_SHAPE_TOLERANCE = 1.0e-9;
// Samples taken over the curve's parameter range (both ends included).
constexpr std::int32_t CURVE_QUERY_SAMPLES = 64;
// The kind (also in out->kind); everything zero for CURVE_SHAPE_NONE.
std::int32_t curve_kind_query(entity_tag curve, curve_shape* out);
// The same for a curve already evaluated (null: CURVE_SHAPE_NONE).
std::int32_t curve_shape_of(curve_evaluator* evaluator, curve_shape* out);
// The unit normal of the plane the evaluated curve lies in and a point of that plane (the
// curve's first point); answers the shape kind, CURVE_SHAPE_PLANAR when the curve is planar, and
// a zero normal for any other kind.
std::int32_t curve_plane_normal_get(curve_evaluator* evaluator, double normal[3],
                                   double point_out[3]);

// Where a curve lies against the plane through the point with the normal (of any nonzero
// length): on it when no sample of the curve is farther from it than the tolerance.
constexpr std::int32_t CURVE_PLANE_ON = 1;
constexpr std::int32_t CURVE_PLANE_OFF = 2;
constexpr std::int32_t CURVE_PLANE_NO_GEOMETRY = 3;  // no evaluator, or a normal of no length
std::int32_t curve_plane_distance_query(entity_tag curve, const double normal[3],
                                        const double point[3], double tolerance);

// The point of the curve entity nearest to the point, with its parameter. The three constants
// are the refinement's length tolerance, its iteration limit and the number of samples the search
// starts from (CURVE_QUERY_SAMPLES when below 2). Status 0 when found, -1 when the entity is no
// curve the evaluators know (nothing written).
constexpr std::int32_t NEAREST_POINT_FAILED = -1;
constexpr double NEAREST_POINT_TOLERANCE = 1.0e-12;
constexpr double NEAREST_POINT_ITERATIONS = 50.0;
void geometry_query_eight(const double* point, const entity_tag* entity, const double* tolerance,
                          const double* iterations, const double* samples, double* nearest_out,
                          double* parameter_out, std::int32_t* status);

// The closest points of two curves: 1 with a point of each and their distance, 0 when either is
// no curve the evaluators know.
std::int32_t curve_closest_point_query(entity_tag a, entity_tag b, double point_a[3],
                                       double point_b[3], double* distance_out);

// Whether the curves, taken as a run, close into a loop: every end of every curve meets an end of
// another curve within the tolerance (a single curve whose ends meet closes by itself). Answers 1
// for a loop; otherwise 0 with the first curve that has an end meeting no other curve in
// *open_curve_out (0 for no curves).
std::int32_t curve_loop_query(std::int32_t count, const entity_tag* curves, double tolerance,
                              entity_tag* open_curve_out);
