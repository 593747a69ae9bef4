// Comparisons of doubles under the session's tolerance table and the small numeric routines that
// the whole program calls: snapping a parameter to an interval, angles of vectors and their
// reduction into one turn, 2D and 3D distances, 3x3 and 4x4 matrices by columns, frames and
// extent boxes. Every argument is an address; the routines keep no state of their own and read
// the tolerance entry straight from the table the application modules keep up to date.
#include <cmath>

#include "access/accessors.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "runtime/f2c_routines.h"
#include "runtime/helpers.h"

namespace {
constexpr double HALF_TURN = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double THREE_HALVES_PI = 4.71238898038469;
constexpr double DEGREES_PER_RADIAN = 180.0 / HALF_TURN;

// The kind under which angles and parameters are compared with zero, and the kind of squared
// lengths.
// Below this |n_y| a frame's first axis is taken in the x-z plane.
constexpr double NORMAL_Y_THRESHOLD = 1.0e-6;
// angle_pick_of_two classes angles by quarter turns and, within the first and within the second
// quarter, keeps the angle farther from the quarter's start.
constexpr double QUARTER_CLASS_FACTOR = 2.0 / HALF_TURN;
constexpr double FIRST_QUARTER_START = 0.0;
constexpr double SECOND_QUARTER_START = HALF_PI;

// Takes its arguments by value so that constants and temporaries can be compared; within_tolerance
// itself wants addresses.
bool within(double a, double b, std::int32_t kind) {
    std::int32_t flag = 0;
    within_tolerance(&a, &b, &kind, &flag);
    return flag != 0;
}
bool near_zero(double a) {
    return within(a, 0.0, TOLERANCE_BASE_KIND);
}
}  // namespace

// ---- Tolerance tests
// -----------------------------------------------------------------------------

double tolerance_table_get(std::int32_t kind) {
    // The kind is used directly as the index, with no range check, so it must name an existing
    // entry. The table is read again on each call, so a rebuilt table takes effect at the next
    // comparison.
    return tolerance_table_entries()[kind];
}

std::int32_t within_tolerance(const double* a, const double* b, const std::int32_t* kind,
                              std::int32_t* out) {
    *out = std::fabs(*a - *b) <= std::fabs(tolerance_table_get(*kind)) ? 1 : 0;
    return 0;
}

std::int32_t compare_with_tolerance(const double* a, const double* b, const std::int32_t* sense,
                                    const std::int32_t* kind, std::int32_t* code) {
    // The entry keeps its sign here, while within_tolerance takes its magnitude.
    const double tol = tolerance_table_get(*kind);
    if (*sense == 1)
        *code = *a < *b - tol ? 1 : 2;
    else
        *code = *a > *b + tol ? 1 : 2;
    return 0;
}

std::int32_t point_within_tolerance_of(const double* p, const double* q, std::int32_t* flag) {
    *flag = 0;
    // The squared distance is compared without a root, which is why it needs a kind of its own:
    // that entry is in units of length squared.
    double squared = 0.0;
    distance_3d_squared(p, q, &squared);
    *flag = within(squared, 0.0, TOLERANCE_SQUARED_KIND) ? 1 : 0;
    return 0;
}

// ---- Parameters, angles and intervals -------------------------------------------------------

std::int32_t snap_point(double* x, const double* interval, const std::int32_t* kind,
                        std::int32_t* code) {
    // Codes run upwards along the interval: 1 below, 2 snapped to the low end, 3 inside, 4 snapped
    // to the high end, 5 above. Only codes 2 and 4 change x.
    const double lo = interval[0], hi = interval[1];
    // The low end is tested first, so in an interval shorter than the tolerance a value near both
    // ends goes to the low one.
    if (within(*x, lo, *kind)) {
        *x = lo;
        *code = 2;
    } else if (*x > lo) {
        if (within(*x, hi, *kind)) {
            *x = hi;
            *code = 4;
        } else {
            *code = *x > hi ? 5 : 3;
        }
    } else {
        *code = 1;
    }
    return 0;
}

std::int32_t param_snap_into_range(double* x, const double* interval, const std::int32_t* kind,
                                   std::int32_t* flag) {
    *flag = 1;
    const double lo = interval[0], hi = interval[1];
    // A value already inside is left untouched even when it is close to an end, unlike in
    // snap_point: with [1, 2] and tolerance 0.125, 1.0625 stays here but becomes 1 there. Only a
    // value outside is snapped, and flag 0 means it was too far away and is unchanged.
    if (lo <= *x && *x <= hi) return 0;
    if (within(*x, lo, *kind))
        *x = lo;
    else if (within(*x, hi, *kind))
        *x = hi;
    else
        *flag = 0;
    return 0;
}

