// Detaching an entity from its item (item_detach.h).
#include "objdb/item_detach.h"

#include "access/accessors.h"
#include "access/related_refs.h"
#include "objdb/purge_refs.h"
#include "services/features/entity_items.h"

// Looks up the related entity and the item, removes the item attribute, then passes both to
// objects_detach; the two wrappers only choose the flag.
void entity_item_detach(entity_item_detach_request request) {
    entity_tag related = 0;
    (void)entity_related_ref_get(&request.entity, &related);
    persistent_object* item = entity_item_get(request.entity);
    // The item is read before this, as the attribute leads to it. A stale attribute goes even when
    // no item came back.
    entity_item_attr_remove(request.entity);
    if (item == nullptr) return;
    persistent_object* objects[1] = {item};
    objects_detach(related, objects, 1, request.flag);
}

void entity_item_detach_on(const entity_tag* entity) {
    entity_item_detach({*entity, 1});
}

void entity_item_detach_off(const entity_tag* entity) {
    entity_item_detach({*entity, 0});
}
