// The direction of three direction parameters, and the axis of a curve feature that a one-ended
// link ending on it stands for.
#include <cmath>

#include "archive/archive.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/objdb.h"
#include "services/features/node_results.h"

namespace {

// Vectors no longer than these are handed on as they were read rather than divided by their length.
constexpr double PARAM_VECTOR_MINIMUM = 1e-12;
constexpr double AXIS_POINT_DIRECTION_MINIMUM = 1e-12;

double curve_axes_length(const double vector[3]) {
    return std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
}

}  // namespace

void param_vector_get(const std::uint32_t* params, double* out, std::int32_t* status) {
    *status = 0;
    persistent_object* first = object_at(params[0]);
    const class_id parameters = parameter_node_class();
    if (first != nullptr && parameters != CLASS_NONE && first->class_id == parameters) {
        if (const node_value_fn evaluate = parameter_evaluator_get(first)) evaluate(first, status);
        for (std::int32_t k = 0; k < 3; ++k)
            out[k] = object_double(first, PARAMETER_NODE_VALUE + 2 * k);
        return;
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        const persistent_object* parameter = object_at(params[k]);
        out[k] = parameter == nullptr ? 0.0 : param_value_get(parameter);
    }
    if (out[0] == 0.0 && out[1] == 0.0 && out[2] == 0.0) {
        for (std::int32_t k = 0; k < 3; ++k) out[k] = 0.0;  // either sign of zero reads as +0
        return;
    }
    const double length = curve_axes_length(out);
    if (length <= PARAM_VECTOR_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) out[k] /= length;
}

bool link_axis_end_test(const persistent_object* link) {
    if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return false;
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (!node_type_is(end, type_name_curve_feature)) return false;
    const persistent_object* definition = object_ref(end, NODE_DEFINITION);
    const persistent_object* kind =
        definition == nullptr ? nullptr : object_ref(definition, CURVE_DEFINITION_VARIANT);
    if (kind == nullptr || !curve_kind_is_axial(static_cast<std::int32_t>(param_value_get(kind))))
        return false;
    return object_word(link, LINK_ONE_SLOT) == 0;
}

void link_axis_point_get(persistent_object* const* link, double point[3], double direction[3],
                         std::int32_t* status) {
    *status = 0;
    if (!link_axis_end_test(*link)) return;
    const persistent_object* definition =
        object_ref(object_ref(*link, LINK_END_NODE), NODE_DEFINITION);
    point_value_read(
        static_cast<kernel_tag>(object_word(definition, CURVE_DEFINITION_WRITTEN_POINT)), point,
        status);
    if (*status != 0) return;
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= from_kernel;
    param_vector_get(object_words(definition) + CURVE_DEFINITION_WRITTEN_DIRECTION, direction,
                     status);
    if (*status != 0) return;
    const double length = curve_axes_length(direction);
    if (length <= AXIS_POINT_DIRECTION_MINIMUM) return;
    for (std::int32_t k = 0; k < 3; ++k) direction[k] /= length;
}
