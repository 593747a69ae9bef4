// The live entity or node that a handle standing for a link means: the way the occurrence model
// resolves the references it walks.
#pragma once

#include <cstdint>

#include "model/features/body_entity_maps.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore.h"

// Codes of link_node_entity_resolve.
constexpr std::int32_t LINK_NODE_RESOLVED = 0;
constexpr std::int32_t LINK_NODE_NOT_MODEL_OBJECT = 1;  // out is the handle itself
constexpr std::int32_t LINK_NODE_NO_DATA = 2;           // no class data, or held (status bit 2)
constexpr std::int32_t LINK_NODE_NOT_LIVE = 3;          // no result, or one that is not live

// A handle that names no model object (an entity's, say) gives 1 and itself. Otherwise the entity
// of the link behind it: the definition of a two-ended link, the entity slot of any other; out
// holds that result (0 when none) whatever the code.
std::int32_t link_node_entity_resolve(std::uint32_t handle, std::uint32_t* out);
// The link's entity slot; when empty and the link's first end asks for a lookup (slot -1), the
// slot of the one-ended link of its end node at slot 0 and its index. 0 when none.
void link_node_slot_resolve(const persistent_object* node, std::uint32_t* out);
// The two-ended link's definition; when empty and its key asks for a lookup (index -1), the
// definition of the key's family link found with the fallback to index 0. 0 when none.
void link_node_definition_resolve(const persistent_object* node, std::uint32_t* out);

// What a compound entity stands for among the nodes: a face (subtype 2) its first live link, an
// edge (subtype 3) its first live two-ended link, with the entity's body (the first entity of its
// body kind) as out2; another entity stands for itself (out2 0). Another subtype of the compound
// class, or a compound entity without a body, is the generic error. A status of the link search
// ends it (out and out2 0).
void compound_entity_node_resolve(std::uint32_t entity, std::uint32_t* out, std::uint32_t* out2,
                                  message_code* status);
// The first link named by the entity's link records whose entity slot is live, has class data and
// is not hidden; 0 when none. ENTITY_WITHOUT_LINKS when the entity names no link at all.
std::uint32_t compound_links_first_live(std::uint32_t entity, message_code* status);
// The same over the entity's two-ended links and the link found through the link registry, by
// their definitions; ENTITY_OWNER_NOT_FOUND when there are none.
std::uint32_t compound_edges_first_live(std::uint32_t entity, message_code* status);
