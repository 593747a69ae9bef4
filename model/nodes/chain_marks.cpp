// Chain marks and the batch update: whether a node counts as marked through its chain of group
// nodes, and the update of a chosen list of nodes as one batch with the dependents collectors off.
#include "model/nodes/regeneration.h"

#include "app/nodes.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "services/features/regeneration_services.h"

namespace {
struct BatchState {
    std::int32_t update_flag = 0;  // set: dependency graphs take no chain relatives
};
constinit BatchState batch_state;
}  // namespace

void batch_update_flag_set(std::int32_t value) {
    batch_state.update_flag = value;
}
std::int32_t batch_update_flag_get() {
    return batch_state.update_flag;
}

static bool mark_byte_set(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

void node_live_parent_get(persistent_object* node, persistent_object** out) {
    *out = nullptr;
    // A group node at the top of the chain has no group: read the word rather than ask for it.
    persistent_object* owner = object_at(object_word(node, NODE_GROUP_OWNER));
    if (owner == nullptr) return;
    persistent_object* head = nullptr;
    object_find_related_of_kind(owner, &head);
    if (head != nullptr && head != node && node_is_live(head) != 0) *out = head;
}

std::int32_t node_chain_mark_find(persistent_object* node) {
    // Each step climbs to the group above; a chain that came back to a node would not end, so
    // the climb takes at most as many steps as there are live objects.
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    for (std::int64_t steps = 0; node != nullptr; ++steps) {
        if (mark_byte_set(node)) return 1;
        if (node_is_live(node) == 0 || node_chain_flag_is_clear(node) != 0) return 0;
        persistent_object* parent = nullptr;
        node_live_parent_get(node, &parent);
        if (parent == nullptr || node_chain_flag_is_clear(parent) != 0) return 0;
        if (steps > created - deleted)
            report_error(__FILE__, __LINE__, "chain of group nodes comes back to itself");
        node = parent;
    }
    return 0;
}

// The node a link names in its word 7 (and a two-ended link in word 8 too).
constexpr std::int32_t LINK_FIRST_END = 7;
constexpr std::int32_t LINK_SECOND_END = 8;

std::int32_t link_end_chain_marked(persistent_object* link) {
    persistent_object* end = object_at(object_word(link, LINK_FIRST_END));
    return end != nullptr ? node_chain_mark_find(end) : 0;
}
std::int32_t pair_link_chain_marked(persistent_object* link) {
    persistent_object* first = object_at(object_word(link, LINK_FIRST_END));
    if (first != nullptr && node_chain_mark_find(first) != 0) return 1;
    persistent_object* second = object_at(object_word(link, LINK_SECOND_END));
    return second != nullptr ? node_chain_mark_find(second) : 0;
}

std::int32_t model_first_chain_marked(persistent_object** node) {
    persistent_object* model = session_current_model_get();
    for (*node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE)); *node != nullptr;
         *node = object_at(object_word(*node, MODEL_NODE_NEXT)))
        if (node_chain_mark_find(*node) != 0) return 1;
    return 0;
}

std::int32_t node_state_param_set(persistent_object* node) {
    const persistent_object* parameter = object_at(object_word(node, MODEL_NODE_STATE_PARAMETER));
    if (parameter == nullptr) return 0;
    return param_value_get(parameter) != NODE_STATE_PARAMETER_OFF ? 1 : 0;  // exact: a set value
}

std::int32_t node_batch_candidate(persistent_object* node) {
    if (node_type_is(node, type_name_t7)) return 1;
    if (node_parent_get(node) != nullptr) return 0;
    return class_prop_get(PROPERTY_SUPPRESSIBLE, node);
}

static std::int32_t excluded_or_no_candidate(void* excluded, persistent_object* node) {
    persistent_object* found = nullptr;
    if (excluded != nullptr)
        object_list_find(nullptr, node, static_cast<persistent_object*>(excluded), &found);
    return found != nullptr || node_batch_candidate(node) == 0 ? 1 : 0;
}

void batch_list_prepare(persistent_object* excluded, std::uint32_t* list_cell) {
    if (*list_cell == 0) return;
    object_list_remove_if(excluded_or_no_candidate, excluded, list_cell);
}

void regeneration_update_run() {
    regeneration_message_flag_set(1);
    const std::int32_t on = 1;
    const bool finished = guard_jump([&] { update_run_ref(&on, &on); });
    regeneration_message_flag_set(0);
    if (!finished) error_reraise();
}

void regeneration_update_guarded(std::int32_t* status) {
    *status = 0;
    if (guard_jump([] { regeneration_update_run(); })) return;
    if (last_error_code() != REGENERATION_ENDED) error_reraise();
    error_mark_handled();
    *status = 1;
}

static void batch_switches_set(std::int32_t value) {
    trace_level_set(&value);
    batch_update_flag_set(value);
}

void node_batch_update(std::uint32_t* list_cell, persistent_object* excluded,
                       std::int32_t* status) {
    *status = 0;
    if (*list_cell == 0) return;
    batch_list_prepare(excluded, list_cell);
    batch_switches_set(1);
    node_list_each(list_cell, [](persistent_object* node) { feature_batch_notice(node); });
    const bool finished = guard_jump([] { regeneration_update_run(); });
    // Both switches go back to 0 on every path: a flag left set would keep chain relatives out
    // of every later graph.
    batch_switches_set(0);
    if (finished) return;
    *status = last_error_code();
    if (*status != REGENERATION_ENDED) error_reraise();
    error_mark_handled();
}
