// Value objects made from picked entities (profile_values.h). A value made here is a parameter
// node: the definition words that held three values keep it in their first word, which is how
// the curve features' readers (param_vector_get, the up-to forms of the rebuild) take it.
#include "services/features/profile_values.h"

#include <cmath>

#include "archive/archive.h"
#include "model/features/node_values.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/object_errors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/evaluator_inputs.h"
#include "services/kernel/kernel.h"

namespace {

// A direction shorter than this has no direction to keep.
constexpr double PROFILE_VALUE_SHORTEST = 1e-12;

struct ProfileValue {
    std::int32_t row = 0;                    // the template's parameter definition row
    std::int32_t value_words = 0;            // its leading words that hold the values made
    double values[3] = {};                   // kernel lengths (a direction: a unit vector)
    persistent_object* reference = nullptr;  // the picked link the value is measured to
};

double profile_to_kernel() {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    return to_kernel;
}

double template_value(persistent_object* record, std::int32_t word) {
    persistent_object* value = object_ref(record, word);
    if (value == nullptr) return 0.0;
    double out = 0.0;
    std::int32_t status = 0;
    parameter_value_get(value, &out, &status);
    return out;
}

double raw_value(const persistent_object* record, std::int32_t word) {
    const persistent_object* value = object_ref(record, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

std::int32_t profile_row_of(std::int32_t code) {
    switch (code) {
        case PROFILE_VALUE_LENGTH:
            return PARAMETER_DEFINITION_SCALAR;
        case PROFILE_VALUE_POINT:
            return PARAMETER_DEFINITION_VECTOR;
        case PROFILE_VALUE_DIRECTION:
            return PARAMETER_DEFINITION_PLAIN;
        default:
            return 0;
    }
}

// The point of the picked link (kernel lengths); FEATURE_AXIS_NONE when it reaches nothing.
message_code picked_point(persistent_object* picked, double point[3]) {
    if (picked == nullptr || class_is_a(picked->class_id, link_object_class()) == 0)
        return FEATURE_AXIS_NONE;
    kernel_tag entity = 0;
    double direction[3], first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0, status = 0;
    point_node_eval(&picked, &entity, point, direction, &first_size, &second_size, &kind, &status);
    return status;
}

// The picked point on the template's plane: moved along the plane's normal onto it.
message_code profile_point_value(persistent_object* record, persistent_object* picked,
                                 ProfileValue* made) {
    double point[3];
    if (const message_code status = picked_point(picked, point)) return status;
    // The plane's point is kept in kernel lengths, as the curve features' words 4-6 keep it.
    double origin[3], normal[3];
    for (std::int32_t k = 0; k < 3; ++k) {
        origin[k] = raw_value(record, k);
        normal[k] = raw_value(record, 3 + k);
    }
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    double along = 0.0;
    if (length > PROFILE_VALUE_SHORTEST)
        for (std::int32_t k = 0; k < 3; ++k)
            along += (point[k] - origin[k]) * normal[k] / (length * length);
    for (std::int32_t k = 0; k < 3; ++k) made->values[k] = point[k] - along * normal[k];
    made->value_words = 3;
    made->reference = picked;
    return 0;
}

message_code profile_direction_value(kernel_tag entity, ProfileValue* made) {
    if (entity == 0 || entity_has_no_geometry(entity) != 0) return FEATURE_AXIS_NONE;
    double point[3], direction[3] = {}, first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0;
    point_project_to_entity(0, entity, &kind, point, direction, &first_size, &second_size);
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                    direction[2] * direction[2]);
    if (length <= PROFILE_VALUE_SHORTEST) return CURVE_DIRECTION_NONE;
    for (std::int32_t k = 0; k < 3; ++k) made->values[k] = direction[k] / length;
    made->value_words = 3;
    return 0;
}

// The parameter node of the value: its definition the template's copy with the values made in
// its value words (model lengths; a direction as it is), its current values, and the picked
// link as the first link it sets.
persistent_object* profile_value_node(persistent_object* record, persistent_object* node,
                                      const ProfileValue& made, std::int32_t code) {
    persistent_object* definition = object_copy(record);
    const double scale = code == PROFILE_VALUE_DIRECTION ? 1.0 : 1.0 / profile_to_kernel();
    for (std::int32_t k = 0; k < made.value_words; ++k) {
        persistent_object* value = object_create(param_value_class());
        object_double_set(value, NUMBERED_VALUE, made.values[k] * scale);
        object_ref_set(definition, k, value);
    }
    persistent_object* parameter = object_create(parameter_node_class());
    object_ref_set(parameter, PARAMETER_NODE_DEFINITION, definition);
    object_ref_set(parameter, PARAMETER_NODE_REFERENCE, node);
    const std::int32_t count = code == PROFILE_VALUE_LENGTH ? 1 : 3;
    object_word_set(parameter, PARAMETER_NODE_VALUE_COUNT, static_cast<std::uint32_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        object_double_set(parameter, PARAMETER_NODE_VALUE + 2 * k, made.values[k]);
    if (made.reference != nullptr)
        object_list_append(made.reference,
                           &object_words(parameter)[PARAMETER_NODE_TWO_ENDED_USERS]);
    return parameter;
}

}  // namespace

void profile_value_make(std::int32_t code, persistent_object* template_record,
                        persistent_object* node, persistent_object* picked, std::int32_t entity,
                        persistent_object** value_out, std::int32_t* status) {
    *value_out = nullptr;
    *status = 0;
    ProfileValue made;
    made.row = profile_row_of(code);
    if (made.row == 0 || template_record == nullptr || parameter_node_class() == CLASS_NONE ||
        template_record->class_id != parameter_definition_class(made.row)) {
        *status = OBJECT_WRONG_CLASS;
        return;
    }
    switch (code) {
        case PROFILE_VALUE_LENGTH:
            if (double point[3]; (*status = picked_point(picked, point)) != 0) return;
            made.values[0] = template_value(template_record, 0);
            made.reference = picked;
            break;
        case PROFILE_VALUE_POINT:
            if ((*status = profile_point_value(template_record, picked, &made)) != 0) return;
            break;
        default:
            if ((*status = profile_direction_value(entity, &made)) != 0) return;
            break;
    }
    *value_out = profile_value_node(template_record, node, made, code);
}
