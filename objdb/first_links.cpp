// The first link of a kernel entity: the link that names it in the link registry, or else the
// first of the two-ended links of the faces beside it.
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

static void first_link_of_entity(std::int32_t entity, bool create, persistent_object** link_out) {
    *link_out = node_owner_lookup(entity);
    if (*link_out != nullptr) return;
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    entity_two_ended_links_get(entity, create, /*all=*/false, &links, &count);
    if (count > 0) *link_out = links[0];
    mem_free(links);
}

void object_first_child(std::int32_t entity, persistent_object** link_out) {
    first_link_of_entity(entity, /*create=*/true, link_out);
}
void edge_link_first_of_entity_existing(std::int32_t entity, persistent_object** link_out) {
    first_link_of_entity(entity, /*create=*/false, link_out);
}
