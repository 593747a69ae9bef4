// The feature tests of nodes: a solid feature is a node of the solid features' type whose
// definition is of their class family; an entity-list feature is a node whose definition derives
// from the entity lists' class.
#include "model/rebuild/rebuild.h"

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"

std::uint8_t node_is_solid_feature(const persistent_object* node) {
    if (node == nullptr || !fixed_text_is(node_type_name_get(node), type_name_t7)) return 0;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr && class_is_solid_feature(definition->class_id) != 0 ? 1 : 0;
}

std::uint8_t node_is_entity_list_feature(const persistent_object* node) {
    if (node == nullptr) return 0;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr && class_is_a(definition->class_id,
                                               definition_class(DEFINITION_ROW_ENTITY_LIST)) != 0
               ? 1
               : 0;
}
