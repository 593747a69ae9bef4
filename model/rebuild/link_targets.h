// The identities a link is defined in, and the kernel entities that links name within them.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The one-element identity array of the link's first end node (count 0 and null when it has
// none; the array is the caller's to mem_free).
void node_definition_links(persistent_object* link, std::int32_t* count_out,
                           std::int32_t** array_out);

// (link_target_get and link2_target_get, the kernel entities a one-ended and a two-ended link name,
// are declared with the body records that read them. Each is sought in the first identity of the
// link's first end node or, when that node has none, in the kernel body of its first end; a link
// without a first end node, or of the other kind, names nothing.)

