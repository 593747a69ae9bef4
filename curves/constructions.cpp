// Constructions on points, lines, planes and circles that answer with a status word instead of
// failing: a line against a plane, two lines in space, a segment against a line in the plane, the
// foot of a perpendicular, the tangent points from a point to a circle, the circle through three
// points and the conjugate of a frame. Every argument is an address, every routine answers 0 and
// keeps no state. Lengths are compared under the length entry of the tolerance table, so the
// constructions follow the model's unit.
#include <cmath>

#include "access/accessors.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "runtime/helpers.h"

namespace {

// Lengths, offsets and determinants are compared with zero in the model's length unit.

bool within_length(double a, double b) {
    std::int32_t flag = 0;
    within_tolerance(&a, &b, &TOLERANCE_LENGTH_KIND, &flag);
    return flag != 0;
}

double vector_length(const double* v) {
    double length = 0.0;
    vec3_norm(v, &length);
    return length;
}

double dot(const double* a, const double* b) {
    double out = 0.0;
    vec3_dot(a, b, &out);
    return out;
}

// out = p + s d.
void point_along(const double* p, double s, const double* d, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = p[i] + s * d[i];
}

// The direction made unit in place, or zero when its length is zero under the tolerance.
void unit_in_place(double* d) {
    const double length = vector_length(d);
    const double zero = 0.0;
    if (tolerance_equal(&length, &zero, &TOLERANCE_LENGTH_KIND)) {
        d[0] = d[1] = d[2] = 0.0;
        return;
    }
    for (int i = 0; i < 3; ++i) d[i] /= length;
}

}  // namespace

std::int32_t line_plane_intersect(const double* point, const double* direction, const double* plane,
                                  std::int32_t* status, double* out) {
    vec3_copy(point, out);
    const double along = dot(direction, plane);
    const double offset = plane[3] - dot(point, plane);
    if (within_length(along, 0.0)) {
        *status = within_length(offset, 0.0) ? 3 : 1;
        return 0;
    }
    *status = 2;
    point_along(point, offset / along, direction, out);
    return 0;
}

std::int32_t line_intersect_plane_point_normal(const double* point, const double* direction,
                                               const double* plane_point,
                                               const double* plane_normal, std::int32_t* status,
                                               double* out) {
    double unit_direction[3], plane[4];
    std::int32_t ok = 0;
    vec3_unit(direction, &ok, unit_direction);
    vec3_unit(plane_normal, &ok, plane);
    plane[3] = dot(plane, plane_point);
    return line_plane_intersect(point, unit_direction, plane, status, out);
}

std::int32_t line_line_intersect(const double* p1, double* d1, const double* p2, double* d2,
                                 std::int32_t* status, double* out) {
    unit_in_place(d1);
    unit_in_place(d2);
    *status = 1;
    double normal[3];
    std::int32_t crossing = 0;
    vec3_unit_cross(d1, d2, &crossing, normal);
    if (!crossing) {
        double apart = 0.0;
        point_offset_from_line(p1, p2, d2, &apart);
        if (within_length(apart, 0.0)) *status = 2;
        return 0;
    }
    double offset[3], volume = 0.0;
    vec3_sub(p2, p1, offset);
    vec3_triple_product(offset, d1, d2, &volume);
    *status = within_length(volume, 0.0) ? 4 : 3;
    // Line 2 meets the plane through line 1 that holds the common normal at the point of line 2
    // nearest to line 1: the meeting point itself when the lines meet.
    double plane_normal[3];
    std::int32_t ok = 0;
    vec3_unit_cross(d1, normal, &ok, plane_normal);
    std::int32_t plane_status = 0;
    line_intersect_plane_point_normal(p2, d2, p1, plane_normal, &plane_status, out);
    return 0;
}

std::int32_t distance_point_line(const double* point, const double* direction, const double* q,
                                 std::int32_t* status, double* foot, double* distance) {
    double offset[3], unit[3];
    std::int32_t ok = 0;
    vec3_sub(q, point, offset);
    vec3_unit(direction, &ok, unit);
    const double along = dot(unit, offset);
    const double length = vector_length(offset);
    if (within_length(std::fabs(along), length)) {
        *status = 2;
        vec3_copy(q, foot);
        *distance = 0.0;
        return 0;
    }
    *status = 1;
    point_along(point, along, unit, foot);
    *distance = within_length(length, along) ? 0.0 : std::sqrt(length * length - along * along);
    return 0;
}

