// Feature services of curve features: the axis that a parameter node's payload stands for.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The axis of a payload (a link that takes its value from a parameter node): when the link's
// target is an edge or a curve, its curve, the curve's kind and its two ends; otherwise the
// curve is 0 and the vector is the axis of the target's geometry (a plane's normal, a
// cylinder's axis). *target_out is the target entity and *sense_out 1 when an edge runs with its
// curve. FEATURE_AXIS_NONE when the link reaches no entity or the kernel gives the target no
// geometry.
void payload_axis_get(persistent_object* payload, kernel_tag* curve_out, std::int32_t* class_out,
                      double start[3], double end[3], double vector[3], kernel_tag* target_out,
                      std::int32_t* sense_out, std::int32_t* status);
