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

static bool in_list(const std::uint32_t* cell, const persistent_object* node) {
    bool found = false;
    node_list_each(cell, [&](persistent_object* listed) { found = found || listed == node; });
    return found;
}

// A pattern whose instances are all in the batch (or marked) joins the batch itself.
static void pattern_join(persistent_object* pattern, std::uint32_t* list_cell) {
    if (node_chain_mark_find(pattern) != 0 || in_list(list_cell, pattern)) return;
    bool all = true;
    const std::uint32_t instances = object_word(pattern, MODEL_NODE_INSTANCES);
    node_list_each(&instances, [&](persistent_object* instance) {
        all = all && (node_chain_mark_find(instance) != 0 || in_list(list_cell, instance));
    });
    if (all) object_list_append(pattern, list_cell);
}

void batch_list_prepare(persistent_object* excluded, std::uint32_t* list_cell) {
    if (*list_cell == 0) return;
    batch_list_extend(list_cell);
    const std::uint32_t excluded_cell = object_id(excluded);
    node_list_each(&excluded_cell, [&](persistent_object* node) {
        object_list_find_remove(nullptr, node, list_cell);
    });
    persistent_object* previous_pattern = nullptr;
    persistent_object* head = object_at(*list_cell);
    persistent_object* element =
        head == nullptr ? nullptr : object_at(object_word(head, LIST_HEAD_FIRST));
    while (element != nullptr) {
        persistent_object* next = object_at(object_word(element, LIST_ELEMENT_NEXT));
        persistent_object* node = object_at(object_word(element, LIST_ELEMENT_PAYLOAD));
        if (node_batch_candidate(node) == 0) {
            (void)object_list_unlink(element, list_cell);
            element = next;
            continue;
        }
        if (node_type_is(node, type_name_t8)) {
            persistent_object* pattern =
                object_list_at(object_at(object_word(node, MODEL_NODE_PARENTS)), 0);
            if (pattern != nullptr && pattern != previous_pattern) {
                pattern_join(pattern, list_cell);
                previous_pattern = pattern;
            }
        }
        // A pattern appended behind the last element is walked too.
        element = next != nullptr ? next : object_at(object_word(element, LIST_ELEMENT_NEXT));
    }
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
