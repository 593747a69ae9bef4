// The exporter's vector and matrix arithmetic (layouts and conventions in xgeo.h). Straight-line
// code on the caller's arrays; the in-place forms work on a local copy of their operands so that
// every element of a result comes from the values before the call.
#include "export/convert/xgeo.h"

#include <cmath>
#include <cstring>

namespace {

// Tiny bounds of the single-precision test as bit patterns: 1e-13 and -1e-13.
constexpr std::uint32_t FLOAT_TINY_BITS = 0x29E12E13u;
// The positive bound with the sign bit set: 0x29E12E13 | 0x80000000 = 0xA9E12E13. The two must
// stay a pair, or tiny values of the two signs would be cut at different magnitudes.
constexpr std::uint32_t FLOAT_NEGATIVE_TINY_BITS = 0xA9E12E13u;
constexpr std::uint32_t FLOAT_SIGN_BIT = 0x80000000u;

// The components come by value, so all three are computed before the first store. The updating
// forms depend on this when they pass expressions that read the vector being written.
void set3(double* v, double x, double y, double z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// k % 4 == 0 picks 0, 4 and 8, the diagonal of a matrix stored by rows.
void identity(double* m) {
    for (int k = 0; k < 9; ++k) m[k] = k % 4 == 0 ? 1.0 : 0.0;
}

// out = a b for 3x3 matrices by rows; out may not overlap a or b.
void product(const double* a, const double* b, double* out) {
    // Elements are stored while a and b are still being read, so a caller that updates a matrix in
    // place first takes a copy or a transpose of it and multiplies from that.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

// The identity test and snap shared by the three layouts: the diagonal at 0, 4, 8 (or 0, 5, 10),
// the other rotation elements where the layout has them, the translation where it has one.
std::int32_t identity_snap(double* m, const int* diagonal, const int* off_diagonal,
                           const int* translation) {
    bool exact = m[diagonal[0]] == 1.0 && m[diagonal[1]] == 1.0 && m[diagonal[2]] == 1.0;
    // A null translation stands for a layout without one: each of its loops then runs zero times.
    for (int k = 0; translation != nullptr && k < 3; ++k) exact = exact && m[translation[k]] == 0.0;
    if (exact) return 1;  // exact: already the identity (by its diagonal and translation)
    // Both tests end before the first write, so a matrix that is refused comes back unchanged. The
    // bound itself is refused: a diagonal element must differ from 1 by less than XGEO_TOLERANCE.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(m[diagonal[k]] - 1.0) >= XGEO_TOLERANCE) return 0;
    for (int k = 0; translation != nullptr && k < 3; ++k)
        if (std::fabs(m[translation[k]]) >= XGEO_TOLERANCE) return 0;
    for (int k = 0; k < 3; ++k) m[diagonal[k]] = 1.0;
    for (int k = 0; k < 6; ++k) m[off_diagonal[k]] = 0.0;
    for (int k = 0; translation != nullptr && k < 3; ++k) m[translation[k]] = 0.0;
    return 1;
}

// Length of a row snapped to one within the unit tolerance.
double row_scale(const double* row) {
    // With the snap, a row of length 1.0000000004 gets the scale 1.0 and row_divide then copies it
    // bit for bit; a length of 1.00000001 is outside the 1e-9 band and is kept as the scale.
    const double s = xgeo_vec3_length(row);
    return std::fabs(s - 1.0) < XGEO_UNIT_TOLERANCE ? 1.0 : s;
}

// Copies a row divided by its scale when the scale is a usable divisor other than one.
void row_divide(const double* row, double s, double* out) {
    // A scale of at most 1e-6 in magnitude is not divided by, which keeps a zero row from turning
    // into NaNs; the row is copied as it stands. A scale of exactly one skips the division too.
    const bool divide = std::fabs(s) > XGEO_TOLERANCE && s != 1.0;
    for (int k = 0; k < 3; ++k) out[k] = divide ? row[k] / s : row[k];
}

// Multiplies from the left, m = rotation m, so for row vectors the new rotation acts before what m
// already held: v (rotation m) = (v rotation) m.
void rotate(double* m, const double* rotation) {
    double before[9];
    xgeo_mat3_copy(m, before);
    product(rotation, before, m);
}

}  // namespace

// ---- Vectors ------------------------------------------------------------------------------------
void xgeo_vec3_copy(const double* src, double* dst) {
    set3(dst, src[0], src[1], src[2]);
}
void xgeo_vec3_add_to(const double* a, double* b) {
    set3(b, b[0] + a[0], b[1] + a[1], b[2] + a[2]);
}
void xgeo_vec3_add(const double* a, const double* b, double* out) {
    set3(out, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}
void xgeo_vec3_sub_from(const double* a, double* b) {
    set3(b, b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}
// The first argument is the one subtracted, so the result reads as the way from a to b: a = (1, 0,
// 0) and b = (4, 0, 0) give (3, 0, 0). The point and line routines below count on this order.
void xgeo_vec3_sub(const double* a, const double* b, double* out) {
    set3(out, b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}
void xgeo_vec3_mul_to(const double* a, double* b) {
    set3(b, b[0] * a[0], b[1] * a[1], b[2] * a[2]);
}
void xgeo_vec3_mul(const double* a, const double* b, double* out) {
    set3(out, a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}
void xgeo_vec3_scale(const double* v, double s, double* out) {
    set3(out, s * v[0], s * v[1], s * v[2]);
}
void xgeo_vec3_scale_b(const double* v, double s, double* out) {
    xgeo_vec3_scale(v, s, out);
}
double xgeo_vec3_dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void xgeo_vec3_cross_to(const double* a, double* b) {
    double before[3];
    xgeo_vec3_copy(b, before);
    xgeo_vec3_cross(a, before, b);
}
void xgeo_vec3_cross(const double* a, const double* b, double* out) {
    set3(out, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
double xgeo_vec3_length(const double* v) {
    return std::sqrt(xgeo_vec3_dot(v, v));
}
void xgeo_vec3_normalize(double* v) {
    double length = xgeo_vec3_length(v);
    // Without this test a zero vector would be divided by its zero length and become NaN. The snap
    // changes only the local length.
    if (xgeo_real_snap_tiny(&length) != 0) {
        set3(v, 0.0, 0.0, 0.0);
        return;
    }
    set3(v, v[0] / length, v[1] / length, v[2] / length);
}
double xgeo_vec3_distance(const double* a, const double* b) {
    double d[3];
    xgeo_vec3_sub(a, b, d);
    return xgeo_vec3_length(d);
}

void xgeo_vec2_copy(const double* src, double* dst) {
    dst[0] = src[0];
    dst[1] = src[1];
}
void xgeo_vec2_add_to(const double* a, double* b) {
    b[0] += a[0];
    b[1] += a[1];
}
void xgeo_vec2_add(const double* a, const double* b, double* out) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
}
void xgeo_vec2_sub_from(const double* a, double* b) {
    b[0] -= a[0];
    b[1] -= a[1];
}
void xgeo_vec2_sub(const double* a, const double* b, double* out) {
    out[0] = b[0] - a[0];
    out[1] = b[1] - a[1];
}
void xgeo_vec2_mul_to(const double* a, double* b) {
    b[0] *= a[0];
    b[1] *= a[1];
}
void xgeo_vec2_mul(const double* a, const double* b, double* out) {
    out[0] = a[0] * b[0];
    out[1] = a[1] * b[1];
}
void xgeo_vec2_scale(const double* v, double s, double* out) {
    out[0] = s * v[0];
    out[1] = s * v[1];
}
void xgeo_vec2_scale_b(const double* v, double s, double* out) {
    xgeo_vec2_scale(v, s, out);
}
double xgeo_vec2_dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1];
}
// The sign tells the turn: positive when b lies counterclockwise from a, as (1, 0) and (0, 1) give
// 1, and zero when the two are parallel.
double xgeo_vec2_cross(const double* a, const double* b) {
    return a[0] * b[1] - a[1] * b[0];
}
double xgeo_vec2_length(const double* v) {
    return std::sqrt(xgeo_vec2_dot(v, v));
}
void xgeo_vec2_normalize(double* v) {
    // Divides without the tiny test of the 3D form, hence the nonzero vector asked of the caller.
    const double length = xgeo_vec2_length(v);
    v[0] /= length;
    v[1] /= length;
}
double xgeo_vec2_distance(const double* a, const double* b) {
    double d[2];
    xgeo_vec2_sub(a, b, d);
    return xgeo_vec2_length(d);
}

void xgeo_vec4_copy(const double* src, double* dst) {
    xgeo_reals_copy(src, dst, 4);
}
// An n of zero or less copies nothing.
void xgeo_reals_copy(const double* src, double* dst, std::int32_t n) {
    for (std::int32_t k = 0; k < n; ++k) dst[k] = src[k];
}

// ---- Points and lines ---------------------------------------------------------------------------
double xgeo_point_line_distance(const double* p, const double* q, const double* r) {
    double d[3], w[3], c[3];
    xgeo_vec3_sub(q, r, d);
    xgeo_vec3_normalize(d);
    xgeo_vec3_sub(p, q, w);
    xgeo_vec3_cross(d, w, c);
    return xgeo_vec3_length(c);
}

void xgeo_point_line_foot(const double* p, const double* q, const double* r, double* out) {
    double d[3], w[3];
    xgeo_vec3_sub(q, r, d);
    xgeo_vec3_sub(q, p, w);
    // The position of the foot along the line, 0 at q and 1 at r, not limited to that range.
    // Dividing by d.d spares the square root; it also means that q and r must differ. For q = (0,
    // 0, 0), r = (4, 0, 0), p = (1, 5, 0): 4 / 16 = 0.25, and the foot is (1, 0, 0).
    const double along = xgeo_vec3_dot(d, w) / xgeo_vec3_dot(d, d);
    set3(out, q[0] + along * d[0], q[1] + along * d[1], q[2] + along * d[2]);
}

// ---- 3x3 matrices -------------------------------------------------------------------------------
void xgeo_mat3_copy(const double* src, double* dst) {
    xgeo_reals_copy(src, dst, 9);
}
void xgeo_mat3_add_to(const double* a, double* b) {
    for (int k = 0; k < 9; ++k) b[k] += a[k];
}
void xgeo_mat3_add(const double* a, const double* b, double* out) {
    for (int k = 0; k < 9; ++k) out[k] = a[k] + b[k];
}
void xgeo_mat3_sub_from(const double* a, double* b) {
    for (int k = 0; k < 9; ++k) b[k] -= a[k];
}
void xgeo_mat3_sub(const double* a, const double* b, double* out) {
    for (int k = 0; k < 9; ++k) out[k] = b[k] - a[k];
}
void xgeo_mat3_scale(double* m, double s) {
    for (int k = 0; k < 9; ++k) m[k] *= s;
}
void xgeo_mat3_transpose(const double* src, double* dst) {
    // The local result lets src and dst be the same matrix, since dst is written only after all of
    // src has been read.
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[3 * j + i] = src[3 * i + j];
    xgeo_mat3_copy(t, dst);
}
// Each row is treated by itself: the angles between rows stay as they were, and a row of tiny
// length becomes zero.
void xgeo_mat3_rows_normalize(double* m) {
    for (int i = 0; i < 3; ++i) xgeo_vec3_normalize(m + 3 * i);
}
void xgeo_mat3_mul(const double* a, const double* b, double* out) {
    product(a, b, out);
}
void xgeo_mat3_mul_b(const double* a, const double* b, double* out) {
    xgeo_mat3_mul(a, b, out);
}
void xgeo_mat3_mul_ba(const double* a, const double* b, double* out) {
    product(b, a, out);
}
void xgeo_mat3_mul_bat(const double* a, const double* b, double* out) {
    double at[9];
    xgeo_mat3_transpose(a, at);
    product(b, at, out);
}
void xgeo_mat3_mul_bta(const double* a, const double* b, double* out) {
    double bt[9];
    xgeo_mat3_transpose(b, bt);
    product(bt, a, out);
}
// For row vectors m acts after x: v (x m) = (v x) m. Only x is copied, so m may not be x itself.
void xgeo_mat3_post_mul(const double* m, double* x) {
    double before[9];
    xgeo_mat3_copy(x, before);
    product(before, m, x);
}
void xgeo_mat3_tpre_mul(const double* m, double* x) {
    // The transpose doubles as the copy of the old x, so no second local is needed.
    double xt[9];
    xgeo_mat3_transpose(x, xt);
    product(xt, m, x);
}
void xgeo_mat3_mul_in_place(const double* a, double* b) {
    double before[9];
    xgeo_mat3_copy(b, before);
    product(a, before, b);
}
// When a is orthonormal its transpose is its inverse, and this undoes xgeo_mat3_mul_in_place with
// the same a, up to rounding.
void xgeo_mat3_tmul_in_place(const double* a, double* b) {
    double at[9], before[9];
    xgeo_mat3_transpose(a, at);
    xgeo_mat3_copy(b, before);
    product(at, before, b);
}
void xgeo_mat3_mul_t_in_place(const double* a, double* b) {
    double bt[9];
    xgeo_mat3_transpose(b, bt);
    product(a, bt, b);
}
double xgeo_mat3_det(const double* m) {
    // Expansion along row 0.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}
// Decides by the determinant alone. Accepting -1 lets mirrored placements through, such as the I -
// 2 w w^T that xgeo_plane_turn builds.
std::int32_t xgeo_mat3_is_orthonormal(const double* m) {
    const double det = xgeo_mat3_det(m);
    return std::fabs(det - 1.0) <= XGEO_ORTHONORMAL_TOLERANCE ||
                   std::fabs(det + 1.0) <= XGEO_ORTHONORMAL_TOLERANCE
               ? 1
               : 0;
}
// The bound is inclusive here: a difference of exactly XGEO_TOLERANCE still counts as equal, while
// identity_snap refuses it.
std::int32_t xgeo_mat3_equal_tol(const double* a, const double* b) {
    for (int k = 0; k < 9; ++k)
        if (std::fabs(b[k] - a[k]) > XGEO_TOLERANCE) return 0;
    return 1;
}
std::int32_t xgeo_mat3_identity_snap(double* m) {
    static constexpr int diagonal[3] = {0, 4, 8};
    static constexpr int off_diagonal[6] = {1, 2, 3, 5, 6, 7};
    return identity_snap(m, diagonal, off_diagonal, nullptr);
}
// The signs are those of the row form: at 90 degrees the row vector (0, 1, 0) times the rotation
// gives (0, 0, 1), y going to z. Read as a column transform the same matrix turns the other way.
void xgeo_mat3_rotate_x(double* m, double angle) {
    const double c = std::cos(angle * XGEO_ANGLE_FACTOR), s = std::sin(angle * XGEO_ANGLE_FACTOR);
    const double rotation[9] = {1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c};
    rotate(m, rotation);
}
// In the row form a positive angle takes z towards x, which is why the minus sign sits in row 0
// here and not below the diagonal.
void xgeo_mat3_rotate_y(double* m, double angle) {
    const double c = std::cos(angle * XGEO_ANGLE_FACTOR), s = std::sin(angle * XGEO_ANGLE_FACTOR);
    const double rotation[9] = {c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c};
    rotate(m, rotation);
}
// In the row form a positive angle takes x towards y: (1, 0, 0) becomes (c, s, 0).
void xgeo_mat3_rotate_z(double* m, double angle) {
    const double c = std::cos(angle * XGEO_ANGLE_FACTOR), s = std::sin(angle * XGEO_ANGLE_FACTOR);
    const double rotation[9] = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
    rotate(m, rotation);
}
std::int32_t xgeo_mat3_scale_split(const double* m, double* scale, double* out) {
    // Row 0 alone sets the scale for all three rows. diag(2, 2, 2) gives scale 2 and the identity,
    // result 1; diag(2, 2, 3) gives scale 2 and diag(1, 1, 1.5), whose determinant 1.5 makes the
    // result 0. The outputs are filled in either case.
    const double s = row_scale(m);
    for (int i = 0; i < 3; ++i) row_divide(m + 3 * i, s, out + 3 * i);
    *scale = s;
    return xgeo_mat3_is_orthonormal(out);
}
std::int32_t xgeo_mat3_rows_split(const double* m, double* scales, double* out) {
    // Each row has its own divisor, so diag(2, 2, 3), which the single-scale split answers with 0,
    // gives the scales 2, 2, 3 and the identity here, result 1.
    for (int i = 0; i < 3; ++i) {
        scales[i] = row_scale(m + 3 * i);
        row_divide(m + 3 * i, scales[i], out + 3 * i);
    }
    return xgeo_mat3_is_orthonormal(out);
}

// ---- Vector by matrix ---------------------------------------------------------------------------
void xgeo_vec3_row_mul(const double* v, const double* m, double* out) {
    set3(out, v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
         v[0] * m[2] + v[1] * m[5] + v[2] * m[8]);
}
void xgeo_vec3_row_mul_to(const double* m, double* v) {
    double before[3];
    xgeo_vec3_copy(v, before);
    xgeo_vec3_row_mul(before, m, v);
}
void xgeo_mat3_apply(const double* v, const double* m, double* out) {
    set3(out, xgeo_vec3_dot(m, v), xgeo_vec3_dot(m + 3, v), xgeo_vec3_dot(m + 6, v));
}
void xgeo_mat3_apply_to(const double* m, double* v) {
    double before[3];
    xgeo_vec3_copy(v, before);
    xgeo_mat3_apply(before, m, v);
}
void xgeo_frame_row_apply(const double* v, const double* frame, double* out) {
    // Rotation first, then the translation, which is therefore never turned by R.
    xgeo_vec3_row_mul(v, frame, out);
    xgeo_vec3_add_to(frame + 9, out);
}
void xgeo_frame_row_apply_to(const double* frame, double* v) {
    double before[3];
    xgeo_vec3_copy(v, before);
    xgeo_frame_row_apply(before, frame, v);
}
void xgeo_frame_apply(const double* v, const double* frame, double* out) {
    xgeo_mat3_apply(v, frame, out);
    xgeo_vec3_add_to(frame + 9, out);
}
void xgeo_frame_apply_to(const double* frame, double* v) {
    double before[3];
    xgeo_vec3_copy(v, before);
    xgeo_frame_apply(before, frame, v);
}
// A plain product of four components, with no division by the last one. A v[3] of 1 adds column 3
// as a translation and a v[3] of 0 leaves it out.
void xgeo_mat4_apply_to(const double* m, double* v) {
    double before[4];
    xgeo_vec4_copy(v, before);
    for (int i = 0; i < 4; ++i)
        v[i] = m[4 * i] * before[0] + m[4 * i + 1] * before[1] + m[4 * i + 2] * before[2] +
               m[4 * i + 3] * before[3];
}
// The row counterpart: here row 3 (indices 12 to 14) acts as the translation, weighted by v[3].
void xgeo_mat4_row_apply_to(const double* m, double* v) {
    double before[4];
    xgeo_vec4_copy(v, before);
    for (int j = 0; j < 4; ++j)
        v[j] =
            before[0] * m[j] + before[1] * m[4 + j] + before[2] * m[8 + j] + before[3] * m[12 + j];
}

// ---- Frames and 3x4 matrices --------------------------------------------------------------------
void xgeo_frame_copy(const double* src, double* dst) {
    xgeo_reals_copy(src, dst, 12);
}
void xgeo_frame_copy_b(const double* src, double* dst) {
    xgeo_frame_copy(src, dst);
}
void xgeo_frame_copy_c(const double* src, double* dst) {
    xgeo_frame_copy(src, dst);
}
void xgeo_frame_add_to(const double* a, double* b) {
    for (int k = 0; k < 12; ++k) b[k] += a[k];
}
void xgeo_frame_add(const double* a, const double* b, double* out) {
    for (int k = 0; k < 12; ++k) out[k] = a[k] + b[k];
}
void xgeo_frame_sub_from(const double* a, double* b) {
    for (int k = 0; k < 12; ++k) b[k] -= a[k];
}
void xgeo_frame_sub(const double* a, const double* b, double* out) {
    for (int k = 0; k < 12; ++k) out[k] = b[k] - a[k];
}
void xgeo_frame_mul_to(const double* a, double* b) {
    for (int k = 0; k < 12; ++k) b[k] *= a[k];
}
void xgeo_frame_mul(const double* a, const double* b, double* out) {
    for (int k = 0; k < 12; ++k) out[k] = a[k] * b[k];
}
std::int32_t xgeo_frame_identity_snap(double* frame) {
    static constexpr int diagonal[3] = {0, 4, 8};
    static constexpr int off_diagonal[6] = {1, 2, 3, 5, 6, 7};
    static constexpr int translation[3] = {9, 10, 11};
    return identity_snap(frame, diagonal, off_diagonal, translation);
}
std::int32_t xgeo_frame_scale_split(const double* frame, double* scale, double* out) {
    xgeo_vec3_copy(frame + 9, out + 9);
    return xgeo_mat3_scale_split(frame, scale, out);
}
std::int32_t xgeo_frame_rows_split(const double* frame, double* scales, double* out) {
    xgeo_vec3_copy(frame + 9, out + 9);
    return xgeo_mat3_rows_split(frame, scales, out);
}
std::int32_t xgeo_frame_compose_scaled(const double* frame_a, double a, const double* frame_b,
                                       double b, double* out) {
    double scale_a = 1.0, scale_b = 1.0, rotation_a[9], rotation_b[9];
    const std::int32_t split_a = xgeo_mat3_scale_split(frame_a, &scale_a, rotation_a);
    const std::int32_t split_b = xgeo_mat3_scale_split(frame_b, &scale_b, rotation_b);
    product(rotation_a, rotation_b, out);
    const double k = scale_b * b;
    // Scaled only after the product above has used the pure rotation; done earlier, k would enter
    // the rotation part of out twice.
    xgeo_mat3_scale(rotation_b, k);
    double moved[3];
    xgeo_vec3_row_mul(frame_a + 9, rotation_b, moved);
    xgeo_vec3_add(moved, frame_b + 9, out + 9);
    // Touches the first nine elements only, so the translation just stored in out keeps its value.
    xgeo_mat3_scale(out, scale_a * a * k);
    return split_a == 1 && split_b == 1 ? 1 : 0;
}
// Writes the rotation part only; elements 9 to 11 of out are left as they are. Nothing is
// normalised: the rows are orthonormal when p and q are perpendicular unit vectors, as p = (0, 0,
// 1) and q = (0, 1, 0) give the identity. With p parallel to q, rows 0 and 1 are zero.
void xgeo_frame_from_two_vectors(const double* p, const double* q, double* out) {
    xgeo_vec3_cross(q, p, out);
    xgeo_vec3_cross(p, out, out + 3);
    xgeo_vec3_copy(p, out + 6);
}
void xgeo_mat34_scale(double* m, double s) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] *= s;
}
std::int32_t xgeo_mat34_identity_snap(double* m) {
    // Indices for rows of four, element (i, j) at 4i + j, with the translation in column 3.
    static constexpr int diagonal[3] = {0, 5, 10};
    static constexpr int off_diagonal[6] = {1, 2, 4, 6, 8, 9};
    static constexpr int translation[3] = {3, 7, 11};
    return identity_snap(m, diagonal, off_diagonal, translation);
}
std::int32_t xgeo_mat34_split(const double* m, double* scale, double* out, double* translation) {
    set3(translation, m[3], m[7], m[11]);
    // The length reads the first three doubles of m, which are row 0 of R; the translation element
    // at index 3 stays out of it.
    const double s = xgeo_vec3_length(m);
    // The stride changes from four to three: out is a plain mat3 of nine doubles.
    for (int i = 0; i < 3; ++i) row_divide(m + 4 * i, s, out + 3 * i);
    *scale = s;
    return xgeo_mat3_is_orthonormal(out);
}

// ---- Tolerance tests ----------------------------------------------------------------------------
std::int32_t xgeo_real_snap_tiny(double* x) {
    const double v = *x;
    // Negative zero compares equal to 0.0 and is rewritten as positive zero. A NaN fails every
    // comparison and is left alone with the result 0.
    if (v == 0.0 || (v > 0.0 && v < XGEO_TINY) || (v < 0.0 && v > -XGEO_TINY)) {
        *x = 0.0;
        return 1;
    }
    return 0;
}
std::int32_t xgeo_float_snap_tiny(float* x) {
    std::uint32_t bits = 0;
    // Copying the bytes reads the pattern without breaking the aliasing rules, as a cast pointer
    // would.
    std::memcpy(&bits, x, sizeof bits);
    const bool positive_tiny = bits < FLOAT_TINY_BITS;  // +0 included
    // Among floats of one sign the patterns, taken as unsigned integers, grow with the magnitude,
    // so a range of integers is a range of magnitudes. Negative zero is 0x80000000, the start of
    // this range; -1.0 is 0xBF800000, above its end, and is kept. Infinities and NaNs lie beyond
    // the bounds as well.
    const bool negative_tiny = bits >= FLOAT_SIGN_BIT && bits < FLOAT_NEGATIVE_TINY_BITS;
    if (!positive_tiny && !negative_tiny) return 0;
    *x = 0.0f;
    return 1;
}
std::int32_t xgeo_vec3_equal_tol(const double* p, const double* q) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(q[k] - p[k]) > XGEO_TOLERANCE) return 0;
    return 1;
}
// The sign of c is ignored and the comparison is strict, so a c of zero gives 0 even for equal a
// and b.
std::int32_t xgeo_within(double a, double b, double c) {
    return std::fabs(a - b) < std::fabs(c) ? 1 : 0;
}

// ---- Others -------------------------------------------------------------------------------------
void xgeo_vec3_round_unit(double* v) {
    // The grid is absolute, so the vector has to have length one before rounding for it to mean
    // the same precision for every input.
    xgeo_vec3_normalize(v);
    // Rounds to the nearest grid step: a component of 3e-10 gives floor(0.3 + 0.5) = 0, so noise
    // around an axis direction disappears. Rounding moves the length slightly off one, hence the
    // second normalisation.
    for (int k = 0; k < 3; ++k) v[k] = std::floor(v[k] / XGEO_ROUND_GRID + 0.5) * XGEO_ROUND_GRID;
    xgeo_vec3_normalize(v);
}

void xgeo_plane_turn(const double* p, double* n, double* m, double* t) {
    identity(m);
    set3(t, 0.0, 0.0, 0.0);
    n[2] = 0.0;
    xgeo_vec3_normalize(n);
    static constexpr double down[3] = {0.0, 0.0, -1.0};
    if (xgeo_vec3_equal_tol(n, down) != 0) return;
    double w[3];
    // n is horizontal by now, so w = (-n[1], n[0], 0), the horizontal normal of the mirror plane.
    // If n had no horizontal part, n and w are both zero, m stays the identity and t comes out as
    // zero.
    xgeo_vec3_cross(n, down, w);
    xgeo_vec3_normalize(w);
    // For n = (1, 0, 0), w is (0, 1, 0) and m becomes diag(1, -1, 1). The matrix is symmetric, so
    // it mirrors alike in the row and the column form.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[3 * i + j] += XGEO_PLANE_TURN_K * w[i] * w[j];
    double moved[3];
    xgeo_vec3_row_mul(p, m, moved);
    // t = p - p m, which makes p m + t equal to p. With the m above and p = (2, 3, 4), moved is
    // (2, -3, 4) and t is (0, 6, 0): y goes to 6 - y, the mirror in the plane y = 3.
    xgeo_vec3_sub(moved, p, t);
}
