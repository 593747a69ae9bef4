// Where an entity lies against a plane: the range of the signed distances of its geometry from
// the plane, and the side that range gives with a tolerance. Points and lines are read from their
// entities; a kernel-backed entity (a body, face or edge) answers from the kernel's own geometry,
// through its points farthest along the plane's normal and against it, so a body is measured by
// its real surfaces and not by a box around them. The axes of an entity are those of the frame it
// is placed in, at the first point of its geometry.
#include "services/shared/model_services.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"

namespace {

double plane_distance(const double plane[4], const double point[3]) {
    return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

// The point carried by the placement (16 doubles by rows: rotation and translation, the last
// element its divisor); null leaves it where it is.
void placed(const double* placement, const double point[3], double out[3]) {
    if (placement == nullptr) {
        std::copy(point, point + 3, out);
        return;
    }
    const double divisor = placement[15] != 0.0 ? placement[15] : 1.0;
    for (int row = 0; row < 3; ++row)
        out[row] = (placement[4 * row] * point[0] + placement[4 * row + 1] * point[1] +
                    placement[4 * row + 2] * point[2] + placement[4 * row + 3]) /
                   divisor;
}

// Two unit vectors across the direction, to break ties between equally far points.
void across(const double direction[3], double second[3], double third[3]) {
    const int smallest = std::fabs(direction[0]) <= std::fabs(direction[1])
                             ? (std::fabs(direction[0]) <= std::fabs(direction[2]) ? 0 : 2)
                             : (std::fabs(direction[1]) <= std::fabs(direction[2]) ? 1 : 2);
    double axis[3] = {0.0, 0.0, 0.0};
    axis[smallest] = 1.0;
    second[0] = direction[1] * axis[2] - direction[2] * axis[1];
    second[1] = direction[2] * axis[0] - direction[0] * axis[2];
    second[2] = direction[0] * axis[1] - direction[1] * axis[0];
    third[0] = direction[1] * second[2] - direction[2] * second[1];
    third[1] = direction[2] * second[0] - direction[0] * second[2];
    third[2] = direction[0] * second[1] - direction[1] * second[0];
}

// The kernel entity's points farthest along the direction and against it, in the model (unit
// factor applied). False when the kernel answers neither.
bool kernel_extremes(std::uint32_t entity, std::int32_t tag, const double direction[3],
                     double ahead[3], double behind[3]) {
    double second[3], third[3];
    across(direction, second, third);
    const double reverse[3] = {-direction[0], -direction[1], -direction[2]};
    double point[3];
    std::int32_t on = 0, error = 0;
    kernel_entry_104(&tag, direction, second, third, point, &on, &error);
    if (error != 0) return false;
    point_to_model(entity, point, ahead);
    kernel_entry_104(&tag, reverse, second, third, point, &on, &error);
    if (error != 0) return false;
    point_to_model(entity, point, behind);
    return true;
}

// The points of the geometry of a point or line entity (model coordinates): their number, 0 for
// an entity of another class.
std::int32_t entity_points(entity_tag entity, double points[6]) {
    const std::int32_t type = entity_type(entity);
    if (type == CLASS_POINT.value) {
        (void)entity_point_get_ref(&entity, points);
        return 1;
    }
    if (type == CLASS_LINE.value) {
        (void)line_endpoints_get(&entity, points);
        return 2;
    }
    return 0;
}

// The kernel tag of a kernel-backed entity that is no occurrence (an occurrence's placement would
// turn the direction asked of the kernel), else 0.
std::int32_t own_kernel_tag(entity_tag entity) {
    if (entity_type(entity) != CLASS_COMPOUND.value || is_proxy_handle(entity) != 0) return 0;
    return std::max(entity_kernel_tag(entity), 0);
}

}  // namespace

bool entity_plane_distances(entity_tag entity, const double plane[4], const double* placement,
                            double* nearest, double* farthest) {
    if (entity == 0 || handle_is_live(entity) == 0) return false;
    double points[6];
    if (const std::int32_t count = entity_points(entity, points); count > 0) {
        *nearest = HUGE_VAL;
        *farthest = -HUGE_VAL;
        for (std::int32_t k = 0; k < count; ++k) {
            double at[3];
            placed(placement, points + 3 * k, at);
            *nearest = std::min(*nearest, plane_distance(plane, at));
            *farthest = std::max(*farthest, plane_distance(plane, at));
        }
        return true;
    }
    const std::int32_t tag = own_kernel_tag(entity);
    if (tag == 0) return false;
    // The kernel is asked along the normal as the placement sees it: the normal carried back by
    // the placement's rotation (its transpose).
    double direction[3] = {plane[0], plane[1], plane[2]};
    if (placement != nullptr)
        for (int column = 0; column < 3; ++column)
            direction[column] = placement[column] * plane[0] + placement[4 + column] * plane[1] +
                                placement[8 + column] * plane[2];
    double ahead[3], behind[3];
    if (!kernel_extremes(entity, tag, direction, ahead, behind)) return false;
    double at[3];
    placed(placement, ahead, at);
    *farthest = plane_distance(plane, at);
    placed(placement, behind, at);
    *nearest = plane_distance(plane, at);
    return true;
}

std::int32_t entity_plane_classify(entity_tag entity, const double plane[4],
                                   const double* placement, double tolerance) {
    double nearest = 0.0, farthest = 0.0;
    if (!entity_plane_distances(entity, plane, placement, &nearest, &farthest))
        return PLANE_SIDE_NO_GEOMETRY;
    if (nearest > -tolerance) return PLANE_SIDE_FRONT;
    if (farthest < tolerance) return PLANE_SIDE_BEHIND;
    return PLANE_SIDE_MEETS;
}

bool plane_through_origin(double a, double b, double c, double plane[4]) {
    const double length = std::sqrt(a * a + b * b + c * c);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    plane[0] = a / length;
    plane[1] = b / length;
    plane[2] = c / length;
    plane[3] = 0.0;
    return true;
}

bool entity_axes_get(entity_tag entity, entity_axes* out) {
    if (entity == 0 || handle_is_live(entity) == 0) return false;
    double points[6];
    if (entity_points(entity, points) > 0) {
        std::copy(points, points + 3, out->origin);
    } else if (const std::int32_t tag = own_kernel_tag(entity); tag != 0) {
        double box[6];
        std::int32_t error = 0;
        kernel_entry_094(&tag, box, &error);
        if (error != 0) return false;
        point_to_model(entity, box, out->origin);
    } else {
        return false;
    }
    entity_tag frame_entity = 0;
    entity_frame_handle_get({entity, &frame_entity});
    double frame[9];
    entity_frame_get(frame_entity, frame);  // the world's axes without a frame
    std::copy(frame, frame + 3, out->x_axis);
    std::copy(frame + 3, frame + 6, out->y_axis);
    std::copy(frame + 6, frame + 9, out->z_axis);
    return true;
}
