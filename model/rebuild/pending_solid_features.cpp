// The references of solid features until they are built: the links' handles are stored in the
// reference array in order; no link learns of the node.
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "services/objstore/objstore_attr.h"
#include "services/objstore/objstore_class.h"

void solid_feature_references_set(persistent_object* node, std::int32_t count,
                                  persistent_object** objects) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* references = value_block_create(int_block_class, count);
    for (std::int32_t k = 0; k < count; ++k)
        value_block_elements(references)[k] =
            objects[k] == nullptr ? 0 : object_to_handle(objects[k]);
    object_ref_set(definition, SOLID_REFERENCES, references);
}
