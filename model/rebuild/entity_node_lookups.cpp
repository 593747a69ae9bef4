// The node of an entity: entities carry no pointer back to the feature that made them, so the
// node is found by the entity's class, through the node lists of the model its container stands
// for or through that model's node chain.
#include "model/rebuild/rebuild.h"

#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

namespace {

// The model record the entity's container stands for; null when none.
persistent_object* model_of_entity(std::uint32_t entity) {
    const std::uint32_t container = entity_container_id(entity);
    return container == 0 ? nullptr : model_record_of_handle(container_aux_handle(container));
}

// The model's node list of each lookup kind 1 to 3.
constexpr std::int32_t node_list_words[3] = {MODEL_RECORD_OBJECTS_C, MODEL_RECORD_OBJECTS_E,
                                             MODEL_RECORD_OBJECTS_F};

bool stands_for(const persistent_object* node, std::uint32_t entity) {
    return node != nullptr && object_word(node, MODEL_NODE_ENTITY) == entity;
}

}  // namespace

void node_from_entity_kind(std::int32_t kind, std::uint32_t entity, persistent_object** node_out) {
    *node_out = nullptr;
    if (entity == 0) return;
    if (is_proxy_handle(entity) != 0) entity = proxy_target(entity);
    persistent_object* model = entity != 0 ? model_of_entity(entity) : nullptr;
    if (model == nullptr) return;
    if (kind == ENTITY_NODE_CHAIN) {
        struct search {
            std::uint32_t entity;
            persistent_object* found;
        } wanted{entity, nullptr};
        (void)model_nodes_any(
            model,
            [](persistent_object* node, void* user) {
                auto* s = static_cast<search*>(user);
                if (!stands_for(node, s->entity)) return 0;
                s->found = node;
                return 1;
            },
            &wanted);
        *node_out = wanted.found;
        return;
    }
    if (kind < ENTITY_NODE_LIST_1 || kind > ENTITY_NODE_LIST_3) return;
    persistent_object* head = object_ref(model, node_list_words[kind - ENTITY_NODE_LIST_1]);
    for (std::int32_t index = 0; head != nullptr; ++index) {
        persistent_object* node = object_list_at(head, index);
        if (node == nullptr) return;
        if (stands_for(node, entity)) {
            *node_out = node;
            return;
        }
    }
}

persistent_object* node_from_entity(std::uint32_t entity) {
    if (entity == 0) return nullptr;
    const entity_tag tag = entity;
    const std::int32_t code = entity_class_code(&tag);
    persistent_object* node = nullptr;
    if (code == CLASS_LINE.value || code == CLASS_ARC.value || code == CLASS_CONIC.value ||
        code == CLASS_SPLINE.value) {
        node_from_handle_checked(entity, &node);
        return node;
    }
    const struct {
        std::int32_t code;
        std::int32_t kind;
    } by_class[] = {{CLASS_COMPOUND.value, ENTITY_NODE_CHAIN},
                    {CLASS_ENTITY_LIST.value, ENTITY_NODE_LIST_1},
                    {CLASS_SILHOUETTE_PAIR.value, ENTITY_NODE_LIST_3},
                    {CLASS_CORNER_OUTLINE.value, ENTITY_NODE_LIST_2}};
    for (const auto& row : by_class)
        if (row.code == code) node_from_entity_kind(row.kind, entity, &node);
    return node;
}

persistent_object* node_from_entity_chain(std::uint32_t handle) {
    while (handle != 0) {
        // The object store keeps its handles in the entity database, beside the entities: a
        // handle that names a stored object ends the chain as a local one does.
        persistent_object* object = handle_lookup_or_null(handle);
        if (handle_is_local(handle) || object != nullptr) {
            if (object == nullptr) return nullptr;
            const bool owner = class_is_a(object->class_id, model_item_class()) != 0 ||
                               class_is_a(object->class_id, model_node_class()) != 0;
            return owner ? object : nullptr;
        }
        // An entity that stands for another leads on to that one; any other ends the chain.
        handle = is_proxy_handle(handle) != 0 ? proxy_target(handle) : 0;
    }
    return nullptr;
}

void node_attr_objects_get(std::int32_t entity, std::int32_t key,
                           persistent_object* objects[NODE_ATTR_OBJECTS_MAX], std::int32_t* count,
                           std::int32_t* status) {
    // Room for the longest instance any node attribute holds, which may exceed the caller's ten.
    std::int32_t handles[2 * NODE_ATTR_OBJECTS_MAX] = {};
    *count = 0;
    node_attr_get_int(entity, key, handles, count, status);
    node_attr_handles_to_objects(handles, *count, key, objects);
}

void node_attr_handles_to_objects(const std::int32_t* handles, std::int32_t count, std::int32_t key,
                                  persistent_object* objects[NODE_ATTR_OBJECTS_MAX]) {
    if (count > NODE_ATTR_OBJECTS_MAX)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "%d handles in node attribute %d, at most %d are read", count, key,
                          NODE_ATTR_OBJECTS_MAX);
    for (std::int32_t k = 0; k < count; ++k)
        objects[k] = handle_lookup_or_null(static_cast<std::uint32_t>(handles[k]));
}

void node_attr_objects_set(std::int32_t entity, std::int32_t key, persistent_object* const* objects,
                           std::int32_t count, std::int32_t* status) {
    std::vector<std::int32_t> handles(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t k = 0; k < count; ++k)
        handles[static_cast<std::size_t>(k)] =
            static_cast<std::int32_t>(object_handle_or_null(objects[k]));
    attr_set_checked(entity, key, handles.data(), count, status);
}

persistent_object* node_from_entity2(std::uint32_t entity) {
    if (entity == 0) return nullptr;
    const entity_tag tag = entity;
    std::int32_t rows = 0;
    std::vector<entity_tag> references(ACCESSOR_LIST_ROWS);
    (void)entity_ref_list_get(&tag, &rows, references.data());
    if (rows > 0) return node_from_entity(references[0]);
    return handle_lookup_or_null(entity);
}
