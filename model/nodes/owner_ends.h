// The owner among a node's two ends.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// 1 when one of the node's end objects (first, then second) passes the object database's owner
// test: *entity is that object's entity handle. 0 and *entity 0 otherwise and for a null node.
std::int32_t node_owner_find(const persistent_object* node, std::uint32_t* entity);
