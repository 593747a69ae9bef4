// The link from an object's body entity to the entity of the node that made the body, the other
// half of the pair that the node's entity keeps (access/entity_pairs.h).
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// The attribute that holds the link.
constexpr std::int32_t ENTITY_PAIR_LINK_ATTRIBUTE = 746;

// The entity links to the handle (a link it had is replaced); an entity or handle that names no
// live entity links nothing.
void entity_pair_set_link(const entity_tag* entity, entity_tag handle);
// The handle the entity links to, 0 when none.
entity_tag entity_pair_link_get(entity_tag entity);
