// What the entity-list nodes' creation gives the model upgrade: the owner an outline entity's
// node records first.
#pragma once

#include <cstdint>

// The first child record of an outline entity (class 197): the fifth word of the first child
// record of the entity's node, or the node's child record value when it has none; 0 for an entity
// of no node.
std::uint32_t node_child_first_get(std::uint32_t entity);
