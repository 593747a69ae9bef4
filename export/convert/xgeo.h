// The exporter's own vector and matrix arithmetic: 2D, 3D and 4D vectors, 3x3 matrices, frames
// (a 3x3 matrix and a translation) and the 3x4 and 4x4 forms that the converters, the resolution
// of the drawing and the annotation placement use. Every routine works on arrays of doubles that
// the caller owns, allocates nothing and reports nothing. Near-exact values are snapped to exact
// ones by the tolerance tests at the end, so that an identity placement stays an identity.
//
// Layouts (all indices from 0):
//   vec2 x, y; vec3 x, y, z; vec4 four doubles;
//   mat3  nine doubles by rows: element (i, j) at 3i + j;
//   frame twelve doubles: a mat3 R (0-8), then the translation t (9-11);
//   mat34 twelve doubles, three rows of four: R in columns 0-2, the translation in column 3
//         (indices 3, 7, 11);
//   mat4  sixteen doubles by rows.
// Two transform conventions live side by side: the row forms treat a point as a row vector
// (p' = p R + t), the column forms as a column vector (p' = R p + t).
//
// Arguments named out receive the result and may not overlap the inputs; the forms whose names
// end in _to (and the in-place products) update their last argument and compute every element
// of it from the values it had before the call.
#pragma once

#include <cstdint>

// ---- Module constants -------------------------------------------------------------------------
// General tolerance of the equality and identity tests.
inline constexpr double XGEO_TOLERANCE = 1.0e-6;
// A length this close to one counts as exactly one in the scale splits.
inline constexpr double XGEO_UNIT_TOLERANCE = 1.0e-9;
// A determinant this close to +1 or -1 makes a matrix orthonormal.
inline constexpr double XGEO_ORTHONORMAL_TOLERANCE = 1.0e-6;
// Values strictly between the two tiny bounds are taken as zero.
inline constexpr double XGEO_TINY = 1.0e-13;
// The angle unit of the rotations: degrees.
inline constexpr double XGEO_ANGLE_FACTOR = 3.14159265358979323846 / 180.0;
// xgeo_vec3_round_unit rounds each component to a grid of this spacing.
inline constexpr double XGEO_ROUND_GRID = 1.0e-9;
// xgeo_plane_turn builds I + K w w^T: with -2 the mirror in the plane perpendicular to w.
inline constexpr double XGEO_PLANE_TURN_K = -2.0;

// ---- Vectors ------------------------------------------------------------------------------------
void xgeo_vec3_copy(const double* src, double* dst);
void xgeo_vec3_add_to(const double* a, double* b);                  // b = b + a
void xgeo_vec3_add(const double* a, const double* b, double* out);  // out = a + b
void xgeo_vec3_sub_from(const double* a, double* b);                // b = b - a
void xgeo_vec3_sub(const double* a, const double* b, double* out);  // out = b - a
void xgeo_vec3_mul_to(const double* a, double* b);                  // component by component
void xgeo_vec3_mul(const double* a, const double* b, double* out);
void xgeo_vec3_scale(const double* v, double s, double* out);  // out = s v
void xgeo_vec3_scale_b(const double* v, double s, double* out);
double xgeo_vec3_dot(const double* a, const double* b);
void xgeo_vec3_cross_to(const double* a, double* b);                  // b = a x b
void xgeo_vec3_cross(const double* a, const double* b, double* out);  // out = a x b
double xgeo_vec3_length(const double* v);
// A vector whose length xgeo_real_snap_tiny takes as zero becomes the zero vector.
void xgeo_vec3_normalize(double* v);
double xgeo_vec3_distance(const double* a, const double* b);

void xgeo_vec2_copy(const double* src, double* dst);
void xgeo_vec2_add_to(const double* a, double* b);
void xgeo_vec2_add(const double* a, const double* b, double* out);
void xgeo_vec2_sub_from(const double* a, double* b);
void xgeo_vec2_sub(const double* a, const double* b, double* out);  // out = b - a
void xgeo_vec2_mul_to(const double* a, double* b);
void xgeo_vec2_mul(const double* a, const double* b, double* out);
void xgeo_vec2_scale(const double* v, double s, double* out);
void xgeo_vec2_scale_b(const double* v, double s, double* out);
double xgeo_vec2_dot(const double* a, const double* b);
double xgeo_vec2_cross(const double* a, const double* b);  // a.x b.y - a.y b.x
double xgeo_vec2_length(const double* v);
void xgeo_vec2_normalize(double* v);  // the caller passes a nonzero vector
double xgeo_vec2_distance(const double* a, const double* b);

void xgeo_vec4_copy(const double* src, double* dst);
void xgeo_reals_copy(const double* src, double* dst, std::int32_t n);

// ---- Points and lines ---------------------------------------------------------------------------
// Distance of p from the line through q and r.
double xgeo_point_line_distance(const double* p, const double* q, const double* r);
// Foot of the perpendicular from p on the line through q and r.
void xgeo_point_line_foot(const double* p, const double* q, const double* r, double* out);

