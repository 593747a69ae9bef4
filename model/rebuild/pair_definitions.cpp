// The definitions of pair nodes (model/rebuild/pair_definitions.h); the sewing itself is in
// body_list_sewing.cpp and the rebuild that calls it in result_body_rebuild.cpp.
#include "model/rebuild/pair_definitions.h"

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"

class_id t4_definition_class_a() {
    return definition_class(DEFINITION_ROW_PAIR_A);
}

bool node_is_pair_definition(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr && class_is_a(definition->class_id, t4_definition_class_a()) != 0;
}
