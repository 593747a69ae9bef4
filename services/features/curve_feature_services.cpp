// Feature services of curve features (curve_feature_services.h).
#include "services/features/curve_feature_services.h"

#include "model/nodes/links.h"
#include "services/features/evaluator_inputs.h"

// Reads the target of a link in two tries, first as a curve and then, if the kernel refuses that,
// through the frame of its geometry. All outputs are cleared first, so a null payload or a link
// that reaches nothing leaves zeros beside FEATURE_AXIS_NONE. A curve answer leaves the vector
// zero and a vector answer leaves the curve 0, so callers can tell the two apart by *curve_out.
void payload_axis_get(persistent_object* payload, kernel_tag* curve_out, std::int32_t* class_out,
                      double start[3], double end[3], double vector[3], kernel_tag* target_out,
                      std::int32_t* sense_out, std::int32_t* status) {
    *status = 0;
    *curve_out = 0;
    *class_out = 0;
    *target_out = 0;
    *sense_out = 0;
    for (std::int32_t k = 0; k < 3; ++k) start[k] = end[k] = vector[k] = 0.0;
    if (payload != nullptr)
        link_target_find(payload, link_first_end_identity_get(payload), target_out);
    if (*target_out == 0) {
        *status = FEATURE_AXIS_NONE;
        return;
    }
    const kernel_tag target = *target_out;
    const std::int32_t flag = 0;
    double t0 = 0.0;
    double t1 = 0.0;
    std::int32_t error = 0;
    kernel_curve_query(&target, &flag, curve_out, class_out, start, &t0, end, &t1, sense_out,
                       &error);
    if (error == 0) return;
    // Not a curve: the axis of the target's geometry.
    *curve_out = 0;
    *class_out = 0;
    *sense_out = 0;
    // Clears what the refused curve query may have written, so no stale ends go out with the
    // vector.
    for (std::int32_t k = 0; k < 3; ++k) start[k] = end[k] = 0.0;
    std::int32_t geometry = 0;
    std::int32_t with_geometry = 0;
    kernel_geometry_of(&target, &geometry, &with_geometry, &error);
    if (error != 0) {
        *status = FEATURE_AXIS_NONE;
        return;
    }
    std::int32_t kind = 0;
    double origin[3] = {};
    double first = 0.0;
    double second = 0.0;
    std::int32_t follows_axis = 0;
    kernel_geometry_frame_get(&geometry, &kind, origin, vector, &first, &second, &follows_axis,
                              &error);
    if (error != 0) *status = FEATURE_AXIS_NONE;
}
