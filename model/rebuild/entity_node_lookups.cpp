// The node of an entity: entities carry no pointer back to the feature that made them, so the
// node is found by the entity's class, through the node lists of the model its container stands
// for or through that model's node chain.
#include "model/rebuild/rebuild.h"

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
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
