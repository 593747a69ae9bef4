// The association of an entity handle with the handle of the node that placed it (a located
// reference ties the entity it locates to the node being created). One node per entity.
#pragma once

#include <cstdint>

// Associates the entity with the node, replacing any node it had.
void entity_node_associate(std::uint32_t entity, std::uint32_t node);
// Ends the entity's association (nothing when it has none).
void entity_node_association_clear(std::uint32_t entity);
// The node handle associated with the entity; 0 when none.
std::uint32_t entity_node_associated(std::uint32_t entity);
