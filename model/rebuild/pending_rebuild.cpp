// The feature rebuild until it is built: a solid feature is a node whose definition is of the
// solid features' class family, an entity-list feature one whose definition derives from the
// entity lists' class; a
// refresh has nothing to bring up to date; no solid feature or entity list keeps bodies or
// entities that hold a node's handle, and no kind keeps anything to remove.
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

void definition_body_entities_apply(std::int32_t, std::int32_t, persistent_object*, std::uint32_t) {
}
void node_refresh(persistent_object**, std::int32_t* error_out) {
    *error_out = 0;
}
void node_kind_removal(persistent_object*) {}
void entity_list_entities_apply(std::int32_t, persistent_object*, std::uint32_t) {}
