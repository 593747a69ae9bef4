// The table through which the converters reach the run loop's dispatch and statistics.
#include "export/convert/conversion_calls.h"

static constinit conversion_calls installed_calls = {};

// The status of a conversion that found no routine to run: a failure, as the dispatch gives for
// a class without a converter.
static constexpr std::int32_t NOTHING_TO_RUN = 1;

void conversion_calls_install(const conversion_calls* calls) {
    installed_calls = calls ? *calls : conversion_calls{};
}

std::int32_t conversion_convert(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    if (installed_calls.convert) return installed_calls.convert(entity, list_index, out);
    if (out) *out = nullptr;
    return NOTHING_TO_RUN;
}

std::int32_t conversion_dispatch(entity_tag entity, std::int32_t list_index, neutral_entity** out) {
    if (installed_calls.dispatch) return installed_calls.dispatch(entity, list_index, out);
    if (out) *out = nullptr;
    return NOTHING_TO_RUN;
}

std::int32_t conversion_post(entity_tag entity, std::int32_t list_index, neutral_entity* neutral) {
    return installed_calls.convert_post ? installed_calls.convert_post(entity, list_index, neutral)
                                        : NOTHING_TO_RUN;
}

std::int32_t conversion_link_pair(neutral_entity* first, neutral_entity* second) {
    return installed_calls.link_pair ? installed_calls.link_pair(first, second) : NOTHING_TO_RUN;
}

std::int32_t conversion_main_model() {
    return installed_calls.main_model ? installed_calls.main_model() : 0;
}

void conversion_edge_note() {
    if (installed_calls.edge_count) installed_calls.edge_count();
}

void conversion_model_missing(const char* name) {
    if (installed_calls.model_missing) installed_calls.model_missing(name);
}
