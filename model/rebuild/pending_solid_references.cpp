// The reference links of a solid feature until its references are built: the owning links of
// the entries of its reference array, in order, at most two.
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"

void solid_feature_reference_nodes(persistent_object* node, std::int32_t* count,
                                   persistent_object* pair[2]) {
    *count = 0;
    pair[0] = pair[1] = nullptr;
    if (node_is_solid_feature(node) == 0) return;
    const persistent_object* references =
        object_ref(object_ref(node, NODE_DEFINITION), SOLID_REFERENCES);
    if (references == nullptr) return;
    for (std::int32_t k = 0; k < value_block_count(references) && *count < 2; ++k)
        if (const std::uint32_t entry = value_block_elements(references)[k]; entry != 0)
            if (persistent_object* link = node_from_entity_chain(entry)) pair[(*count)++] = link;
}
