// The identities that a solid feature's body records hold for an entity, handed back to it.
#include "model/nodes/body_identities.h"

#include "model/features/body_records.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"

void body_identities_transfer(persistent_object* node, std::uint32_t entity) {
    if (node_is_solid_feature(node) == 0) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    for (const std::int32_t word : {SOLID_SECOND_BODY, SOLID_FIRST_BODY})
        body_entity_untie(node, object_ref(definition, word), entity);
}
