// Geometric services of the shared model services that the kernel interface's point, ray and
// intersection queries lean on: boxes of kernel geometry and their union, a ray clipped to a box,
// the intersection of a curve with another kernel entity as kernel lists, kernel answers carried
// back into an entity's model (points placed and scaled, length parameters scaled), and the
// kernel geometry of entities that the kernel does not hold.
#include <algorithm>
#include <cmath>
#include <limits>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t REALS = 10002;
constexpr std::int32_t NO_INTERSECTION = 157;
constexpr std::int32_t BAD_ARGUMENT = 22;  // an entity the kernel has no geometry for
}  // namespace

void geometry_box_of(std::int32_t geometry, double box[6], std::int32_t* error) {
    *error = 0;
    kernel_entry_094(&geometry, box, error);
}

void box_merge(const double a[6], const double b[6], double out[6], std::int32_t* error) {
    for (int k = 0; k < 3; ++k)
        if (a[k] > a[3 + k] || b[k] > b[3 + k]) {
            *error = BAD_ARGUMENT;  // an empty box has nothing to merge
            return;
        }
    for (int k = 0; k < 3; ++k) {
        out[k] = std::min(a[k], b[k]);
        out[3 + k] = std::max(a[3 + k], b[3 + k]);
    }
    *error = 0;
}

std::int32_t segment_box_clip(const double point[3], const double direction[3], const double box[6],
                              double t_out[2]) {
    double t0 = -std::numeric_limits<double>::infinity();
    double t1 = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (direction[k] == 0.0) {  // exact: the line runs parallel to this pair of sides
            if (point[k] < box[k] || point[k] > box[3 + k]) return 0;
            continue;
        }
        double near = (box[k] - point[k]) / direction[k];
        double far = (box[3 + k] - point[k]) / direction[k];
        if (near > far) std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1) return 0;
    }
    t_out[0] = t0;
    t_out[1] = t1;
    return 1;
}

void curve_set_intersect(std::int32_t curve, std::int32_t other, const double box[6],
                         std::int32_t lists_out[4], std::int32_t* count_out, std::int32_t* error) {
    std::fill(lists_out, lists_out + 4, 0);
    *count_out = 0;
    *error = 0;
    std::int32_t box_list = 0, kind = REALS, six = 6, append = 0;
    kernel_entry_060(&kind, &box_list, error);
    if (*error != 0) return;
    kernel_entry_205(&box_list, &append, &six, box, error);
    const std::int32_t option_count = 1, option = KERNEL_INTERSECT_BOX;
    if (*error == 0)
        kernel_entry_146(&curve, &other, &option_count, &option, &box_list, count_out,
                         &lists_out[0], &lists_out[1], &lists_out[2], &lists_out[3], error);
    std::int32_t ignored = 0;
    kernel_entry_088(&box_list, &ignored);
    if (*error == NO_INTERSECTION) {  // they do not meet: no points, no error
        *error = 0;
        *count_out = 0;
    }
}

void point_to_model(std::uint32_t entity, const double kernel_point[3], double point_out[3]) {
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(entity, &factor, &inverse);
    double scaled[3];
    for (int k = 0; k < 3; ++k) scaled[k] = kernel_point[k] * factor;
    if (is_proxy_handle(entity) != 0) {
        transform_point_by_placement(scaled, entity, point_out);
        return;
    }
    std::copy(scaled, scaled + 3, point_out);
}

double curve_parameter_of(std::int32_t curve, const double kernel_point[3]) {
    double t = 0.0;
    std::int32_t error = 0;
    kernel_entry_107(&curve, kernel_point, &t, &error);
    return error == 0 ? t : 0.0;
}

void parameters_to_model(std::uint32_t entity, std::int32_t count, double* parameters) {
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag == 0 || tag == -1) return;
    std::int32_t geometry = 0;
    if (kernel_entity_geometry_get(tag, &geometry) != 0 || geometry == 0) geometry = tag;
    std::int32_t kind = 0, error = 0;
    double point[3], first[3], second[3], l1 = 0.0, l2 = 0.0;
    std::int32_t orientation = 0;
    kernel_entry_193(&geometry, &kind, point, first, second, &l1, &l2, &error);
    if (error != 0 || kind != KERNEL_LINE) {
        error = 0;
        kernel_entry_199(&geometry, &kind, point, first, &l1, &l2, &orientation, &error);
        if (error != 0 || kind != KERNEL_PLANE) return;  // angles and other parameters: as they are
    }
    // Lines and planes are parametrised by length.
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(entity, &factor, &inverse);
    for (std::int32_t k = 0; k < count; ++k) parameters[k] *= factor;
}

namespace {
// The unit normal about which three points of a circle, in this order, run anticlockwise; false
// when they lie on one line.
bool circle_normal(const double* a, const double* b, const double* c, double normal[3]) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0)) return false;
    for (int k = 0; k < 3; ++k) normal[k] = n[k] / length;
    return true;
}

// A free kernel circle of an arc entity, running from its start to its end about the normal the
// arc's points give (a whole circle takes its points at thirds).
void arc_kernel_curve(entity_tag tag, std::int32_t* curve_out, double start[3], double end[3],
                      std::int32_t* error) {
    double block[6];
    arc_block_model_get(tag, block);
    const double zero = 0.0, half = 0.5, one = 1.0, third = 1.0 / 3.0, two_thirds = 2.0 / 3.0;
    double middle[3], later[3];
    if (curve_point_at(&tag, &zero, start) != 0 || curve_point_at(&tag, &one, end) != 0 ||
        curve_point_at(&tag, &half, middle) != 0) {
        *error = BAD_ARGUMENT;
        return;
    }
    double normal[3];
    bool found = circle_normal(start, middle, end, normal);
    if (!found) {
        (void)curve_point_at(&tag, &third, middle);
        (void)curve_point_at(&tag, &two_thirds, later);
        found = circle_normal(start, middle, later, normal);
    }
    if (!found || !(block[5] > 0.0)) {
        *error = BAD_ARGUMENT;
        return;
    }
    kernel_entry_034(block + 2, normal, block + 5, curve_out, error);
}
}  // namespace

void geometry_pair_query(std::uint32_t entity, std::int32_t* curve_out, double start[3],
                         double end[3], std::int32_t* error) {
    const entity_tag tag = entity;
    *curve_out = 0;
    std::fill(start, start + 3, 0.0);
    std::fill(end, end + 3, 0.0);
    const std::int32_t class_code = entity_class_code(&tag);
    *error = 0;
    if (class_code == CLASS_LINE.value) {
        // A free kernel line through the end points, running from the start to the end.
        double ends[6];
        line_endpoints_get(&tag, ends);
        std::copy(ends, ends + 3, start);
        std::copy(ends + 3, ends + 6, end);
        const double along[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        kernel_entry_059(start, along, curve_out, error);
        return;
    }
    if (class_code == CLASS_ARC.value) return arc_kernel_curve(tag, curve_out, start, end, error);
    // Kernel-backed entities are asked of the kernel itself; other curves have no kernel
    // geometry.
    *error = class_code == CLASS_COMPOUND.value ? 0 : BAD_ARGUMENT;
}

void entity_kernel_geometry_make(std::uint32_t entity, std::int32_t* geometry_out,
                                 std::int32_t* error) {
    const entity_tag tag = entity;
    *geometry_out = 0;
    *error = entity_class_code(&tag) == CLASS_COMPOUND.value ? 0 : BAD_ARGUMENT;
}

std::uint8_t real_value_special(double value) {
    return std::isfinite(value) ? 0 : 1;
}