// ---- 3x3 matrices -------------------------------------------------------------------------------
void xgeo_mat3_copy(const double* src, double* dst);
void xgeo_mat3_add_to(const double* a, double* b);
void xgeo_mat3_add(const double* a, const double* b, double* out);
void xgeo_mat3_sub_from(const double* a, double* b);
void xgeo_mat3_sub(const double* a, const double* b, double* out);  // out = b - a
void xgeo_mat3_scale(double* m, double s);
void xgeo_mat3_transpose(const double* src, double* dst);
void xgeo_mat3_rows_normalize(double* m);
void xgeo_mat3_mul(const double* a, const double* b, double* out);  // out = a b
void xgeo_mat3_mul_b(const double* a, const double* b, double* out);
void xgeo_mat3_mul_ba(const double* a, const double* b, double* out);   // out = b a
void xgeo_mat3_mul_bat(const double* a, const double* b, double* out);  // out = b a^T
void xgeo_mat3_mul_bta(const double* a, const double* b, double* out);  // out = b^T a
void xgeo_mat3_post_mul(const double* m, double* x);                    // x = x m
void xgeo_mat3_tpre_mul(const double* m, double* x);                    // x = x^T m
void xgeo_mat3_mul_in_place(const double* a, double* b);                // b = a b
void xgeo_mat3_tmul_in_place(const double* a, double* b);               // b = a^T b
void xgeo_mat3_mul_t_in_place(const double* a, double* b);              // b = a b^T
double xgeo_mat3_det(const double* m);
// 1 when the determinant is +1 or -1 within XGEO_ORTHONORMAL_TOLERANCE.
std::int32_t xgeo_mat3_is_orthonormal(const double* m);
// 1 when no element of b - a exceeds XGEO_TOLERANCE in magnitude.
std::int32_t xgeo_mat3_equal_tol(const double* a, const double* b);
// 1 when m is the identity (snapped to the exact identity when near it), else 0.
std::int32_t xgeo_mat3_identity_snap(double* m);
// m = R m for the rotation about that axis by the angle in degrees.
void xgeo_mat3_rotate_x(double* m, double angle);
void xgeo_mat3_rotate_y(double* m, double angle);
void xgeo_mat3_rotate_z(double* m, double angle);
// Splits m into a scale (the length of row 0) and out = m / scale; the result tells whether out
// is orthonormal.
std::int32_t xgeo_mat3_scale_split(const double* m, double* scale, double* out);
// The same with a scale per row (three scales).
std::int32_t xgeo_mat3_rows_split(const double* m, double* scales, double* out);

// ---- Vector by matrix ---------------------------------------------------------------------------
void xgeo_vec3_row_mul(const double* v, const double* m, double* out);         // out = v m
void xgeo_vec3_row_mul_to(const double* m, double* v);                         // v = v m
void xgeo_mat3_apply(const double* v, const double* m, double* out);           // out = m v
void xgeo_mat3_apply_to(const double* m, double* v);                           // v = m v
void xgeo_frame_row_apply(const double* v, const double* frame, double* out);  // v R + t
void xgeo_frame_row_apply_to(const double* frame, double* v);
void xgeo_frame_apply(const double* v, const double* frame, double* out);  // R v + t
void xgeo_frame_apply_to(const double* frame, double* v);
void xgeo_mat4_apply_to(const double* m, double* v);      // v = M v (four doubles)
void xgeo_mat4_row_apply_to(const double* m, double* v);  // v = v M

// ---- Frames and 3x4 matrices --------------------------------------------------------------------
void xgeo_frame_copy(const double* src, double* dst);
void xgeo_frame_copy_b(const double* src, double* dst);
void xgeo_frame_copy_c(const double* src, double* dst);
void xgeo_frame_add_to(const double* a, double* b);
void xgeo_frame_add(const double* a, const double* b, double* out);
void xgeo_frame_sub_from(const double* a, double* b);
void xgeo_frame_sub(const double* a, const double* b, double* out);  // out = b - a
void xgeo_frame_mul_to(const double* a, double* b);                  // element by element
void xgeo_frame_mul(const double* a, const double* b, double* out);
// 1 when the frame is the identity with no translation (snapped to it when near), else 0.
std::int32_t xgeo_frame_identity_snap(double* frame);
std::int32_t xgeo_frame_scale_split(const double* frame, double* scale, double* out);
std::int32_t xgeo_frame_rows_split(const double* frame, double* scales, double* out);
// The row-form composition of A scaled by a with B scaled by b (scales split off first and
// applied to the product); 1 when both rotation parts are orthonormal.
std::int32_t xgeo_frame_compose_scaled(const double* frame_a, double a, const double* frame_b,
                                       double b, double* out);
// Row 0 = q x p, row 1 = p x row 0, row 2 = p.
void xgeo_frame_from_two_vectors(const double* p, const double* q, double* out);
void xgeo_mat34_scale(double* m, double s);  // R times s, the translation column unchanged
std::int32_t xgeo_mat34_identity_snap(double* m);
// Translation = column 3; scale = length of row 0 of R (not snapped to one); out = R / scale.
std::int32_t xgeo_mat34_split(const double* m, double* scale, double* out, double* translation);

// ---- Tolerance tests ----------------------------------------------------------------------------
// 1 with *x set to exactly 0 when x is zero (either sign) or strictly between -XGEO_TINY and
// XGEO_TINY, else 0.
std::int32_t xgeo_real_snap_tiny(double* x);
// The same test on a single-precision value, made on its bit pattern, with the bound 1e-13.
std::int32_t xgeo_float_snap_tiny(float* x);
std::int32_t xgeo_vec3_equal_tol(const double* p, const double* q);
std::int32_t xgeo_within(double a, double b, double c);  // |a - b| < |c|

// ---- Others -------------------------------------------------------------------------------------
// Normalises v, rounds each component to XGEO_ROUND_GRID and normalises again.
void xgeo_vec3_round_unit(double* v);
// The mirror in the vertical plane through p that holds the horizontal direction made from n (n
// changes: its z is cleared and it is normalised): m = I + K w w^T with w = unit(n x (0, 0, -1)),
// and t such that the row transform x m + t keeps p fixed. m = I and t = 0 when n is (0, 0, -1).
void xgeo_plane_turn(const double* p, double* n, double* m, double* t);