// Brings the value into one period starting at 0, in place. A negative period leaves it alone.
void angle_reduce_period(double* value, const double* period) {
    const double p = *period;
    if (p < 0.0) return;
    // A value within tolerance of the full period counts as the start of the next one, so it
    // becomes 0 instead of staying just under the period.
    if (within(p, *value, TOLERANCE_BASE_KIND)) {
        *value = 0.0;
        return;
    }
    // Has to come before the remainders below, which divide by the period.
    if (near_zero(p)) return;
    if (*value > 0.0) {
        const double m = d_mod(value, period);
        *value = near_zero(m) ? 0.0 : m;
        return;
    }
    // The remainder is taken of the magnitude and then subtracted from the period: -pi/2 with a
    // full turn gives pi/2, then 3 pi/2. A near-zero remainder returns 0 at once, so -2 pi becomes
    // 0 and not 2 pi.
    const double magnitude = std::fabs(*value);
    const double m = d_mod(&magnitude, period);
    if (near_zero(m)) {
        *value = 0.0;
        return;
    }
    *value = p - m;
    // Catches a remainder just short of the period, whose difference from the period is almost
    // nothing.
    if (near_zero(*value)) *value = 0.0;
}

// The quarters of the reduced angles choose the result, but a chosen angle is returned as it was
// passed in, unreduced. With a in the first quarter and b beyond it the result is a half turn;
// with both in the same one of the first two quarters it is the farther from that quarter's start;
// other pairs give 0.
std::int32_t angle_pick_of_two(const double* a, const double* b, double* out) {
    double reduced_a = *a, reduced_b = *b;
    const double period = FULL_TURN;
    angle_reduce_period(&reduced_a, &period);
    angle_reduce_period(&reduced_b, &period);
    // A reduced angle lies in one of the four quarters. One that could not be reduced (infinite,
    // not a number, or too large for the period's remainder to mean anything) is read as the
    // first quarter instead of being converted to an integer it does not fit.
    const auto quarter = [](double angle) {
        // Truncation numbers the quarters from 0: 2.0 * 2 / pi is about 1.27, so 2.0 radians is in
        // quarter 1.
        const double q = std::trunc(angle * QUARTER_CLASS_FACTOR);
        return std::fabs(q) < 8.0 ? static_cast<std::int32_t>(q) : 0;
    };
    const std::int32_t qa = quarter(reduced_a), qb = quarter(reduced_b);
    // The comparison is strict, so at equal distances a is kept.
    const auto a_nearer = [&](double reference) {
        return std::fabs(reduced_a - reference) < std::fabs(reduced_b - reference);
    };
    *out = *a;
    if (qa < 1) {
        if (qb >= 1)
            *out = HALF_TURN;
        else if (a_nearer(FIRST_QUARTER_START))
            *out = *b;
    } else if (qa == 1 && qb == 1) {
        if (a_nearer(SECOND_QUARTER_START)) *out = *b;
    } else {
        *out = 0.0;
    }
    return 0;
}

// The interval runs from element first, counted from 1, to its mirror image counted from the end.
// With first 2 of 5 values these are elements 2 and 4. Values outside that interval map below 0 or
// above 1 and are not clipped.
void params_normalise(const std::int32_t* first, const std::int32_t* n, const double* values,
                      double* out) {
    const std::int32_t k = *first, count = *n;
    const double low = values[k - 1];
    const double span = values[count - k] - low;
    const double zero = 0.0;
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    // An interval within tolerance of zero length sets every output to 0, which avoids dividing by
    // it.
    const bool empty = tolerance_equal(&span, &zero, &kind) != 0;
    for (std::int32_t i = 0; i < count; ++i) out[i] = empty ? 0.0 : (values[i] - low) / span;
}

void params_normalise_range(const std::int32_t*, const std::int32_t* count, const double* values,
                            const double* range, double* out) {
    // The range is the divisor, so its two ends must differ. It is read again for each element and
    // must not overlap the output.
    for (std::int32_t i = 0; i < *count; ++i)
        out[i] = (values[i] - range[0]) / (range[1] - range[0]);
}

