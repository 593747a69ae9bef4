// The identities a feature's bodies or sections hold for an entity, handed back to the entity
// when the feature stops depending on the link that owns it.
#include "model/nodes/body_identities.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"

void node_identities_transfer_back(persistent_object* node, std::uint32_t entity) {
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (definition != nullptr &&
        definition->class_id == definition_class(DEFINITION_ROW_ENTITY_LIST)) {
        entity_list_identities_transfer(node, entity);
        return;
    }
    if (definition != nullptr && class_is_solid_feature(definition->class_id) != 0) {
        body_identities_transfer(node, entity);
        return;
    }
    report_mark_object(node);
    report_error(__FILE__, __LINE__, "node %u keeps no body records to give identities back from",
                 node == nullptr ? 0 : object_id(node));
}
