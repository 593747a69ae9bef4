// The pair of an entity: the entity that another stands beside (a node's entity and the body
// entity of the object it makes), kept with the first as an attribute of its record.
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// The attribute that holds an entity's pair.
constexpr std::int32_t ENTITY_PAIR_ATTRIBUTE = 745;

// The entity handle's pair becomes the given entity (a pair it had is replaced); a handle that
// names no live entity keeps nothing.
void entity_pair_store(entity_tag handle, entity_tag entity);
// 1 with the pair of the handle's entity in pair[0] (pair[1] 0), 0 (both 0) when it has none.
std::int32_t entity_pair_get(entity_tag handle, entity_tag pair[2]);