// Takes y before x, as atan2 does, and gives an angle from 0 up to one turn. The axis tests use an
// absolute tolerance, so the vector's length matters; y is tested first, and a null vector gives
// 0.
std::int32_t angle_of_vector_2d(const double* y, const double* x, double* angle) {
    if (near_zero(*y)) {
        *angle = *x < 0.0 ? HALF_TURN : 0.0;
    } else if (near_zero(*x)) {
        *angle = *y < 0.0 ? THREE_HALVES_PI : HALF_PI;
    } else {
        // The arctangent covers only the right half plane, so a turn is added in the fourth
        // quarter and a half turn on the left: (x, y) = (1, -1) gives -pi/4 + 2 pi = 7 pi/4, and
        // (-1, -1) gives pi/4 + pi = 5 pi/4.
        double a = std::atan(*y / *x);
        if (*x > 0.0 && *y < 0.0) a += FULL_TURN;
        if (*x < 0.0) a += HALF_TURN;
        *angle = a;
    }
    return 0;
}

std::int32_t angles_about_centre_2d(const double* p, const double* q, const double* c,
                                    double* out) {
    const double dp[2] = {p[0] - c[0], p[1] - c[1]};
    const double dq[2] = {q[0] - c[0], q[1] - c[1]};
    angle_of_vector_2d(&dp[1], &dp[0], &out[0]);
    angle_of_vector_2d(&dq[1], &dq[0], &out[1]);
    return 0;
}

// Same angles as angles_about_centre_2d, in degrees.
std::int32_t angles_about_centre_2d_scaled(const double* p, const double* q, const double* c,
                                           double* out) {
    angles_about_centre_2d(p, q, c, out);
    out[0] *= DEGREES_PER_RADIAN;
    out[1] *= DEGREES_PER_RADIAN;
    return 0;
}

std::int32_t vector_angle_about_axis(const double* u, const double* v, const double* axis,
                                     double* angle) {
    double unit_u[3], unit_v[3];
    std::int32_t ok_u = 0, ok_v = 0;
    // Unit vectors make the cross and dot products a sine and a cosine, so the absolute zero test
    // in angle_of_vector_2d does not depend on the input lengths.
    vec3_unit(u, &ok_u, unit_u);
    vec3_unit(v, &ok_v, unit_v);
    if (ok_u == 0 || ok_v == 0) {
        *angle = 0.0;
        return 0;
    }
    double normal[3], s = 0.0, side = 0.0, c = 0.0;
    vec3_cross(unit_u, unit_v, normal);
    vec3_norm(normal, &s);
    // Only the sign of this product is used, so the axis need not be a unit vector. A normal
    // against the axis makes the sine negative and the angle more than a half turn.
    vec3_dot(normal, axis, &side);
    if (side < 0.0) s = -s;
    vec3_dot(unit_u, unit_v, &c);
    angle_of_vector_2d(&s, &c, angle);
    return 0;
}

// ---- Distances and vectors ---------------------------------------------------------------------

std::int32_t distance_2d_squared(const double* p, const double* q, double* out) {
    const double dx = p[0] - q[0], dy = p[1] - q[1];
    *out = dx * dx + dy * dy;
    return 0;
}

std::int32_t distance_2d(const double* p, const double* q, double* out) {
    distance_2d_squared(p, q, out);
    *out = std::sqrt(*out);
    return 0;
}

std::int32_t distance_3d_squared(const double* p, const double* q, double* out) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    *out = dx * dx + dy * dy + dz * dz;
    return 0;
}

std::int32_t vec3_triple_product(const double* c, const double* u, const double* v, double* out) {
    double normal[3];
    vec3_cross(u, v, normal);
    vec3_dot(c, normal, out);
    return 0;
}

// The length of unit direction cross offset is the distance at right angles to the line, so d may
// have any nonzero length.
std::int32_t point_offset_from_line(const double* p, const double* q, const double* d,
                                    double* out) {
    double unit[3], offset[3], normal[3];
    std::int32_t ok = 0;
    vec3_unit(d, &ok, unit);
    vec3_sub(p, q, offset);
    vec3_cross(unit, offset, normal);
    vec3_norm(normal, out);
    return 0;
}

std::int32_t point_rotate_2d(const double* p, const double* c, const double* cosine,
                             const double* sine, double* out) {
    const double dx = p[0] - c[0], dy = p[1] - c[1];
    // Both coordinates are computed before either is stored, so the output may be the input point.
    const double x = c[0] + (*cosine * dx - *sine * dy);
    const double y = c[1] + (*sine * dx + *cosine * dy);
    out[0] = x;
    out[1] = y;
    return 0;
}

// ---- Matrices and frames -----------------------------------------------------------------------

std::int32_t mat3_times_vec3(const double* v, const double* m, double* out) {
    // Element (row i, column j) is m[i + 3 * j]. The local copy lets the output overlap the vector
    // or the matrix.
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i] * v[0] + m[i + 3] * v[1] + m[i + 6] * v[2];
    for (int i = 0; i < 3; ++i) out[i] = r[i];
    return 0;
}

