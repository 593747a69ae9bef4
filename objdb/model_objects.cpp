// The model object an entity belongs to: the model node it belongs to (the node its fixed
// reference row names), else the numbered item that stands for it, else the entity itself. The
// occurrence model attaches entity nodes of such objects when the variants of a placement change.
#include "entitydb/handles.h"
#include "model/nodes/handle_nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"

std::uint32_t entity_model_object(std::uint32_t entity) {
    if (entity == 0 || handle_is_live(entity) == 0) return entity;
    persistent_object* node = nullptr;
    node_of_entity(entity, &node);
    if (node != nullptr) return object_to_handle(node);
    persistent_object* item = nullptr;
    model_find_numbered_item_by_entity(entity, &item);
    return item != nullptr ? object_to_handle(item) : entity;
}
