// What the converters call of the run loop above them: the neutral entity of another model entity
// (converted first when it is not yet), the converter of an entity's class run directly, the
// property steps of a neutral entity just made, the linking of two neutral entities as parts of
// one whole, the main model of the input, the count of edges for the run's statistics and the note
// of a needed model that could not be loaded. The
// run loop installs its routines at start-up (exporter_links_install); until then nothing is
// converted (status 1), there is no main model and no edge is counted.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"

struct conversion_calls {
    std::int32_t (*convert)(entity_tag entity, std::int32_t list_index, neutral_entity** out);
    std::int32_t (*dispatch)(entity_tag entity, std::int32_t list_index, neutral_entity** out);
    std::int32_t (*convert_post)(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral);
    std::int32_t (*link_pair)(neutral_entity* first, neutral_entity* second);
    std::int32_t (*main_model)();
    void (*edge_count)();
    void (*model_missing)(const char* name);
};

// Installs the table (copied); null removes it.
void conversion_calls_install(const conversion_calls* calls);

// The calls through the installed table, as the run loop's entity_convert, converter_dispatch,
// entity_convert_post, neutral_link_pair, exporter_main_model and conversion_edge_count give them.
[[nodiscard]] std::int32_t conversion_convert(entity_tag entity, std::int32_t list_index,
                                              neutral_entity** out);
std::int32_t conversion_dispatch(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t conversion_post(entity_tag entity, std::int32_t list_index, neutral_entity* neutral);
std::int32_t conversion_link_pair(neutral_entity* first, neutral_entity* second);
std::int32_t conversion_main_model();
void conversion_edge_note();
// A model the input needs (placed, or an external definition's) could not be loaded: the run
// loop's exporter_model_missing names it and fails the input.
void conversion_model_missing(const char* name);
