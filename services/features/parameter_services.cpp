// Parameter-node services of the feature services (parameter_services.h).
#include "services/features/parameter_services.h"

#include <cmath>

#include "services/kernel/kernel.h"

namespace {

// A plane met at less than this (the cosine between the line and the plane's normal) counts as
// parallel, and an axis shorter than this as none.
constexpr double PARAMETER_PROJECTION_MINIMUM = 1e-12;

double parameter_projection_dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

void feature_parameter_step(std::int32_t, persistent_object*, std::int32_t* status) {
    *status = 0;
}

void geometry_point_project(const double along[3], const double point[3], const double*,
                            const geometry_frame& frame, double out[3], std::int32_t* status) {
    *status = 0;
    if (std::sqrt(parameter_projection_dot(frame.axis, frame.axis)) <=
        PARAMETER_PROJECTION_MINIMUM) {
        *status = PARAMETER_PROJECTION_FAILED;
        return;
    }
    double offset[3];
    for (std::int32_t k = 0; k < 3; ++k) offset[k] = frame.point[k] - point[k];
    if (frame.kind == KERNEL_PLANE) {
        const double meets = parameter_projection_dot(along, frame.axis);
        if (std::fabs(meets) <= PARAMETER_PROJECTION_MINIMUM) {
            *status = PARAMETER_PROJECTION_FAILED;
            return;
        }
        const double t = parameter_projection_dot(offset, frame.axis) / meets;
        for (std::int32_t k = 0; k < 3; ++k) out[k] = point[k] + t * along[k];
        return;
    }
    const double length_squared = parameter_projection_dot(frame.axis, frame.axis);
    const double t = -parameter_projection_dot(offset, frame.axis) / length_squared;
    for (std::int32_t k = 0; k < 3; ++k) out[k] = frame.point[k] + t * frame.axis[k];
}
