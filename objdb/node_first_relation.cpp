// The first object a model node relates to, as the parameter tables of table nodes and the
// kernel interface's entity hook ask for it: an entity stands for the node named by its fixed
// reference row (an occurrence for its target's node), and the node's first relation record of
// another object than a part reference gives that object.
#include "objdb/node_first_relation.h"

#include "entitydb/handles.h"
#include "entitydb/occurrence_identity.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_entities.h"
#include "objdb/startup.h"
#include "runtime/report.h"

namespace {

// The model object a handle means: a model node itself, or the node its entity belongs to.
persistent_object* relating_node_of_handle(std::uint32_t handle) {
    if (handle != 0 && is_proxy_handle(handle) != 0) handle = proxy_target(handle);
    persistent_object* object = handle_lookup_or_null(handle);
    if (object != nullptr && class_is_a(object->class_id, model_node_class()) != 0) return object;
    persistent_object* node = nullptr;
    if (handle != 0 && handle_is_live(handle) != 0) node_of_entity(handle, &node);
    return node;
}

}  // namespace

void table_node_reference_first(const std::uint32_t* handle, std::uint32_t* out) {
    *out = 0;
    persistent_object* node = relating_node_of_handle(*handle);
    if (node == nullptr)
        report_error(__FILE__, __LINE__, "the handle %u stands for no model node", *handle);
    persistent_object* object = nullptr;
    persistent_object* record = nullptr;
    node_relation_record_find(node, RELATION_RECORDS_OF_OTHER_OBJECTS, nullptr, &object, &record);
    if (object != nullptr) *out = object_to_handle(object);
}
