// The identities of a repeating node's instances, read before their tools are combined, and the
// choice between combining the instances one by one and all at once.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The live identities of the node's unmarked instances (its member list, word 18) as a new kernel
// tag list in *ids; *result 1 when an instance has no identity or one the kernel no longer knows,
// else 0. *status 0; a null node reads nothing.
void node_identity_check(persistent_object** node, std::int32_t* ids, std::int32_t* result,
                         std::int32_t* status);

// Nonzero when the node's instances are combined with the part's body all at once rather than one
// by one. No record of this system marks a node for that, so every node combines one by one.
std::uint8_t node_direct_combine(const persistent_object* node);
