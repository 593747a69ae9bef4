// The kind tests of feature nodes until the nodes keep their related lists: no node's geometry is
// checked, and no pattern's reference node passes the feature test.
#include "model/rebuild/solid_kinds.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_transforms.h"
#include "objdb/model_records.h"

std::uint8_t node_check_geometry(const persistent_object*) {
    return 0;
}

std::uint8_t node_feature_test(const persistent_object*) {
    return 0;
}

// The reference links of a solid feature until its references are built: the owning links of
// the entries of its reference array, in order, at most two.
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
