// The single member of a group node's group: a group head whose group holds exactly one member,
// a single-member node (one outside entity placed in the model), stands for that member. Node
// labels name such a group by its member's type, and the instances of a pattern copy prepare
// their items by it.
#include "objdb/group_items.h"

#include "model/nodes/nodes.h"
#include "model/rebuild/node_order.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"

namespace {

persistent_object* word_object_of(const persistent_object* object, std::int32_t word) {
    return object == nullptr ? nullptr : object_at(object_word(object, word));
}

}  // namespace

persistent_object* group_single_member(const persistent_object* node) {
    if (node == nullptr || !node_type_is(node, type_name_t4)) return nullptr;
    persistent_object* group =
        word_object_of(word_object_of(node, NODE_DEFINITION), DEFINITION_GROUP);
    if (group == nullptr || object_word(group, NUMBERED_MEMBER_SET) == 0) return nullptr;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(group, &count, &members);
    persistent_object* member = count == 1 ? members[0] : nullptr;
    mem_free(members);
    const persistent_object* definition = word_object_of(member, NODE_DEFINITION);
    if (definition == nullptr ||
        class_is_a(definition->class_id, definition_class(DEFINITION_ROW_SINGLE_MEMBER)) == 0)
        return nullptr;
    return member;
}

std::uint8_t group_has_single_member(const persistent_object* node) {
    return group_single_member(node) != nullptr ? 1 : 0;
}

// The faces and edges of a pattern's copy are named by the pattern node before its instances
// take them over: an item that carries a link record has it re-owned by the node, keeping its
// slot. A copy of a single-member group keeps its member's records, which already name the one
// outside entity the group stands for.
void group_items_prepare(persistent_object* node, kernel_tag copy, std::uint8_t single) {
    if (node == nullptr || copy == 0 || single != 0) return;
    entity_items_link_owner_set(copy, node);
}