// Computes m times a by sending each column of a through m, so a acts first on a vector. The
// output may be either input.
std::int32_t mat3_product(const double* m, const double* a, double* out) {
    double r[9];
    for (int j = 0; j < 3; ++j) mat3_times_vec3(a + 3 * j, m, r + 3 * j);
    for (int k = 0; k < 9; ++k) out[k] = r[k];
    return 0;
}

std::int32_t mat3_identity(double* m) {
    for (int k = 0; k < 9; ++k) m[k] = k % 4 == 0 ? 1.0 : 0.0;
    return 0;
}

// Column storage as in the 3x3 case, but the sums go straight to the output, so it must not
// overlap a or b.
std::int32_t mat4_product(const double* a, const double* b, double* out) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[i + 4 * k] * b[k + 4 * j];
            out[i + 4 * j] = sum;
        }
    return 0;
}

std::int32_t mat4_transpose(const double* src, double* dst) {
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[j + 4 * i] = src[i + 4 * j];
    for (int k = 0; k < 16; ++k) dst[k] = r[k];
    return 0;
}

// Widens r to a 4x4 matrix without translation and puts it in front of b, so b's translation
// column is turned too. The output must not be b, because mat4_product writes in place.
std::int32_t mat4_rotate_by_mat3(const double* r, const double* b, double* out) {
    double rotation[16] = {};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) rotation[i + 4 * j] = r[i + 3 * j];
    rotation[15] = 1.0;
    return mat4_product(rotation, b, out);
}

// Reads m by rows, unlike the other matrix routines here, so a matrix stored by columns has to be
// transposed first. The fourth coordinate divides the rest and must not be zero.
std::int32_t point_transform_projective(const double* p, const double* m, double* out) {
    double h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    for (int c = 0; c < 3; ++c) out[c] = h[c] / h[3];
    return 0;
}

// The normal must have unit length: it is copied as the third axis, and the second axis, normal
// cross first, is not rescaled.
void frame_from_normal(const double* normal, double* axes_out) {
    double first[3] = {normal[2], 0.0, -normal[0]};
    // Both candidates are perpendicular to the normal, but (nz, 0, -nx) vanishes for a normal
    // along y and (0, nz, -ny) for one along x. Testing ny avoids the null one: (0, 1, 0) gives
    // (0, 0, -1).
    if (std::fabs(normal[1]) > NORMAL_Y_THRESHOLD) {
        first[0] = 0.0;
        first[1] = normal[2];
        first[2] = -normal[1];
    }
    std::int32_t ok = 0;
    vec3_unit(first, &ok, axes_out);
    vec3_cross(normal, axes_out, axes_out + 3);
    vec3_copy(normal, axes_out + 6);
}

// The third axis keeps its direction, the second is straightened in the plane of the two, and the
// first is rebuilt from them without reading its old value. The flag is 0 if the third or second
// axis has no usable length.
std::int32_t frame_orthonormalise(double* frame, std::int32_t* flag) {
    double* first = frame;
    double* second = frame + 3;
    double* third = frame + 6;
    vec3_unit(third, flag, third);
    if (*flag == 0) return 0;
    vec3_unit(second, flag, second);
    if (*flag == 0) return 0;
    vec3_unit_cross(second, third, flag, first);
    vec3_unit_cross(third, first, flag, second);
    return 0;
}

// The box holds a low and a high value per axis, in pairs. The two tests are independent, so an
// inverted box takes both limits from its first point.
std::int32_t box_extend_point(const double* p, double* box) {
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < box[2 * axis]) box[2 * axis] = p[axis];
        if (p[axis] > box[2 * axis + 1]) box[2 * axis + 1] = p[axis];
    }
    return 0;
}

std::int32_t oriented_box_extent_add(const double* view_frame, const double* box_record,
                                     double* extent) {
    // Signs of (a, b, c) for the eight corners, in the order the extent is grown.
    static constexpr double CORNER_SIGNS[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1},
                                                  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},
                                                  {1, -1, 1},   {-1, -1, 1}};
    // The record is the centre followed by three half-edge vectors at 3, 6 and 9; each corner is
    // the centre plus or minus all three.
    const double* centre = box_record;
    for (const auto& signs : CORNER_SIGNS) {
        double corner[3];
        for (int c = 0; c < 3; ++c)
            corner[c] = centre[c] + signs[0] * box_record[3 + c] + signs[1] * box_record[6 + c] +
                        signs[2] * box_record[9 + c];
        extent_box_add_point(corner, view_frame, extent);
    }
    return 0;
}

std::uint8_t is_mode_1() {
    return get_session_mode() == 1 ? 1 : 0;
}
