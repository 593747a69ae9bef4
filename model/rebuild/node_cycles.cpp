// Cycle searches over the dependencies of model nodes: forward from the node along the
// dependency, then back along the same edges within what was reached, so that only the nodes that
// lie on a cycle through the node are kept.
#include "model/rebuild/node_cycles.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

using successors_fn = std::function<std::vector<persistent_object*>(persistent_object*)>;

// The nodes on a cycle through the start, in the order first reached (the start first).
std::vector<persistent_object*> cycle_members(persistent_object* start,
                                              const successors_fn& successors) {
    std::vector<persistent_object*> reached;  // in the order first reached
    std::set<persistent_object*> seen;
    std::map<persistent_object*, std::vector<persistent_object*>> back;  // edges turned round
    std::vector<persistent_object*> pending{start};
    seen.insert(start);
    while (!pending.empty()) {
        persistent_object* at = pending.back();
        pending.pop_back();
        reached.push_back(at);
        for (persistent_object* next : successors(at)) {
            back[next].push_back(at);
            if (seen.insert(next).second) pending.push_back(next);
        }
    }
    // Back from the start along the turned edges: what reaches the start.
    if (back.count(start) == 0) return {};
    std::set<persistent_object*> reaching{start};
    std::vector<persistent_object*> walk{start};
    while (!walk.empty()) {
        persistent_object* at = walk.back();
        walk.pop_back();
        for (persistent_object* before : back[at])
            if (reaching.insert(before).second) walk.push_back(before);
    }
    std::vector<persistent_object*> members;
    for (persistent_object* node : reached)
        if (reaching.count(node) != 0) members.push_back(node);
    return members;
}

bool is_model_node(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           object->class_id == model_node_class();
}

std::uint8_t members_into(const std::vector<persistent_object*>& members, persistent_object* set) {
    for (persistent_object* member : members) (void)objset_insert(set, member);
    return members.empty() ? 0 : 1;
}

}  // namespace

std::uint8_t node_cycle_search_a(std::int32_t, std::int32_t, persistent_object* node,
                                 persistent_object* set, std::int32_t* count_out,
                                 std::int32_t* status) {
    *count_out = 0;
    *status = 0;
    const successors_fn references = [&](persistent_object* at) {
        std::vector<persistent_object*> found;
        if (*status != 0 || object_word(at, NODE_DEFINITION) == 0) return found;
        persistent_object* collected = objset_create(nullptr);
        *status = class_op_call_03(at, 0, collected);
        objset_iter iter;
        objset_iter_begin(collected, &iter);
        for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
             member = objset_iter_next(&iter))
            if (member != at && is_model_node(member)) found.push_back(member);
        objset_iter_end(&iter);
        object_delete(collected);
        if (*status != 0) found.clear();
        return found;
    };
    const std::vector<persistent_object*> members = cycle_members(node, references);
    if (*status != 0) return 0;
    *count_out = static_cast<std::int32_t>(members.size());
    return members_into(members, set);
}

std::uint8_t node_cycle_search_b(std::int32_t, persistent_object* node, persistent_object* set) {
    const successors_fn parents = [](persistent_object* at) {
        std::vector<persistent_object*> found;
        for (const std::uint32_t id : object_list_payloads(object_word(at, MODEL_NODE_PARENTS)))
            if (persistent_object* parent = object_at(id); is_model_node(parent))
                found.push_back(parent);
        return found;
    };
    return members_into(cycle_members(node, parents), set);
}
