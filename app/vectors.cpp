// Vector and frame helpers shared by the display pipeline, the converters and the geometry of the
// application modules. Every argument by address; nothing is allocated and nothing is reported.
#include <cmath>

#include "app/app.h"
#include "access/access.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/text_views/text_views.h"
#include "runtime/helpers.h"
#include "services/shared/model_services.h"

namespace {

// The tolerance kind of vec3_unit and vec2_unit: the scaled length tolerance.
// The normalisation tolerance of vec3_signed_angle and its zero-angle threshold.
constexpr double ANGLE_NORMALIZE_TOLERANCE = 1.0e-10;
constexpr double ZERO_ANGLE = 1.0e-12;
// The tolerance to which frames_match compares axis components.
constexpr double FRAME_TOLERANCE = 1.0e-6;
constexpr double FULL_TURN = 2.0 * 3.14159265358979323846;

// A single note, overwritten by each measurement; before the first one it reads as zeros.
struct PolylineNote {
    double first[3] = {0, 0, 0};
    double last[3] = {0, 0, 0};
    double length = 0;
};
constinit PolylineNote polyline_note;

// A length that within_tolerance matches with 0 gives ok 0 and zeros, which avoids dividing by it.
// The length is complete before the first write, so out may be v.
void unit_of(const double* v, std::int32_t n, std::int32_t* ok, double* out) {
    double square = 0;
    for (std::int32_t k = 0; k < n; ++k) square += v[k] * v[k];
    const double length = std::sqrt(square);
    const double zero = 0;
    std::int32_t within = 0;
    within_tolerance(&length, &zero, &TOLERANCE_LENGTH_KIND, &within);
    *ok = within ? 0 : 1;
    for (std::int32_t k = 0; k < n; ++k) out[k] = within ? 0.0 : v[k] / length;
}

// The tolerance is held against each component, not the length: (0.8, 0.8, 0) with tolerance 1 has
// length about 1.13 yet gives 0 and zeros. A tolerance above 0 keeps the division away from a zero
// length.
std::int32_t normalize_of(const double* v, std::int32_t n, double tolerance, double* length,
                          double* out) {
    bool reaches = false;
    double square = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        reaches = reaches || std::fabs(v[k]) >= tolerance;
        square += v[k] * v[k];
    }
    *length = reaches ? std::sqrt(square) : 0.0;
    for (std::int32_t k = 0; k < n; ++k) out[k] = reaches ? v[k] / *length : 0.0;
    return reaches ? 1 : 0;
}

void difference(const double* a, const double* b, double* out) {
    vec3_sub(a, b, out);
}

// Whether |a_i op b_i| <= t for the 1-based elements first to last.
bool elements_close(const double* a, const double* b, std::int32_t first, std::int32_t last,
                    double sign) {
    // With sign -1 the elements must be equal, with +1 opposite. The negated comparison makes a
    // NaN count as a mismatch.
    for (std::int32_t i = first; i <= last; ++i)
        if (!(std::fabs(a[i - 1] + sign * b[i - 1]) <= FRAME_TOLERANCE)) return false;
    return true;
}

}  // namespace

void vec3_unit(const double* v, std::int32_t* ok, double* out) {
    unit_of(v, 3, ok, out);
}
void vec2_unit(const double* v, std::int32_t* ok, double* out) {
    unit_of(v, 2, ok, out);
}
// ok is judged on the length of the cross product, so parallel vectors give 0.
void vec3_unit_cross(const double* u, const double* v, std::int32_t* ok, double* out) {
    double cross[3];
    vec3_cross(u, v, cross);
    vec3_unit(cross, ok, out);
}
std::int32_t vec3_normalize_tol(const double* v, double tolerance, double* length, double* out) {
    return normalize_of(v, 3, tolerance, length, out);
}
std::int32_t vec2_normalize_tol(const double* v, double tolerance, double* length, double* out) {
    return normalize_of(v, 2, tolerance, length, out);
}
// Works component by component, so out may be u or v. The factors are read again each time and
// must not lie inside out.
void vec3_lincomb(const double* a, const double* u, const double* b, const double* v, double* out) {
    for (std::int32_t k = 0; k < 3; ++k) out[k] = *a * u[k] + *b * v[k];
}
void vec2_lincomb(const double* a, const double* u, const double* b, const double* v, double* out) {
    for (std::int32_t k = 0; k < 2; ++k) out[k] = *a * u[k] + *b * v[k];
}
void vec2_dot(const double* a, const double* b, double* out) {
    *out = a[0] * b[0] + a[1] * b[1];
}
std::int32_t point2_copy(const double* source, double* destination) {
    destination[0] = source[0];
    destination[1] = source[1];
    return 0;
}

// Solves s*a + t*b = c by Cramer's rule. For a = (1, 0), b = (0, 2), c = (3, 4) the determinant is
// 2, so s = 6/2 = 3 and t = 4/2 = 2.
std::int32_t line2_solve(const double* a, const double* b, const double* c, double tolerance,
                         double* s, double* t) {
    const double det = a[0] * b[1] - b[0] * a[1];
    // Parallel directions end here, and so does a NaN determinant, because the test is negated.
    if (!(std::fabs(det) >= tolerance)) {
        *s = *t = HUGE_VAL;
        return 0;
    }
    *s = (c[0] * b[1] - b[0] * c[1]) / det;
    *t = (a[0] * c[1] - c[0] * a[1]) / det;
    return 1;
}

