// The empty-neighbour checks of the node lists, used when pieces are taken out of a profile list:
// a node whose neighbour carries no payload marks a gap that the profile closes.
#include "motion/lists/lists.h"

bool node_has_empty_neighbour(const node_list_node* node) {
    if (node == nullptr || node->next == nullptr) return false;
    if (node->next->payload == nullptr) return true;
    return node->prev != nullptr && node->prev->payload == nullptr;
}

std::int32_t tree_node_unlink_empty_neighbours(node_list_node* node) {
    node_list* list = node_list_current_get();
    if (list == nullptr || node == nullptr) {
        status_set(1, "no current list", __LINE__, __FILE__);
        return 0;
    }
    node_list_node* next = node->next;
    if (next != nullptr && next != node && next->payload == nullptr) node_list_unlink(list, next);
    node_list_node* prev = node->prev;
    if (prev != nullptr && prev != node && prev->payload == nullptr) node_list_unlink(list, prev);
    status_clear();
    return 1;
}

void node_walk_keep(node_list_node*, void*, std::int32_t* out) {
    *out = 0;
}

void node_walk_keep_b(node_list_node*, void*, std::int32_t* out) {
    *out = 0;
}