std::int32_t circle_tangent_points_2d(const double* centre, const double* radius, const double* q,
                                      std::int32_t* status, double* t1, double* t2) {
    double offset[2], length = 0.0;
    vec2_sub(q, centre, offset);
    vec2_norm(offset, &length);
    const double excess = length - *radius;
    if (std::fabs(excess) <= std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND))) {
        *status = 2;
        t1[0] = q[0];
        t1[1] = q[1];
        return 0;
    }
    if (excess < 0.0) {
        *status = 1;
        return 0;
    }
    *status = 3;
    double angle = 0.0;
    angle_of_vector_2d(&offset[1], &offset[0], &angle);
    const double half = std::atan(std::sqrt(length * length - *radius * *radius) / *radius);
    t1[0] = centre[0] + *radius * std::cos(angle + half);
    t1[1] = centre[1] + *radius * std::sin(angle + half);
    t2[0] = centre[0] + *radius * std::cos(angle - half);
    t2[1] = centre[1] + *radius * std::sin(angle - half);
    return 0;
}

// The third axis is the unit normal of the plane of the three points, so that the arc from the
// first point through the second to the third turns positively about it. The frame also holds
// when the first and third points lie opposite each other on the circle, where their own cross
// product vanishes.
std::int32_t circle_through_three_points(const double* p1, const double* p2, const double* p3,
                                         double* frame, double* sweep, double* centre,
                                         double* radius, std::int32_t* status) {
    double a[3], b[3], normal[3];
    vec3_sub(p2, p1, a);
    vec3_sub(p3, p1, b);
    vec3_cross(a, b, normal);
    const double la = vector_length(a), lb = vector_length(b), ln = vector_length(normal);
    *status = 0;
    if (within_length(la, 0.0)) {
        *status = 1;
        return 0;
    }
    if (within_length(lb, 0.0)) {
        *status = 2;
        return 0;
    }
    if (within_length(ln, 0.0)) {
        *status = 3;
        return 0;
    }
    double e1[3], e2[3], e3[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = a[i] / la;
        e2[i] = b[i] / lb;
        e3[i] = normal[i] / ln;
    }
    // The centre is where the perpendicular bisectors of P1P2 and P1P3 meet.
    double mid_a[3], mid_b[3], along_a[3], along_b[3];
    std::int32_t ok = 0;
    point_along(p1, la / 2.0, e1, mid_a);
    point_along(p1, lb / 2.0, e2, mid_b);
    vec3_unit_cross(e1, e3, &ok, along_a);
    vec3_unit_cross(e2, e3, &ok, along_b);
    double found[3] = {p1[0], p1[1], p1[2]};
    std::int32_t meeting = 0;
    line_line_intersect(mid_a, along_a, mid_b, along_b, &meeting, found);
    double difference[3];
    vec3_sub(a, b, difference);
    const double r = vector_length(difference) * la * lb / (2.0 * ln);

    double x[3], y[3], to_p1[3], to_p2[3], to_p3[3];
    vec3_sub(p1, found, to_p1);
    vec3_sub(p2, found, to_p2);
    vec3_sub(p3, found, to_p3);
    vec3_unit(to_p1, &ok, x);
    vec3_unit_cross(e3, x, &ok, y);
    double z[3] = {e3[0], e3[1], e3[2]};
    double turn = 0.0, through = 0.0;
    vector_angle_about_axis(x, to_p3, z, &turn);
    vector_angle_about_axis(x, to_p2, z, &through);
    if (turn < through) {
        turn = FULL_TURN - turn;
        for (int i = 0; i < 3; ++i) {
            y[i] = -y[i];
            z[i] = -z[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        frame[i] = x[i];
        frame[3 + i] = y[i];
        frame[6 + i] = z[i];
    }
    vec3_copy(found, centre);
    *sweep = turn;
    *radius = r;
    return 0;
}

std::int32_t segment_line_intersect_2d(const double* a, const double* b, const double* q,
                                       const double* r, std::int32_t* flag, double* t, double* s,
                                       double* out) {
    const double d1[2] = {b[0] - a[0], b[1] - a[1]};
    const double d2[2] = {q[0] - r[0], q[1] - r[1]};
    const double det = d2[1] * d1[0] - d2[0] * d1[1];
    if (within_length(det, 0.0)) {
        *flag = 0;
        return 0;
    }
    *flag = 1;
    const double e[2] = {q[0] - a[0], q[1] - a[1]};
    *t = (e[0] * d2[1] - e[1] * d2[0]) / det;
    *s = (e[1] * d1[0] - e[0] * d1[1]) / det;
    out[0] = a[0] + *t * d1[0];
    out[1] = a[1] + *t * d1[1];
    return 0;
}

// The matrices are stored by columns; the point is carried through the frame's rows.
std::int32_t frame_conjugate_project(const double* frame, const double* point, const double* matrix,
                                     const double* offset, double* matrix_out, double* point_out) {
    double flattened[9], transposed[9], product[9];
    for (int k = 0; k < 9; ++k) flattened[k] = k < 6 ? frame[k] : 0.0;
    mat3_transpose(frame, transposed);
    mat3_product(flattened, matrix, product);
    mat3_product(product, transposed, matrix_out);
    double turned[3], moved[3];
    mat3_mul_vec(point, frame, turned);
    vec3_add(turned, offset, moved);
    mat3_mul_vec(moved, transposed, point_out);
    return 0;
}
