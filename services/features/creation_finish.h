// The finishing services of creation handlers: the last step of every handler, whose answer
// becomes the new node's entity handle.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// *result = the entity handle the node keeps (0 when it has none); *status 0. The second form is
// the one the relation records of the node's second list end with.
void creation_handler_finish(persistent_object* node, std::int32_t* result, std::int32_t* status);
void creation_handler_finish_b(persistent_object* node, std::int32_t* result, std::int32_t* status);
