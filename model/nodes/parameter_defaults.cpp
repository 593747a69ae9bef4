// Parameters that fall back on the model's default length.
#include "model/nodes/parameter_defaults.h"

#include <cmath>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"

namespace {
// The defaulted parameter's value: a double in the first words of its definition.
constexpr std::int32_t DEFAULTED_DEFINITION_VALUE = 0;
}  // namespace

double default_length_value = 1.0;

double parameter_value_or_default(const persistent_object* parameter) {
    if (parameter == nullptr || !node_type_is(parameter, type_name_defaulted))
        return default_length_value;
    const persistent_object* definition = object_ref(parameter, NODE_DEFINITION);
    if (definition == nullptr) return default_length_value;
    const double value = object_double(definition, DEFAULTED_DEFINITION_VALUE);
    return std::fabs(value) >= PARAMETER_DEFAULT_TOLERANCE ? value : default_length_value;
}
