// The paired end of a node's resolved reference: the end of the reference's parallel link lists
// that pairs with another node, as the argument links of the node layer keep them.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// out = (end node id, slot) of the pair, (0, 0) when there is none; the third argument is not
// read.
void node_reference_end_find(persistent_object* node, persistent_object* other,
                             std::int32_t ignored, std::int32_t out[2]);
