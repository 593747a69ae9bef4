// Small numeric helpers of the exporter for angles and conics: a conic's or arc's stored parameter
// pair made into a start angle within one turn and an end angle, the implicit equation of a conic
// in its own plane, the scale-up of small coefficient rows, the equalising of nearly equal values,
// a point on a circle, and the tests of two directions for being parallel or perpendicular with
// the angle between them. They work on values and on arrays that the caller owns and keep no
// state. They build on the vector arithmetic of xgeo.h.
#pragma once

#include <cstdint>

// One full turn of the parameter pairs, in radians.
inline constexpr double CONIC_FULL_TURN = 6.283185307179586;
// A start parameter closer to zero than this is taken as zero.
inline constexpr double CONIC_ANGLE_TOLERANCE = 1.0e-9;
// reals_equalize replaces values that lie strictly within this distance of their mean.
inline constexpr double REALS_EQUAL_TOLERANCE = 1.0e-9;
// The two direction tests compare the arc sine of a value clamped to this bound.
inline constexpr double VECTORS_CLAMP_BOUND = 1.0;
// What vectors_angle answers for parallel and for perpendicular directions.
inline constexpr double VECTORS_PARALLEL_ANGLE = 0.0;
inline constexpr double VECTORS_PERPENDICULAR_ANGLE = 1.5707963267948966;

// The status of conic_implicit_coeffs for a sub-kind that is no ellipse, parabola or hyperbola.
inline constexpr std::int32_t CONIC_KIND_UNKNOWN = -21;

// Turns the stored parameter pair (start, end) into a start within [0, one turn) and the end that
// keeps the span; a span above one turn becomes exactly one turn.
void conic_params_convert(double* start, double* end);

// The six coefficients (A, B, C, D, E, F) of A x^2 + B xy + C y^2 + D x + E y + F = 0 in the
// conic's own plane, for sub-kind 2 (ellipse with semi-axes a along x and b along y; a row of
// small values is scaled up by reals_normalize_small), 3 (parabola y^2 = a x) and 4 (hyperbola
// with semi-axes a and b). Any other sub-kind gives CONIC_KIND_UNKNOWN and leaves out alone.
std::int32_t conic_implicit_coeffs(std::int32_t sub_kind, double a, double b, double* out);

// When the largest magnitude m of the n values is above zero and below one, divides every value
// by m and returns m; otherwise leaves them and returns 0.
double reals_normalize_small(std::int32_t n, double* values);

// When every one of the n values lies strictly within REALS_EQUAL_TOLERANCE of their mean, sets
// them all to the mean and returns 1; otherwise leaves them and returns 0. n <= 0 returns 1.
std::int32_t reals_equalize(std::int32_t n, double* values);

// out = centre + r (cos angle, sin angle) in the plane.
void circle_point_2d(const double* centre, double r, double angle, double* out);

// The distance of two points in space.
double xgeo_point_distance(const double* a, const double* b);

// Parallel test of two unit directions: *out = |p x q|, clamped to VECTORS_CLAMP_BOUND. When the
// arc sine of it is smaller than tol in magnitude, *out = 0 and the result is 1; else 0.
std::int32_t vectors_parallel_test(const double* p, const double* q, double tol, double* out);
// Perpendicular test of two unit directions: the same with *out = p . q (clamped to the bound in
// magnitude, keeping its sign).
std::int32_t vectors_dot_test(const double* p, const double* q, double tol, double* out);
// The angle between two unit directions: VECTORS_PARALLEL_ANGLE when they pass the parallel test,
// VECTORS_PERPENDICULAR_ANGLE when they pass the perpendicular test, else atan2(|p x q|, p . q).
double vectors_angle(const double* p, const double* q, double tol);
