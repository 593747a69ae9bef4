// The plane and corner services that planar profiles keep their pieces with: the signed distance
// of a point from a plane, the plane of a conic, of any plane curve and of two lines, where two
// curves meet (extended beyond their ranges where the curve's form allows it), the point of one
// end of a parameter range in a plane, and the corner between two consecutive pieces, either
// closed at the curves' meeting point or fitted to the next piece's start. Curves are model curve
// entities evaluated through their curve evaluators; parameters are the curve's own.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Two points closer than this meet; two lines within it of one plane lie in it.
constexpr double PROFILE_MEETING_TOLERANCE = 1e-6;

// The signed distance of the point from the plane through plane_point with the normal (of any
// nonzero length): *sign 1 when the point lies on the normal's side or in the plane, -1 behind.
// 0, or 1 for a normal of no length (nothing written).
std::int32_t plane_point_distance(const double point[3], const double normal[3],
                                  const double plane_point[3], std::int32_t* sign,
                                  double* distance);

// The plane of an arc (class 5: its centre, its first axis toward the angle 0) or of a conic
// (class 6: its first point): the origin and three unit axes, the third the normal. 0, or 1 for
// any other entity and for a conic whose points span no plane.
std::int32_t conic_plane_get(const entity_tag* curve, double origin_out[3], double axes_out[9]);

// Whether the curve lies in a plane.
constexpr std::int32_t CURVE_PLANARITY_NONE = 0;    // no curve, or a single point
constexpr std::int32_t CURVE_PLANARITY_LINE = 1;    // straight: no plane of its own
constexpr std::int32_t CURVE_PLANARITY_SPACE = 2;   // leaves every plane
constexpr std::int32_t CURVE_PLANARITY_PLANAR = 3;  // point and unit normal written
std::int32_t curve_planarity_get(const entity_tag* curve, std::int32_t* kind, double point_out[3],
                                 double normal_out[3]);

// A point carried by a placement record (13 doubles: the 3x3 rotation by columns, the
// translation, the scale) the way item_frame_scaled carries directions: out = transpose(R) x
// (point - translation) / scale (a scale of 0 divides by nothing).
void matrix_apply_point(const double point[3], const double record[13], double out[3]);

// The plane through two lines (class 3) that cross or run side by side: origin the first line's
// start, first axis along it, third axis the normal. *found 1, or 0 for skew lines, for one line
// given twice (or two on one carrier) and for entities that are not lines.
void line_pair_plane(const entity_tag* first, const entity_tag* second, double origin_out[3],
                     double axes_out[9], std::int32_t* found);

// Where the curves meet: *status 1 with the parameter on each curve and the two points (three
// doubles each), else 0. The search starts from their closest points and follows both curves
// beyond their ranges where their forms go on (lines and arcs), so two pieces that would meet
// when extended are found to. The placement is the plane the curves lie in (may be null).
void curve_pair_intersect(const entity_tag* first, const entity_tag* second, std::int32_t* status,
                          double parameters_out[2], double points_out[6],
                          const double* placement);

// The point of one end (0 the start, 1 the end) of the parameter range in the plane of the
// placement: coordinates along its first and second axis. 0, or 1 for an entity without curve.
std::int32_t curve_range_end_point(const entity_tag* curve, const double parameters[2],
                                   std::int32_t end, const double placement[12],
                                   double point_out[2]);

// ---- The corner between two consecutive pieces ---------------------------------------------------
// Mode 2: the curves meet, so the first piece ends and the second starts at the meeting point.
// Mode 1: they do not, so the first piece is fitted to end at its point nearest the second's start.
constexpr std::int32_t PROFILE_CORNER_FIT = 1;
constexpr std::int32_t PROFILE_CORNER_MEET = 2;
struct profile_corner {
    std::int32_t mode;
    double parameters[2];  // the meeting point's parameter on the first and on the second curve
};
// Looks at the corner between the two curves; the next calls read the result.
void profile_corner_begin(const entity_tag* first, const entity_tag* second,
                          const double* placement, profile_corner* corner);
void profile_corner_mode_get(const profile_corner* corner, std::int32_t* mode);
// Mode 2: the first piece's end parameter, the second piece's start parameter.
void profile_corner_adjust_first(const profile_corner* corner, double parameters[2]);
void profile_corner_adjust_second(const profile_corner* corner, double parameters[2]);
// Mode 1: the first piece's end parameter moves to its curve's point nearest the target; 0, or 1
// for an entity without curve (the parameters left).
std::int32_t profile_corner_fit(const entity_tag* curve, double parameters[2],
                                const double target[3]);

// Whether a row's curve can carry its range: *result 0 when the reference is a curve (its range,
// reals 0 and 1, brought inside the curve's interval unless the curve is closed), 1 otherwise.
void row_geometry_check(const entity_tag* reference, double* reals, std::int32_t* result);
