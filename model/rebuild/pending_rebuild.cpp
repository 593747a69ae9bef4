// The feature tests of the rebuild until they are built: a solid feature is a node whose
// definition is of the solid features' class family, an entity-list feature one whose definition
// derives from the entity lists' class.
#include "model/rebuild/rebuild.h"

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"

std::uint8_t node_is_solid_feature(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr && class_is_solid_feature(definition->class_id) != 0 ? 1 : 0;
}
std::uint8_t node_is_entity_list_feature(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr && class_is_a(definition->class_id,
                                               definition_class(DEFINITION_ROW_ENTITY_LIST)) != 0
               ? 1
               : 0;
}
