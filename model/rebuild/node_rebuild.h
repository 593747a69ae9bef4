// The rebuild of one model node through class operation 10 of its own definition class, with the
// preparation of nodes that lost their body. Included through model/rebuild/rebuild.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Rebuilds the node: with c 0, a live node of the body-reset type without a body (and the first
// node of the current object's group, when it is of the group-reset type and has none) gets its
// identity's body back first; then class operation 10 runs from the node's own definition class
// with (mode, b, c, d), its answer in *status whatever it is; a tool-type node with a body then
// gives it up when mode is 1 and c is 1.
void node_needs_rebuild(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                        persistent_object* d, std::int32_t* status);
// A node without a kernel body gets a copy of the body its identity tag names.
void node_body_reset(persistent_object* node);
