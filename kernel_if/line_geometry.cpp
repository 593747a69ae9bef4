// Line and plane routines on three-double vectors that the facet code and the accessors share, the
// point of a kernel entity, and the owning part of a model: the one placement in its owner that
// places a definition at the identity, through which entities are carried between the two
// current containers.
#include <cmath>

#include "app/app.h"
#include "archive/host.h"
#include "entitydb/handles.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"

namespace {
// Below this a direction counts as zero when it is made a unit vector.
constexpr double UNIT_TOLERANCE = 0.00001;
// |normal . direction| below this: the line runs parallel to the plane.
constexpr double PARALLEL_LIMIT = 1e-12;
// The determinant of the closest-point system below this: the lines run parallel.
constexpr double DETERMINANT_LIMIT = 1e-12;
// A cross product shorter than this: the two directions are parallel.
constexpr double CROSS_LIMIT = 1e-12;
// Parallel planes at least this far apart do not meet.
constexpr double PLANES_APART = 1e-8;
// A placement element within this of its identity value passes the identity test.
constexpr double IDENTITY_TOLERANCE = 1e-9;

double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void cross(const double* a, const double* b, double* out) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
double length(const double* v) {
    return std::sqrt(dot(v, v));
}
}  // namespace

void line_from_points(const double* p0, const double* p1, std::int32_t unit, double* origin_out,
                      double* direction_out) {
    double difference[3];
    for (int k = 0; k < 3; ++k) difference[k] = p1[k] - p0[k];
    for (int k = 0; k < 3; ++k) origin_out[k] = p0[k];
    double unit_vector[3], norm = 0.0;
    if (unit == 1 && vec3_normalize_tol(difference, UNIT_TOLERANCE, &norm, unit_vector) == 1) {
        for (int k = 0; k < 3; ++k) direction_out[k] = unit_vector[k];
        return;
    }
    for (int k = 0; k < 3; ++k) direction_out[k] = difference[k];
}

void point_along_line(const double* origin, const double* direction, double t, double* point_out) {
    for (int k = 0; k < 3; ++k) point_out[k] = origin[k] + t * direction[k];
}

std::int32_t line_through_points_plane_intersect(const double* p0, const double* p1,
                                                 const double* normal, double offset,
                                                 double* point_out, double* t_out) {
    double direction[3];
    for (int k = 0; k < 3; ++k) direction[k] = p1[k] - p0[k];
    const double along = dot(normal, direction);
    if (std::fabs(along) < PARALLEL_LIMIT) return 1;
    const double t = -(dot(normal, p0) + offset) / along;
    point_along_line(p0, direction, t, point_out);
    *t_out = t;
    return 0;
}

double plane_value(const double* normal, const double* point, double offset) {
    return dot(normal, point) + offset;
}

std::int32_t point_plane_projection(const double* point, const double* normal, double offset,
                                    double* point_out) {
    double along[3], t = 0.0;
    for (int k = 0; k < 3; ++k) along[k] = point[k] + normal[k];
    return line_through_points_plane_intersect(point, along, normal, offset, point_out, &t);
}

void lines_closest_parameters(const double* p0, const double* d0, const double* p1,
                              const double* d1, double* s_out, double* t_out) {
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = p0[k] - p1[k];
    const double a = dot(d0, d0), b = dot(d0, d1), c = dot(d1, d1);
    const double d = dot(d0, w), e = dot(d1, w);
    const double determinant = a * c - b * b;
    if (std::fabs(determinant) >= DETERMINANT_LIMIT) {
        *s_out = (b * e - c * d) / determinant;
        *t_out = (a * e - b * d) / determinant;
        return;
    }
    *s_out = 0.0;
    *t_out = 0.0;
    if (c > DETERMINANT_LIMIT)
        *t_out = e / c;  // the foot of p0 on the second line
    else if (a > DETERMINANT_LIMIT)
        *s_out = -d / a;  // the foot of p1 on the first line
}

double point_line_distance(const double* a, const double* b, const double* point) {
    double direction[3], unit_direction[3], offset[3], norm = 0.0;
    for (int k = 0; k < 3; ++k) direction[k] = b[k] - a[k];
    for (int k = 0; k < 3; ++k) offset[k] = point[k] - a[k];
    if (vec3_normalize_tol(direction, UNIT_TOLERANCE, &norm, unit_direction) != 1)
        return length(offset);
    double perpendicular[3];
    cross(unit_direction, offset, perpendicular);
    return length(perpendicular);
}

double lines_distance(const double* p, const double* d1, const double* q, const double* d2) {
    double normal[3], offset[3];
    cross(d1, d2, normal);
    const double norm = length(normal);
    if (norm < CROSS_LIMIT) {
        double q2[3];
        for (int k = 0; k < 3; ++k) q2[k] = q[k] + d2[k];
        return point_line_distance(q, q2, p);
    }
    for (int k = 0; k < 3; ++k) offset[k] = q[k] - p[k];
    return dot(normal, offset) / norm;
}

void point_line_projection(const double* point, const double* origin, const double* direction,
                           std::int32_t unit, double* point_out, double* t_out) {
    double offset[3];
    for (int k = 0; k < 3; ++k) offset[k] = point[k] - origin[k];
    double t = dot(offset, direction);
    if (unit == 0) {
        const double squared = dot(direction, direction);
        t = squared == 0.0 ? 0.0 : t / squared;  // exact: a zero direction has only its origin
    }
    point_along_line(origin, direction, t, point_out);
    *t_out = t;
}

