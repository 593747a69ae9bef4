// The session's kernel entity lists as the regeneration records into them: the bodies registered
// with the session and the entities of the current item.
#pragma once

#include <cstdint>

// Registers a kernel body with the session (unless it is a node of the global set) and drops the
// current model's replacement pair whose old tag it is.
void session_entity_register(std::int32_t tag);
// Adds the tag to the session's entity list unless the list already holds it.
void session_entity_list_add(std::int32_t tag);
