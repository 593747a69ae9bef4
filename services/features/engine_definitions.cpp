// The engine's register of feature definitions: one current definition with its module's values.
#include "services/features/engine_definitions.h"

#include "runtime/report.h"

namespace {

struct EngineDefinitionState {
    std::uint32_t definition = 0;  // object id of the current definition, 0 for none
    std::int32_t values[3] = {};   // feature, first result slot, options
};
constinit EngineDefinitionState engine_definition_state;

}  // namespace

std::int32_t engine_definition_register(persistent_object* definition, std::int32_t feature,
                                        std::int32_t first_slot, std::int32_t options) {
    if (definition == nullptr) return GENERIC_ERROR_CODE;
    engine_definition_state = {object_id(definition), {feature, first_slot, options}};
    return 0;
}

persistent_object* engine_definition_current(std::int32_t values[3]) {
    for (int k = 0; k < 3; ++k) values[k] = engine_definition_state.values[k];
    return object_at(engine_definition_state.definition);
}
