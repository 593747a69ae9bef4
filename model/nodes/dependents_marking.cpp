// The marking of the nodes that depend on a set of nodes, in model order (regeneration.h).
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_order.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/parameter_tables.h"

namespace {

// A marked node brings the links of its child-link and pair-link lists into the set.
void marking_links_add(persistent_object* node, persistent_object* set) {
    // A link list whose head word resolves to no object adds nothing.
    for (const std::int32_t word : {MODEL_NODE_CHILDREN, MODEL_NODE_TWO_ENDED})
        if (persistent_object* head = object_at(object_word(node, word)))
            object_set_add_list(head, &set);
}

// The model nodes among the set's members, in node order.
std::vector<persistent_object*> marking_nodes_of(persistent_object* set) {
    std::vector<persistent_object*> nodes;
    objset_for_each(
        set,
        [](persistent_object* member, void* user) -> std::int32_t {
            // The set also holds the links added by marking_links_add, and these must not reach
            // the sort or the size comparison of the walk.
            if (class_is_a(member->class_id, model_node_class()) != 0)
                static_cast<std::vector<persistent_object*>*>(user)->push_back(member);
            return 0;
        },
        &nodes);
    node_order_sort(nodes.data(), static_cast<std::int32_t>(nodes.size()));
    return nodes;
}

// The stored word is unsigned but compared as signed, so 0xFFFFFFFF reads as -1 and comes before
// 0.
std::int32_t marking_order_key(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}

// Class operation 4 on the node; when that marked it, its links join the set. A node without a
// definition record has no class to ask and marks nothing.
std::int32_t marking_ask(persistent_object* node, std::uint8_t mode, persistent_object* set) {
    if (object_at(object_word(node, NODE_DEFINITION)) == nullptr) return 0;
    if (const std::int32_t answer = class_op_call_04(node, mode, set); answer != 0) return answer;
    // Membership is tested after the call, so a node that was in the set beforehand brings its
    // links too.
    if (objset_contains(set, node) != 0) marking_links_add(node, set);
    return 0;
}

}  // namespace

// Puts the given nodes, their links and their partners into the set, then follows the model's node
// chain forward from the earliest given node, asking each class for its marks. The set is both
// input and result, and marks made before an early return stay in it.
std::int32_t node_mark_dependents_in_order(persistent_object** nodes, std::int32_t count,
                                           std::uint8_t mode, persistent_object* set) {
    if (objset_count(set) == 0 && count == 0) return 0;
    persistent_object* earliest = nullptr;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* given = nodes[k];
        // The test for k == 0 keeps the null start value out of the comparison.
        if (k == 0 || node_order_compare(given, earliest) < 0) earliest = given;
        (void)objset_insert(set, given);
        marking_links_add(given, set);
        // A partner joins without its links and does not move the starting point.
        if (object_has_link23(given))
            if (persistent_object* partner = object_at(object_word(given, MODEL_NODE_PARTNER)))
                (void)objset_insert(set, partner);
    }
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return 0;
    // Taken after the given nodes and partners are in, so that only marks made by the walk show up
    // as changes.
    std::vector<persistent_object*> before = marking_nodes_of(set);
    persistent_object* current = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
    if (count == 0) earliest = current;
    if (earliest == nullptr) return 0;
    std::unordered_set<std::uint32_t> visited;
    while (current != nullptr) {
        persistent_object* next = object_at(object_word(current, MODEL_NODE_NEXT));
        if (marking_order_key(current) < marking_order_key(earliest)) {
            current = next;
            continue;
        }
        // The insert runs first, so every node that gets here is recorded; one seen before is
        // passed over only if it is marked.
        if (!visited.insert(object_id(current)).second && objset_contains(set, current) != 0) {
            current = next;
            continue;
        }
        if (const std::int32_t answer = marking_ask(current, mode, set); answer != 0) return answer;
        // These referrers are asked at once, wherever they stand in the order. They are not
        // recorded as visited, so the walk still asks them when it reaches them.
        if (objset_contains(set, current) != 0 && object_has_link19(current)) {
            const std::uint32_t referrers = object_word(current, MODEL_NODE_REFERRERS);
            for (const std::uint32_t id : object_list_payloads(referrers)) {
                persistent_object* referrer = object_at(id);
                if (referrer == nullptr || objset_contains(set, referrer) != 0) continue;
                if (const std::int32_t answer = marking_ask(referrer, mode, set); answer != 0)
                    return answer;
            }
        }
        std::vector<persistent_object*> after = marking_nodes_of(set);
        bool again = false;
        if (!before.empty() && after.size() != before.size()) {
            const std::size_t common = std::min(before.size(), after.size());
            for (std::size_t k = 0; k < common; ++k) {
                // With marked keys 2 and 4 becoming 2, 3 and 4, index 1 differs and the node with
                // key 3 becomes the new threshold. With 2 becoming 2 and 4, the common part is
                // equal and the walk simply moves on.
                if (after[k] == before[k]) continue;
                earliest = after[k];
                again = true;
                break;
            }
        }
        before = std::move(after);
        if (!again) current = next;
    }
    return 0;
}

// Mode 1 is handed unchanged to class operation 4; the walk itself does not act on it.
std::int32_t nodes_dependents_mark(persistent_object** nodes, std::int32_t count,
                                   persistent_object* set) {
    return node_mark_dependents_in_order(nodes, count, 1, set);
}

std::int32_t nodes_dependents_mark_b(persistent_object** nodes, std::int32_t count,
                                     persistent_object* set) {
    return node_mark_dependents_in_order(nodes, count, 0, set);
}
