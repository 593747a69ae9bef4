// The identities a link is defined in: those of its first end node.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The one-element identity array of the link's first end node (count 0 and null when it has
// none; the array is the caller's to mem_free).
void node_definition_links(persistent_object* link, std::int32_t* count_out,
                           std::int32_t** array_out);
