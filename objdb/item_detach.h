// Detaching an entity from the item a feature made for it: the item the feature services keep for
// the entity (services/features/entity_items.h) loses the entity, its attachment to the entity's
// related entity goes and, with the flag, the item itself is removed. Included through
// objdb/objdb.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct entity_item_detach_request {
    entity_tag entity;
    std::int32_t flag;  // 1: the item is removed (items_remove) once detached
};
// The entity's item attribute is removed; its item (when it has one that is still live) is
// detached from the handle of the entity's related entity and, with flag 1, removed.
void entity_item_detach(entity_item_detach_request request);
void entity_item_detach_on(const entity_tag* entity);   // flag 1
void entity_item_detach_off(const entity_tag* entity);  // flag 0
