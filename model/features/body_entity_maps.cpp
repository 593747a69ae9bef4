// The mapping of a list's entities to the bodies they stand for in a node, and the link targets
// behind a feature's body entities.
#include "model/features/body_entity_maps.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "runtime/heap.h"

namespace {

// The items of a kernel list, allocated (mem_free), with their count; 0 and null for a list that
// is no live list or is empty.
entity_tag* live_list_entities(std::int32_t list, std::int32_t* count) {
    *count = 0;
    std::int32_t live = 0, length = 0;
    if (list == 0 || kernel_entity_is_valid(list, &live) != 0 || live == 0) return nullptr;
    if (kernel_list_length_checked(list, &length) != 0 || length <= 0) return nullptr;
    auto* items =
        static_cast<entity_tag*>(mem_alloc(length * static_cast<std::int32_t>(sizeof(entity_tag))));
    if (kernel_list_ints_get_checked(list, 1, length, reinterpret_cast<std::int32_t*>(items)) !=
        0) {
        mem_free(items);
        return nullptr;
    }
    *count = length;
    return items;
}

}  // namespace

void body_entities_map(std::int32_t list, persistent_object* node, std::int32_t* count,
                       entity_tag** array, std::int32_t* status) {
    *count = 0;
    *array = nullptr;
    *status = 0;
    std::int32_t length = 0;
    entity_tag* items = live_list_entities(list, &length);
    if (items == nullptr) return;
    // The related body refuses an owner whose result for the node cannot be computed, as it
    // refuses an entity that stands for nothing: either way the item has no body.
    for (std::int32_t k = 0; k < length; ++k) {
        items[k] = node_related_body(items[k], node);
        if (items[k] == 0) {
            mem_free(items);
            *status = ENTITY_OWNER_NOT_FOUND;
            return;
        }
    }
    *count = length;
    *array = items;
}

void node_body_link_targets(persistent_object* node, std::int32_t* count, kernel_tag** array) {
    *count = 0;
    *array = nullptr;
    if (node == nullptr ||
        (node_is_entity_list_feature(node) == 0 && node_is_solid_feature(node) == 0))
        return;
    std::int32_t list = 0;
    node_body_entities_dispatch(BODY_CODE_OWNED_UNENDED, node, &list);
    std::int32_t length = 0;
    entity_tag* entities = live_list_entities(list, &length);
    if (list != 0) kernel_wrapper_086(list);
    if (entities == nullptr) return;
    auto* targets =
        static_cast<kernel_tag*>(mem_alloc(length * static_cast<std::int32_t>(sizeof(kernel_tag))));
    std::int32_t found = 0;
    for (std::int32_t k = 0; k < length; ++k)
        if (persistent_object* owner = node_from_entity_chain(entities[k]))
            targets[found++] = link2_target_get(owner);
    mem_free(entities);
    *count = found;
    *array = targets;
}
