// Feature services of curve features: the body built from a profile (curve_build.h).
#include "services/features/curve_build.h"

#include <cmath>

namespace {

// The copy placed at the first value: moved along the direction by it, or turned about the axis
// through it. 0 when the value places the copy where the profile is.
std::int32_t curve_build_place(kernel_tag copy, curve_build_motion motion, const double point[3],
                               const double unit[3], double first) {
    if (first == 0.0) return KERNEL_OK;
    std::int32_t transform = 0;
    std::int32_t error = KERNEL_OK;
    if (motion == curve_build_motion::turned)
        kernel_entry_049(point, unit, &first, &transform, &error);
    else
        kernel_entry_051(unit, &first, &transform, &error);
    if (error != KERNEL_OK) return error;
    kernel_entry_003(&copy, &transform, &error);
    std::int32_t released = KERNEL_OK;
    kernel_entry_086(&transform, &released);
    return error;
}

// The lists of the sweep's answer are not used by the build.
void curve_build_lists_release(std::int32_t faces, std::int32_t sources, std::int32_t ends) {
    std::int32_t error = KERNEL_OK;
    for (const std::int32_t list : {faces, sources, ends})
        if (list != 0) kernel_entry_086(&list, &error);
}

}  // namespace

std::int32_t curve_build(kernel_tag profile, curve_build_motion motion, const double point[3],
                         const double direction[3], double first, double second,
                         kernel_tag* body_out) {
    *body_out = 0;
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                    direction[2] * direction[2]);
    if (length == 0.0) return KERNEL_BAD_ARGUMENT;
    const double unit[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    kernel_tag copy = 0;
    std::int32_t error = KERNEL_OK;
    kernel_entry_027(&profile, &copy, &error);
    if (error != KERNEL_OK) return error;
    error = curve_build_place(copy, motion, point, unit, first);
    std::int32_t faces = 0;
    std::int32_t sources = 0;
    std::int32_t ends = 0;
    std::int32_t count = 0;
    if (error == KERNEL_OK) {
        const double span = second - first;
        if (motion == curve_build_motion::turned) {
            kernel_entry_241(&copy, point, unit, &span, &faces, &sources, &ends, &count, &error);
        } else {
            const double along[3] = {unit[0] * span, unit[1] * span, unit[2] * span};
            kernel_entry_240(&copy, along, &faces, &sources, &ends, &count, &error);
        }
    }
    curve_build_lists_release(faces, sources, ends);
    if (error != KERNEL_OK) {
        std::int32_t released = KERNEL_OK;
        kernel_entry_086(&copy, &released);
        return error;
    }
    *body_out = copy;
    return KERNEL_OK;
}
