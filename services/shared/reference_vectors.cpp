/*
 * Finds an entity's direction by asking the kernel about the geometry behind its tag. A curve is
 * tried first and must be a line; without one, the surface is tried and must be a plane. The
 * caller's vector is written only after the checks pass.
 */
#include "services/shared/reference_vectors.h"

#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"

bool entity_reference_vector_get(std::uint32_t entity, double vector[3]) {
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag == 0 || tag == -1) return false;
    kernel_tag curve = 0;
    if (kernel_entity_curve_get(tag, &curve) == 0 && curve != 0) {
        std::int32_t kind = 0, error = 0;
        double point[3], first[3], second[3], first_length = 0.0, second_length = 0.0;
        kernel_entry_193(&curve, &kind, point, first, second, &first_length, &second_length,
                         &error);
        if (error != 0 || kind != KERNEL_LINE) return false;
        for (std::int32_t k = 0; k < 3; ++k) vector[k] = first[k];
        return true;
    }
    kernel_tag surface = 0;
    // A tag with no surface of its own is tried as the surface itself, which lets a bare plane
    // answer like a planar face.
    if (kernel_entity_geometry_get(tag, &surface) != 0 || surface == 0) surface = tag;
    std::int32_t kind = 0, orientation = 0, error = 0;
    double origin[3], axis[3], first = 0.0, second = 0.0;
    kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
    if (error != 0 || kind != KERNEL_PLANE) return false;
    for (std::int32_t k = 0; k < 3; ++k) vector[k] = axis[k];
    return true;
}
