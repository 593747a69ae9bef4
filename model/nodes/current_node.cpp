// The current node of the model layer: a holder object made at start-up, whose word names the
// node the layer is working on; and whether a one-ended link leads to anything (parameters that
// take values from it, or nodes that use it through its relation records).
#include "model/nodes/nodes.h"

#include <algorithm>
#include <vector>

#include "entitydb/handles.h"
#include "model/features/placements.h"
#include "model/nodes/regeneration.h"
#include "runtime/report.h"

namespace {

constexpr const char* current_node_holder_class_name = "current_node_holder";
constexpr std::int32_t CURRENT_NODE_WORD = 4;
constexpr std::int32_t CURRENT_NODE_HOLDER_WORDS = 5;
// The word of the current node that its readers ask for.
constexpr std::int32_t CURRENT_NODE_READ_WORD = 2;

constinit struct { persistent_object* holder = nullptr; } current_node_state;

persistent_object* current_node_holder_required() {
    persistent_object* holder = current_node_state.holder;
    if (holder == nullptr || object_is_valid(holder) == 0)
        report_error(__FILE__, __LINE__, "the model layer's current node holder was not made");
    return holder;
}

}  // namespace

void current_node_holder_create() {
    class_id holder_class = class_by_name(current_node_holder_class_name);
    if (holder_class == CLASS_NONE)
        holder_class =
            class_define(current_node_holder_class_name, CLASS_NONE, CURRENT_NODE_HOLDER_WORDS);
    persistent_object* holder = object_create(holder_class);
    object_make_root(holder, nullptr);
    current_node_state.holder = holder;
}

void current_node_set(std::uint32_t handle) {
    persistent_object* holder = current_node_holder_required();
    object_barrier(holder);
    persistent_object* node = handle == 0 ? nullptr : handle_to_object(handle);
    object_word_set(holder, CURRENT_NODE_WORD, node == nullptr ? 0 : object_id(node));
}

std::uint32_t current_node_word2_get() {
    const persistent_object* node =
        object_at(object_word(current_node_holder_required(), CURRENT_NODE_WORD));
    return node == nullptr ? 0 : object_word(node, CURRENT_NODE_READ_WORD);
}

void link_target_nodes_collect(persistent_object* link, std::uint32_t relations,
                               std::vector<persistent_object*>* out) {
    (void)link;
    node_list_each(&relations, [&](persistent_object* relation) {
        if (relation == nullptr) return;
        const std::uint32_t users = object_word(relation, RELATION_RECORD_USERS);
        node_list_each(&users, [&](persistent_object* user) {
            if (user == nullptr || object_is_valid(user) == 0 || node_is_live(user) == 0) return;
            if (std::find(out->begin(), out->end(), user) == out->end()) out->push_back(user);
        });
    });
}

std::uint8_t link_one_ended_has_target(persistent_object* link) {
    if (link == nullptr || link_is_two_ended(link)) return 0;
    if (object_word(link, LINK_ONE_PARAMETERS) != 0) return 1;
    std::vector<persistent_object*> nodes;
    link_target_nodes_collect(link, object_word(link, LINK_RELATIONS), &nodes);
    return nodes.empty() ? 0 : 1;
}