// Gives the turn from u to v, from 0 up to a full turn. Only the side the axis points to matters,
// not its length. From x to y about -z, s becomes -1, atan2 gives -pi/2 and the added turn makes
// it 3*pi/2. A vector too short to normalise also gives 0.
double vec3_signed_angle(const double* u, const double* v, const double* axis) {
    double uu[3], vv[3], length = 0;
    if (!vec3_normalize_tol(u, ANGLE_NORMALIZE_TOLERANCE, &length, uu) ||
        !vec3_normalize_tol(v, ANGLE_NORMALIZE_TOLERANCE, &length, vv))
        return 0.0;
    double c = 0, n[3], s = 0, along = 0;
    vec3_dot(uu, vv, &c);
    vec3_cross(uu, vv, n);
    vec3_norm(n, &s);
    vec3_dot(n, axis, &along);
    if (along < 0) s = -s;
    double angle = std::atan2(s, c);
    // Tested before the wrap, since an angle of -1e-13 would otherwise become almost a full turn.
    if (std::fabs(angle) < ZERO_ANGLE) return 0.0;
    if (angle < 0) angle += FULL_TURN;
    return angle;
}

// The first axis runs from origin to p, the third is normal to the plane that also holds q, and
// the second completes a right-handed frame. Status 2 means p is at the origin or q on the first
// axis; origin_out is then untouched, but frame may be partly written.
void point_pair_offsets(const double* origin, const double* p, const double* q, double* frame,
                        double* origin_out, std::int32_t* status) {
    double d[3];
    std::int32_t ok = 0;
    difference(p, origin, d);
    vec3_unit(d, &ok, frame);
    if (ok) {
        difference(q, origin, d);
        vec3_unit_cross(frame, d, &ok, frame + 6);
    }
    if (!ok) {
        *status = 2;
        return;
    }
    vec3_unit_cross(frame + 6, frame, &ok, frame + 3);
    vec3_copy(origin, origin_out);
    *status = 1;
}

void frame_from_points(const double* p_in, const double* q_in, const double* r_in,
                       const double* s_in, double* frame, std::int32_t* status) {
    // The adjustment gets writable copies, so the caller's points stay as given.
    double p[3], q[3], r[3], s[3];
    vec3_copy(p_in, p);
    vec3_copy(q_in, q);
    vec3_copy(r_in, r);
    vec3_copy(s_in, s);
    points_four_adjust(p, q, r, s);
    double d[3];
    std::int32_t ok = 0;
    difference(r, s, d);
    vec3_unit(d, &ok, frame);
    if (!ok) {
        *status = 2;
        return;
    }
    difference(p, q, d);
    vec3_unit(d, &ok, frame + 6);
    vec3_cross(frame + 6, frame, frame + 3);
    *status = 1;
}

void frame_from_entity_right(std::uint32_t entity, double* frame, double* origin) {
    double direction[3];
    entity_frame_service(entity, origin, direction);
    entity_orientation_matrix_get_ref(&entity, frame);
    vec3_copy(direction, frame + 6);
    double cross[3], sense = 0;
    vec3_cross(frame, frame + 3, cross);
    vec3_dot(cross, frame + 6, &sense);
    // The entity's direction has replaced the third axis, which can leave the frame left-handed.
    // Turning the second axis round corrects that and keeps the other two.
    if (sense < 0)
        for (std::int32_t k = 3; k < 6; ++k) frame[k] = -frame[k];
}

void view_origin_matrix_get(double* matrix, double* point) {
    current_view_origin_get(matrix, point);
}

void frames_match(std::int32_t* mode, const double* a, const double* b, std::int32_t* match) {
    *match = 0;
    if (*mode == 3) {
        if (elements_close(a, b, 1, 6, -1.0)) *match = 1;
        return;
    }
    // Opposite third axes are tried first and leave the mode alone; equal ones match below and set
    // it to 1. A caller passing 2 can thus tell from the mode which way the axes matched.
    if (*mode != 1 && elements_close(a, b, 7, 9, 1.0)) {
        *match = 1;
        return;
    }
    if (elements_close(a, b, 7, 9, -1.0)) {
        *mode = 1;
        *match = 1;
    }
}

// n must be at least 1, because the last point is taken at n - 1. One point gives length 0; (0, 0,
// 0), (3, 4, 0), (3, 4, 2) give 5 + 2 = 7.
void polyline_length_note(const void*, const std::int32_t* n, const double* points) {
    PolylineNote& note = polyline_note;
    vec3_copy(points, note.first);
    vec3_copy(points + 3 * (*n - 1), note.last);
    note.length = 0;
    for (std::int32_t i = 1; i < *n; ++i) {
        double step = 0;
        vec3_distance(points + 3 * (i - 1), points + 3 * i, &step);
        note.length += step;
    }
}

void polyline_length_noted(double* first, double* last, double* length) {
    vec3_copy(polyline_note.first, first);
    vec3_copy(polyline_note.last, last);
    *length = polyline_note.length;
}