double vector_angle(const double* a, const double* b) {
    double normal[3];
    cross(a, b, normal);
    return std::atan2(length(normal), dot(a, b));
}

std::int32_t planes_intersect(const double* normal_1, double offset_1, const double* normal_2,
                              double offset_2, double* point_out, double* direction_out) {
    double direction[3];
    cross(normal_1, normal_2, direction);
    if (std::fabs(direction[0]) < CROSS_LIMIT && std::fabs(direction[1]) < CROSS_LIMIT &&
        std::fabs(direction[2]) < CROSS_LIMIT) {
        // Parallel: compare the feet of the origin on the two planes.
        double foot_1[3], foot_2[3];
        plane_foot_of_origin(normal_1, offset_1, foot_1);
        plane_foot_of_origin(normal_2, offset_2, foot_2);
        double apart[3];
        for (int k = 0; k < 3; ++k) apart[k] = foot_1[k] - foot_2[k];
        return length(apart) >= PLANES_APART ? 1 : 0;
    }
    // A point of the line: the foot of the first plane's origin foot, moved within the first
    // plane (along normal_1 x direction) onto the second.
    double foot[3], across[3], far[3], t = 0.0;
    plane_foot_of_origin(normal_1, offset_1, foot);
    cross(direction, normal_1, across);
    for (int k = 0; k < 3; ++k) far[k] = foot[k] + across[k];
    line_through_points_plane_intersect(foot, far, normal_2, offset_2, point_out, &t);
    for (int k = 0; k < 3; ++k) direction_out[k] = direction[k];
    return 2;
}

void plane_foot_of_origin(const double* normal, double offset, double* point_out) {
    double unit_normal[3], norm = 0.0;
    vec3_normalize_tol(normal, 1e-10, &norm, unit_normal);
    for (int k = 0; k < 3; ++k) point_out[k] = -offset * unit_normal[k];
}

void kernel_point_get(std::uint32_t entity, std::int32_t* status, double* point_out) {
    kernel_point_record record{};
    kernel_point_query(entity_kernel_tag(entity), status, &record);
    if (*status != 1) kernel_point_copy(&record, point_out);
}

// ---- Owning part --------------------------------------------------------------------------------
namespace {
// Elements 1, 6, 11, 16 (counted from 1) are 1; the rotation's other elements and the
// translation (4, 8, 12) are 0. The last row's first three are not looked at.
bool placement_is_identity(const placement_matrix& m) {
    for (int i = 0; i < 12; ++i) {
        const double expected = i % 5 == 0 ? 1.0 : 0.0;
        if (std::fabs(m.element[i] - expected) > IDENTITY_TOLERANCE) return false;
    }
    return std::fabs(m.element[15] - 1.0) <= IDENTITY_TOLERANCE;
}
}  // namespace

std::uint8_t owner_placed_member(std::uint32_t owner, std::uint8_t check_live,
                                 std::uint32_t* member_out) {
    std::int32_t named = 0;
    std::uint32_t candidate = 0;
    if (host_callback_call_48(static_cast<std::int32_t>(owner_id_of(owner)), &named) ==
        HOST_HANDLED) {
        if (named == 0) return 0;
        candidate = static_cast<std::uint32_t>(named);
    } else {
        std::uint32_t cursor = 0;
        candidate = placement_record_next(owner, &cursor);
        if (candidate == 0 || placement_record_next(owner, &cursor) != 0) return 0;
    }
    if (check_live != 0 && handle_is_live(placement_record_placed(candidate)) == 0) return 0;
    placement_matrix placement{};
    child_placement_matrix_of(candidate, &placement);
    if (!placement_is_identity(placement)) return 0;
    *member_out = candidate;
    return 1;
}

std::uint8_t container_owner_member(std::uint32_t container_id, std::uint32_t* member_out) {
    return owner_placed_member(container_owner_handle(container_id), 0, member_out);
}

std::uint32_t container_owning_container(std::uint32_t container_id) {
    std::uint32_t member = 0;
    if (owner_placed_member(container_owner_handle(container_id), 1, &member) == 0) return 0;
    return owner_id_of(placement_record_placed(member));
}

namespace {
// The first instance in the owning container of the second current container that places the
// second container's owner, and the owning container's owner; 0 when there is none.
std::uint32_t first_attaching_instance(std::uint32_t* owning_owner_out) {
    const std::uint32_t second = current_second();
    const std::uint32_t owning = container_owning_container(second);
    if (owning == 0) return 0;
    *owning_owner_out = container_owner_handle(owning);
    std::int32_t count = 0;
    std::uint32_t* instances = nullptr;
    attached_instances_in_container(*owning_owner_out, container_owner_handle(second), &count,
                                    &instances);
    const std::uint32_t first = count > 0 ? instances[0] : 0;
    mem_free(instances);
    return first;
}
}  // namespace

std::uint32_t entity_in_second_context(std::uint32_t entity) {
    if (handle_container(entity) == current_second()) return entity;
    std::uint32_t owning_owner = 0;
    const std::uint32_t instance = first_attaching_instance(&owning_owner);
    if (instance == 0) return 0;
    return occurrence_map(instance, first_member_handle(owning_owner), entity);
}

std::uint32_t entity_in_owner_context(std::uint32_t entity) {
    if (owner_handle(entity) == 0) return 0;
    std::uint32_t owning_owner = 0;
    const std::uint32_t instance = first_attaching_instance(&owning_owner);
    if (instance == 0) return 0;
    const std::uint32_t member = first_member_handle(owning_owner);
    if (entity == instance) return member;
    return occurrence_map(member, instance, entity);
}
