// The feature services that parameter nodes call while they evaluate: the step a parameter's
// handler runs before its evaluator, and the projection of a point onto the geometry a projected
// parameter follows.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The step of the feature services that comes before a parameter's evaluator. No feature module
// keeps work of its own for a parameter, so the step answers 0 and changes nothing.
void feature_parameter_step(std::int32_t mode, persistent_object* node, std::int32_t* status);

// The frame of a kernel geometry as the kernel gives it: its kind code, a point and a unit axis
// (a plane's normal, or the axis of a line, cylinder or cone).
struct geometry_frame {
    std::int32_t kind = 0;
    double point[3] = {};
    double axis[3] = {};
};

// The point of the geometry that corresponds to `point` seen along `along`: on a plane, where the
// line through the point along `along` meets the plane; on any other geometry, the foot of the
// point on the frame's axis. `direction` is the direction the caller asked for (the axis of its
// geometry again), kept for the services that look along it. PARAMETER_PROJECTION_FAILED when the
// line runs parallel to the plane or the frame has no axis.
void geometry_point_project(const double along[3], const double point[3],
                            const double direction[3], const geometry_frame& frame,
                            double out[3], std::int32_t* status);
