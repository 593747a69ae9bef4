// Link-node resolution (link_node_resolve.h), and the name the occurrence model calls it by.
#include "objdb/link_node_resolve.h"

#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/edge_link_queries.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// A key word or end word of a link that asks for a lookup instead of naming its target.
constexpr std::int32_t LOOKUP_WANTED = -1;

persistent_object* end_node(std::int32_t id) {
    return object_at_checked(static_cast<std::uint32_t>(id));
}

// The model object behind a handle: a store object of a model item or node class (links are
// model items); null for an entity or anything else.
const persistent_object* model_object_of_handle(std::uint32_t handle) {
    const persistent_object* object = store_handle_object(handle);
    if (object == nullptr) return nullptr;
    return class_is_a(object->class_id, model_item_class()) != 0 ||
                   class_is_a(object->class_id, model_node_class()) != 0
               ? object
               : nullptr;
}

// Whether the resolved entity is usable: live, with class data, not hidden.
bool resolved_usable(std::uint32_t entity) {
    if (entity == 0 || handle_is_live(entity) == 0) return false;
    std::int32_t data = 0;
    entity_first_data_word(&entity, &data);
    return data != 0 && entity_status_bit2(entity) == 0;
}

// The first link of the array whose resolution through the routine is usable; 0 when none.
std::uint32_t first_usable(persistent_object* const* links, std::int32_t count,
                           void (*resolve)(const persistent_object*, std::uint32_t*)) {
    for (std::int32_t at = 0; at < count; ++at) {
        if (links[at] == nullptr) continue;
        std::uint32_t resolved = 0;
        resolve(links[at], &resolved);
        if (resolved_usable(resolved)) return object_to_handle(links[at]);
    }
    return 0;
}

}  // namespace

void link_node_slot_resolve(const persistent_object* node, std::uint32_t* out) {
    *out = node_entity_slot_get(node);
    if (*out != 0) return;
    std::int32_t end[3] = {};
    link_first_end_get(node, end);
    if (end[1] != LOOKUP_WANTED) return;
    persistent_object* owner = end_node(end[0]);
    if (owner == nullptr) return;
    persistent_object* related = nullptr;
    relation_lookup(owner, 0, end[2], &related);
    if (related != nullptr) *out = node_entity_slot_get(related);
}

void link_node_definition_resolve(const persistent_object* node, std::uint32_t* out) {
    *out = node_definition_get(node);
    if (*out != 0) return;
    std::int32_t key[5] = {};
    object_get_links(node, key);
    if (key[4] != LOOKUP_WANTED) return;
    persistent_object* a = end_node(key[0]);
    persistent_object* b = end_node(key[1]);
    if (a == nullptr || b == nullptr) return;
    persistent_object* related = nullptr;
    object_find_related_fallback(a, b, key[2], key[3], key[4], &related);
    if (related != nullptr) *out = node_definition_get(related);
}

std::int32_t link_node_entity_resolve(std::uint32_t handle, std::uint32_t* out) {
    const persistent_object* node = model_object_of_handle(handle);
    if (node == nullptr) {
        *out = handle;
        return LINK_NODE_NOT_MODEL_OBJECT;
    }
    *out = 0;
    if (class_is_a(node->class_id, link_object_class()) != 0) {
        if (link_is_two_ended(node))
            link_node_definition_resolve(node, out);
        else
            link_node_slot_resolve(node, out);
    }
    if (*out == 0 || handle_is_live(*out) == 0) return LINK_NODE_NOT_LIVE;
    return resolved_usable(*out) ? LINK_NODE_RESOLVED : LINK_NODE_NO_DATA;
}

std::uint32_t compound_links_first_live(std::uint32_t entity, message_code* status) {
    *status = 0;
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    entity_links_list(static_cast<kernel_tag>(entity), &links, &count);
    if (count == 0) {
        mem_free(links);
        *status = ENTITY_WITHOUT_LINKS;
        return 0;
    }
    const std::uint32_t found = first_usable(links, count, link_node_slot_resolve);
    mem_free(links);
    return found;
}

std::uint32_t compound_edges_first_live(std::uint32_t entity, message_code* status) {
    *status = 0;
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    edge_links_of_entity_existing(static_cast<kernel_tag>(entity), &links, &count);
    std::vector<persistent_object*> all(links, links + count);
    mem_free(links);
    if (persistent_object* owner = node_owner_lookup(static_cast<kernel_tag>(entity)))
        all.push_back(owner);
    if (all.empty()) {
        *status = ENTITY_OWNER_NOT_FOUND;
        return 0;
    }
    return first_usable(all.data(), static_cast<std::int32_t>(all.size()),
                        link_node_definition_resolve);
}

void compound_entity_node_resolve(std::uint32_t entity, std::uint32_t* out, std::uint32_t* out2,
                                  message_code* status) {
    *status = 0;
    *out2 = 0;
    if (entity_type(entity) != CLASS_COMPOUND.value) {
        *out = entity;
        return;
    }
    *out = 0;
    const std::int32_t subtype = entity_subtype(entity);
    if (subtype == COMPOUND_CLASS_MEMBER)
        *out = compound_links_first_live(entity, status);
    else if (subtype == COMPOUND_KIND_MEMBER)
        *out = compound_edges_first_live(entity, status);
    else
        report_error(__FILE__, __LINE__, "the compound entity %u of subtype %d stands for no node",
                     entity, subtype);
    if (*status != 0) return;
    std::uint32_t* bodies = nullptr;
    std::int32_t count = 0;
    kernel_related_entities(entity, KERNEL_BODY, &bodies, &count);
    const std::uint32_t body = count > 0 ? bodies[0] : 0;
    mem_free(bodies);
    if (body == 0) report_error(__FILE__, __LINE__, "the compound entity %u has no body", entity);
    *out2 = body;
}

// A reference resolves to what its link means, or to itself when it names no model object; a
// reference whose result is not live, or a link that means nothing usable, resolves to nothing.
std::uint32_t reference_resolve(std::uint32_t reference) {
    if (reference == 0) return 0;
    std::uint32_t out = 0;
    const std::int32_t code = link_node_entity_resolve(reference, &out);
    if (code == LINK_NODE_NOT_MODEL_OBJECT) return handle_is_live(out) != 0 ? out : 0;
    return code == LINK_NODE_RESOLVED ? out : 0;
}
