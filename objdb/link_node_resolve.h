// The live entity or node that a handle standing for a link means: the way the occurrence model
// resolves the references it walks.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Codes of link_node_entity_resolve.
constexpr std::int32_t LINK_NODE_RESOLVED = 0;
constexpr std::int32_t LINK_NODE_NOT_MODEL_OBJECT = 1;  // out is the handle itself
constexpr std::int32_t LINK_NODE_NO_DATA = 2;           // no class data, or held (status bit 2)
constexpr std::int32_t LINK_NODE_NOT_LIVE = 3;          // no result, or one that is not live

// A handle that names no model object (an entity's, say) gives 1 and itself. Otherwise the entity of the
// link behind it: the definition of a two-ended link, the entity slot of any other; out holds
// that result (0 when none) whatever the code.
std::int32_t link_node_entity_resolve(std::uint32_t handle, std::uint32_t* out);
// The link's entity slot; when empty and the link's first end asks for a lookup (slot -1), the
// slot of the one-ended link of its end node at slot 0 and its index. 0 when none.
void link_node_slot_resolve(const persistent_object* node, std::uint32_t* out);
// The two-ended link's definition; when empty and its key asks for a lookup (index -1), the
// definition of the key's family link found with the fallback to index 0. 0 when none.
void link_node_definition_resolve(const persistent_object* node, std::uint32_t* out);
