// The links the feature system collects for a node, as the consistency checks of a model ask for
// them: whether the node's type gathers its links through the link-item collection, and the links
// gathered (the definition's matched links first for the type that keeps a list of its own).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// 1 when the node's type gathers its links through the link-item collection, else 0.
std::uint8_t node_links_collect_test(const persistent_object* node);
// The node's links into the object list whose cell is given (the caller deletes it); extra
// receives the nodes to process again; the status of the collection is set. In the collecting
// mode (LINK_ITEMS_RELEASE) nothing is written.
void node_links_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* extra,
                        std::int32_t mode, std::int32_t* status);
