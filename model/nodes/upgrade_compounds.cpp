// The upgrade steps that give the bodies of a model restored from an older layout their numbered
// items: every complete body entity whose kernel body names nodes, and the body of every group
// head, gets the numbered item of its kernel body (found, or made with the body's density, its
// value item, its number and its entity, its nodes gathered into its group), and the names older
// layouts left on such bodies are cleaned away. The other upgrade steps are in upgrade_hooks.cpp.
#include "model/nodes/upgrade_hooks.h"

#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/group_inner.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/attribute_names.h"
#include "services/kernel/kernel.h"

namespace {

// The longest attribute name the clean-up reads; longer names are compared on this much.
constexpr std::int32_t UPGRADE_NAME_ROOM = 128;

// The nodes that the identities made on the kernel body name (the node/value pairs of the body);
// the arrays freed here.
std::vector<persistent_object*> upgrade_body_nodes(kernel_tag identity) {
    persistent_object** nodes = nullptr;
    std::int32_t* values = nullptr;
    std::int32_t count = 0;
    entity_reference_values(identity, &nodes, &values, &count);
    std::vector<persistent_object*> kept(nodes, nodes + count);
    mem_free(nodes);
    mem_free(values);
    return kept;
}

}  // namespace

void upgrade_entity_names_clean(kernel_tag identity) {
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    std::int32_t status = kernel_entity_attribs_all(identity, &count, &attributes);
    if (status != 0) (void)check_kernel_status(&status);
    for (std::int32_t k = 0; k < count; ++k) {
        char name[UPGRADE_NAME_ROOM];
        status = kernel_attrib_name_get(attributes[k], name, UPGRADE_NAME_ROOM);
        if (status != 0) {
            mem_free(attributes);
            (void)check_kernel_status(&status);
            return;
        }
        if (std::strstr(name, upgrade_stale_name_text.text) == nullptr) continue;
        kernel_delete_a(&attributes[k], &status);
        if (status != 0) {
            mem_free(attributes);
            (void)check_kernel_status(&status);
            return;
        }
    }
    mem_free(attributes);
}

void upgrade_entity_handle_make(const upgrade_entity_request& request) {
    *request.handle = 0;
    std::uint32_t entity = 0;
    if (entity_of_kernel_tag(&request.tag, &entity) != 0) {
        *request.handle = entity;
        return;
    }
    entity_merge_replace_plain(&request.tag, &entity);
    if (entity == 0)
        report_error(__FILE__, __LINE__, "no entity could be made for kernel body %d", request.tag);
    entity_set_status_bit2(entity, 1);
    kernel_tag_index_remove(request.tag);
    kernel_tag_index_insert(&request.tag, &entity);
    *request.handle = entity;
}

persistent_object* upgrade_numbered_item_for(const upgrade_item_request& request) {
    persistent_object* item = nullptr;
    model_find_numbered_item(request.identity, &item);
    if (item != nullptr) return item;
    item = model_item_create(numbered_item_class());
    nodes_inner::numbered_item_value_from_entity(item, request.entity, /*positive_only=*/false);
    persistent_object* held[NODE_ATTR_OBJECTS_MAX] = {};
    std::int32_t count = 0;
    std::int32_t status = 0;
    node_attr_objects_get(request.identity, node_attribute_definition(NODE_ATTRIBUTE_VALUE_ITEM),
                          held, &count, &status);
    if (status != 0 && status != NODE_ATTRIBUTE_MISSING) (void)check_kernel_status(&status);
    object_barrier(item);
    if (count > 0 && held[0] != nullptr) numbered_item_companion_set(item, held[0]);
    object_set_link13(item, request.identity);
    (void)object_set_link12(item, request.entity);
    upgrade_entity_names_clean(request.identity);
    for (persistent_object* node : upgrade_body_nodes(request.identity))
        object_group_add(item, node);
    return item;
}

void upgrade_compound_nodes(persistent_object* model) {
    const std::uint32_t container = current_container();
    const std::int32_t compound = CLASS_COMPOUND.value;
    for (entity_tag entity = 0;;) {
        class_iter_next(&container, &compound, &entity);
        if (entity == 0) break;
        if (is_proxy_handle(entity) != 0 || entity_subtype(entity) != COMPOUND_GROUP ||
            entity_is_open(entity) != 0)
            continue;
        std::int32_t identity = 0;
        entity_first_data_word(&entity, &identity);
        if (identity != 0 && !upgrade_body_nodes(identity).empty())
            (void)upgrade_numbered_item_for({identity, entity});
        else
            report_warning(__FILE__, __LINE__, "body entity %u names no nodes", entity);
    }
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT))) {
        if (node_type_is_t4(node) == 0) continue;
        const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        if (identity == 0) continue;
        std::uint32_t entity = 0;
        upgrade_entity_handle_make({identity, &entity});
        node_definition_group_set(node, upgrade_numbered_item_for({identity, entity}));
    }
}

// Versions 19 and older kept the nodes that the identities of a body name apart from the numbered
// item of that body when no group head relates the item: each such item relates them again. The
// model's links then take their named entities back (each link is registered once).
void model_numbered_references_fix(persistent_object* model) {
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_NUMBERED));
         item != nullptr; item = object_at(object_word(item, ITEM_NEXT))) {
        const auto number = static_cast<kernel_tag>(object_word(item, NUMBERED_NUMBER));
        if (number == 0 || object_has_related_of_kind(item)) continue;
        for (persistent_object* node : upgrade_body_nodes(number)) object_related_add(item, node);
    }
    model_links_register(object_to_handle(model));
}
