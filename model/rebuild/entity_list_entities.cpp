// The entities of entity-list features by selection code, their attachment to the feature's
// handle and the hand-back of their identities.
#include "model/rebuild/entity_list_entities.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/model_records.h"

namespace {
// Gathers the entities listed in the body records of an entity-list feature's definition and acts
// on them. The records come from entity_list_section_records, and null entries are skipped.
// Gathering passes one kernel list from node to definition to record; the other functions attach
// or detach what was gathered, hand identities back, or untie a single entity.
constexpr std::int32_t APPEND = 0;
}  // namespace

void entity_list_definition_entities(std::int32_t code, persistent_object* definition,
                                     std::int32_t* list) {
    // Made before the null check, so a caller that starts from 0 gets a list even without a
    // definition; an existing list is added to.
    if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
    if (definition == nullptr) return;
    for (persistent_object* record : entity_list_section_records(definition)) {
        if (record == nullptr) continue;
        if (code != 0) {
            body_entities_by_kind(code, record, list);
            continue;
        }
        const std::int32_t handle = static_cast<std::int32_t>(object_to_handle(record));
        (void)kernel_list_ints_add_checked(*list, APPEND, 1, &handle);
    }
}

void node_entities_by_kind(std::int32_t code, persistent_object* node, std::int32_t* list) {
    if (node_is_entity_list_feature(node) == 0) {
        if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
        return;
    }
    entity_list_definition_entities(code, object_ref(node, NODE_DEFINITION), list);
}

void feature_entities_apply5b(std::int32_t mode, std::int32_t, persistent_object* node,
                              std::uint32_t owner) {
    if (node_is_entity_list_feature(node) == 0) return;
    std::int32_t list = 0;
    node_entities_by_kind(BODY_CODE_UNOWNED, node, &list);
    // The entries are copied out first, so the loop below no longer needs the kernel list.
    const std::vector<std::int32_t> entities = kernel_list_entries(list);
    (void)kernel_wrapper_088(list);
    for (const std::int32_t entity : entities)
        entity_attachment_apply(mode, static_cast<std::uint32_t>(entity), owner);
}

void entity_list_entities_apply(std::int32_t kind, persistent_object* node, std::uint32_t handle) {
    feature_entities_apply5b(kind, 0, node, handle);
}

void node_definition_attr_copy(std::int32_t flag, persistent_object* node) {
    if (node_is_entity_list_feature(node) == 0) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    for (persistent_object* record : entity_list_section_records(definition))
        if (record != nullptr) identities_transfer(flag, node, record);
    // Emptying comes last because the loop above still needs the records to hand over their
    // identities.
    entity_list_sections_clear(definition);
}

void entity_list_identities_transfer(persistent_object* node, std::uint32_t entity) {
    if (node_is_entity_list_feature(node) == 0) return;
    // The loop does not stop at the first match, since several records can list the same entity;
    // the sections themselves stay.
    for (persistent_object* record : entity_list_section_records(object_ref(node, NODE_DEFINITION)))
        if (record != nullptr) body_entity_untie(node, record, entity);
}
