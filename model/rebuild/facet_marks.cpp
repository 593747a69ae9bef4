// The mark of a facet entity that a link's cache holds.
#include "entitydb/resolve.h"
#include "model/rebuild/link_results.h"
#include "runtime/hooks.h"

void facet_entity_mark(std::uint32_t entity) {
    entity_status_hook(&entity);
    entity_set_status_bit2(entity, 1);
}
