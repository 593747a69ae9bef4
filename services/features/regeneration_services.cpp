// The feature services of a regeneration in a batch run.
#include "services/features/regeneration_services.h"

#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"

// No feature records follow a batch: the notice has nothing to update.
void feature_batch_notice(persistent_object*) {}

// The nodes that refer to the node, from its referrer list.
void feature_related_objects(persistent_object* node, std::int32_t, persistent_object* set) {
    const std::uint32_t referrers = object_word(node, MODEL_NODE_REFERRERS);
    node_list_each(&referrers,
                   [&](persistent_object* referrer) { (void)objset_insert(set, referrer); });
}

// No node depends on another beyond the groups in a batch run.
std::int32_t feature_extra_dependent(persistent_object*, persistent_object** extra) {
    *extra = nullptr;
    return 0;
}

void feature_chain_nodes_set(persistent_object*, std::uint32_t* cell) {
    *cell = 0;
}
void feature_chain_nodes_cleared(persistent_object*, std::uint32_t* cell) {
    *cell = 0;
}
