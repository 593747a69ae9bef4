// Kernel services of the wall sections: extreme points of faces, section planes and the curve
// entities of section curves, each a small step over the kernel's entries and the kernel
// interface's curve extraction, in model units.
#include "services/shared/wall_kernel_services.h"

#include "archive/entries.h"
#include "curves/curves.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/model_services.h"

std::int32_t kernel_extreme_point(entity_tag item, const double direction[3], double point_out[3]) {
    const std::int32_t tag = entity_kernel_tag(item);
    double axes[9];
    frame_from_normal(direction, axes);
    double point[3];
    std::int32_t on = 0, error = 0;
    kernel_entry_104(&tag, direction, axes, axes + 3, point, &on, &error);
    if (error != 0) return error;
    point_to_model(item, point, point_out);
    return 0;
}

void kernel_plane_make(const double point[3], const double normal[3], std::int32_t* plane_out,
                       std::int32_t* status) {
    *plane_out = 0;
    double first = 1.0, second = 1.0;
    (void)unit_factors_get(&first, &second);
    const double in_kernel[3] = {point[0] / first, point[1] / first, point[2] / first};
    std::int32_t plane = 0;
    kernel_entry_063(in_kernel, normal, &plane, status);
    if (*status == 0) *plane_out = plane;
}

void kernel_curve_entity_make(const std::int32_t* curve, const double* tolerance, std::int32_t,
                              entity_tag* entity_out, std::int32_t* status) {
    double interval[2] = {};
    std::int32_t sense = 0;
    kernel_edge_to_entity(*curve, tolerance, entity_out, interval, &sense, status);
    if (*status != 0 && *entity_out != 0) {
        model_entity_delete(entity_out);
        *entity_out = 0;
    }
}
