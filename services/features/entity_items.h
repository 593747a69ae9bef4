// The item the feature services keep for an entity: the object-database item record that a
// feature made for the entity, remembered in the entity's item attribute (its handle, one row),
// so that the object services can let the item go when the entity is detached from it
// (objdb/item_detach.h).
#pragma once

#include "entitydb/entity_tag.h"
#include "services/objstore/objstore.h"

// Records the item for the entity (replacing one kept before); a null item removes the attribute.
void entity_item_set(entity_tag entity, persistent_object* item);
// The entity's item: null when the entity has no item attribute or its object is no longer live.
persistent_object* entity_item_get(entity_tag entity);
// Removes the entity's item attribute; an entity without one is left alone.
void entity_item_attr_remove(entity_tag entity);
