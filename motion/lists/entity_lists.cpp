// The node lists of motion entities: which node list holds the start of a motion list entity,
// and the start values the application modules read from it (motion/motion.h).
#include "motion/lists/lists.h"
#include "motion/motion.h"

namespace {

// The start point and the two directions.
constexpr std::int32_t START_VECTORS = 3;

struct EntityListsState {
    keyed_cell* lists = nullptr;  // node lists keyed by their entity's tag, cells in pool 1
};
constinit EntityListsState entity_lists;

std::int32_t entity_key(std::uint32_t entity) {
    return static_cast<std::int32_t>(entity);  // the tag's 32 bits, one key per tag
}

}  // namespace

std::int32_t motion_list_nodes_set(std::uint32_t entity, node_list* list) {
    if (list == nullptr) return keyed_list_remove(&entity_lists.lists, entity_key(entity));
    // The record outlives any pool of its lists' owners.
    node_pool* owners_pool = node_pool_current_get();
    node_pool_current_clear();
    const std::int32_t kept = keyed_list_set(&entity_lists.lists, list, entity_key(entity));
    const std::int32_t status = status_get();
    (void)node_pool_current_set(owners_pool);
    (void)status_set(status, "motion list record", __LINE__, __FILE__);
    return kept;
}

node_list* motion_list_nodes_get(std::uint32_t entity) {
    return static_cast<node_list*>(keyed_list_find(entity_lists.lists, entity_key(entity)));
}

void motion_list_start_values(const std::uint32_t* list, double values[3][3],
                              std::int32_t* count_out) {
    *count_out = 0;
    const node_list* nodes = motion_list_nodes_get(*list);
    if (nodes == nullptr) return;
    // A closed list leads back to its first node: the walk ends at the last one.
    for (const node_list_node* node = nodes->first; node != nullptr && *count_out < START_VECTORS;
         node = node == nodes->last ? nullptr : node->next) {
        if (node->payload == nullptr) continue;
        const auto* vector = static_cast<const double*>(node->payload);
        for (int axis = 0; axis < 3; ++axis) values[*count_out][axis] = vector[axis];
        ++*count_out;
    }
}
