// The move of a rebuilt node behind the earlier members of its group (node_move.h).
#include "model/nodes/node_move.h"

#include <cstdint>

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

// Links a node that follows nothing behind the earlier live members of the current object's group.
// Each link is written on both sides, in the member's successors and the node's predecessors, so a
// second call finds predecessors and changes nothing.
void node_move_to_end(persistent_object* node) {
    persistent_object* model = session_current_model_get();
    persistent_object* current = nullptr;
    if (model != nullptr) model_current_get(model, &current);
    if (current == nullptr || object_word(current, NUMBERED_MEMBER_SET) == 0) return;
    persistent_object* first = nullptr;
    object_group_first_in_order(current, &first);
    if (first == node || object_word(node, MODEL_NODE_PREDECESSORS) != 0) return;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(current, &count, &members);
    const auto key = static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* member = members[k];
        if (member == node || node_is_live(member) == 0) continue;
        const auto member_key = static_cast<std::int32_t>(object_word(member, NODE_ORDER_KEY));
        // With keys 1, 2, unset, 5 and 9, the node with key 5 can come to follow only the members
        // with 1 and 2.
        if (member_key == NODE_ORDER_KEY_UNSET || member_key >= key) continue;
        persistent_object* found = nullptr;
        object_list_find(nullptr, node, object_ref(member, MODEL_NODE_SUCCESSORS), &found);
        if (found != nullptr) continue;
        // Both objects get their barrier before either list changes, since the appends write
        // straight into their words.
        object_barrier(member);
        object_barrier(node);
        object_list_append(node, &object_words(member)[MODEL_NODE_SUCCESSORS]);
        object_list_append(member, &object_words(node)[MODEL_NODE_PREDECESSORS]);
    }
    if (members != nullptr) mem_free(members);
}
