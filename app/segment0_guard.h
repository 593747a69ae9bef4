// The guard around the work of the segment-0 handler: the entity's model is made current for the
// work and the model that was current is restored after it; a failure is shown as lines naming
// the error and the entity, then passed on to the guard of the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/entity_tag.h"

struct persistent_object;

// The file name of the model holding the entity, at most 128 characters; a fixed 16-character
// text when the entity's handle page is missing. Any other error is passed on.
std::string entity_file_name_safe(entity_tag entity);
// The lines shown for an entity whose update failed with last_error_code().
std::vector<std::string> entity_update_failure_lines(entity_tag entity);
// Sends those lines to the list-choice hook.
void entity_update_failure_report(entity_tag entity);

// The changed entity's own steps, with the entity's container current.
void entity_change_propagate(void* user, std::uint32_t container, std::uint32_t entity,
                             std::int32_t count, persistent_object* const* payloads);
void entity_change_process(void* user, std::uint32_t container, std::uint32_t entity,
                           std::int32_t count, persistent_object* const* payloads);
