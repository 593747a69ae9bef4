// The nodes a node refers to, as the feature services relate them: the step of the references
// collectors that appends them to a list once, with the set that remembers what was taken.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Appends to the list, in the order the feature services' set gives them, the model nodes that
// the services relate to the node (in the mode) and that the set does not hold yet; each is put
// into the set too.
void node_references_append(persistent_object* node, std::int32_t mode, persistent_object* set,
                            std::uint32_t* list_cell);
