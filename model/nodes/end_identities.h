// The live identity of a link's first end and of a node, and the display number by which an
// entity is labelled (the number of the entity that its node's identity names, when it has one).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The identities of the link's first end node (node_identity_array): count 0 and null when the
// link has no first end node or the node has none. The caller frees the array with mem_free.
void link_first_end_identities(persistent_object* link, std::int32_t* count, std::int32_t** array);
// The resolved identity of the link's first end node when that node is live, else 0.
void link_first_end_identity_get_live(persistent_object* link, std::int32_t* out);
// The resolved identity of the node when it is live, else 0; the four middle arguments are not
// read.
void node_identity_get_live(persistent_object* node, const void*, const void*, const void*,
                            const void*, std::int32_t* out);
// The display number of the entity: when a node owns the entity and that node has a live
// identity naming an entity, that entity's display number (-1 read as 0); otherwise the entity's
// own.
std::int32_t entity_label_number(std::uint32_t entity);
