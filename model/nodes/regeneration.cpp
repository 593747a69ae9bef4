// The evaluation phase of a regeneration: the session's regenerated list walked node by node
// under checkpoints, a failing node rolled back and then, as its failure action says, either the
// regeneration ended or the node suppressed with what depends on it; then the relinks, the
// session's lists and class operation 19 of every regenerated node. The ordering phase that fills
// the list and makes the steps lives with the dependency graph.
#include "model/nodes/regeneration.h"

#include <string>
#include <unordered_map>

#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/command_output.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/journal.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

namespace {
// The walk's place in the regenerated list. Saved into the undo journal before every advance, so
// that rolling back to a checkpoint puts the walk back where the checkpoint was taken.
struct RegenerationCursor {
    std::uint32_t element = 0;   // the current element of the regenerated list (object id)
    std::int32_t position = 0;   // of the current node, from 1
    std::int32_t countdown = 0;  // nodes left before the next checkpoint
    std::int32_t unused = 0;
};
static_assert(sizeof(RegenerationCursor) == 16, "the journal keeps the cursor as four words");

struct RegenerationState {
    std::uint8_t message_flag = 0;  // nonzero: a failing node may end the regeneration
    RegenerationCursor cursor;
};
constinit RegenerationState regeneration_state;

// The byte of a node's flags word that marks it suppressed.
constexpr std::uint32_t NODE_MARK_MASK = 0xFFu;
}  // namespace

static persistent_object* session_word_list(std::int32_t word) {
    return object_at(object_word(session_record_get(), word));
}
static std::uint32_t* session_cell(std::int32_t word) {
    return &object_words(session_record_get())[word];
}
static persistent_object* element_payload(persistent_object* element) {
    return object_at(object_word(element, LIST_ELEMENT_PAYLOAD));
}
static persistent_object* element_next(persistent_object* element) {
    return object_at(object_word(element, LIST_ELEMENT_NEXT));
}
static persistent_object* list_first_element(persistent_object* head) {
    return head == nullptr ? nullptr : object_at(object_word(head, LIST_HEAD_FIRST));
}

static bool node_marked(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & NODE_MARK_MASK) != 0;
}
static void node_mark_set(persistent_object* node) {
    object_word_set(node, MODEL_NODE_FLAGS, object_word(node, MODEL_NODE_FLAGS) | 1u);
}

void regeneration_message_flag_set(std::uint8_t value) {
    regeneration_state.message_flag = value;
}
std::uint8_t regeneration_message_flag_get() {
    return regeneration_state.message_flag;
}

// ---- Steps --------------------------------------------------------------------------------------
regeneration_step* regeneration_step_create(regeneration_step** chain) {
    auto* step = static_cast<regeneration_step*>(mem_alloc(sizeof(regeneration_step)));
    *step = regeneration_step{};
    regeneration_step** end = chain;
    while (*end != nullptr) end = &(*end)->next;
    *end = step;
    return step;
}

regeneration_step* regeneration_step_of_node(regeneration_step* steps, persistent_object* node) {
    for (regeneration_step* step = steps; step != nullptr; step = step->next) {
        persistent_object* found = nullptr;
        object_list_find(nullptr, node, object_at(step->nodes), &found);
        if (found != nullptr) return step;
    }
    return nullptr;
}

void regeneration_steps_free(regeneration_step* steps) {
    while (steps != nullptr) {
        regeneration_step* next = steps->next;
        object_list_delete_all(&steps->nodes);
        mem_free(steps);
        steps = next;
    }
}

// Each step's group made current; a group still without a number registers the step's number
// with the session, and the current item's number, when it is the step's, joins the session's
// entity list.
void regeneration_steps_register(regeneration_step* steps) {
    persistent_object* model = session_current_model_get();
    for (regeneration_step* step = steps; step != nullptr; step = step->next) {
        model_current_set(model, object_at(step->group));
        if (step->unnumbered != 0 && step->has_head == 0) session_entity_register(step->number);
        std::int32_t number = 0;
        model_current_number(model, &number);
        if (number != 0 && number == step->number && step->has_head == 0)
            session_entity_list_add(number);
    }
}

// ---- One node -----------------------------------------------------------------------------------
void node_evaluate_step(persistent_object* node, std::int32_t a, std::int32_t b, std::int32_t* flag,
                        persistent_object* skip_set, std::int32_t* status) {
    *status = 0;
    if (skip_set != nullptr && objset_contains(skip_set, node) != 0) return;
    std::int32_t body = 0;
    *status = class_op_call_09(node, &body);
    if (*status != 0) return;
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    if (node_parent_get(node) != nullptr) return;
    node_needs_rebuild(node, a, b, *flag, skip_set, status);
    if (*status != 0 || *flag == 0) return;
    std::int32_t number = 0;
    model_current_number(session_current_model_get(), &number);
    if (number != 0) *flag = 0;
}

std::int32_t regeneration_node_suppressible(persistent_object* node) {
    return node_is_live(node) != 0 && class_prop_get(PROPERTY_SUPPRESSIBLE, node) != 0 ? 1 : 0;
}

void regeneration_suppress_extend(std::uint32_t* cell) {
    // The list grows while it is walked: dependents of dependents are reached in turn.
    for (persistent_object* element = list_first_element(object_at(*cell)); element != nullptr;
         element = element_next(element))
        node_dependents_into_list(element_payload(element), cell);
}

std::int32_t regeneration_node_is_quiet(persistent_object* node) {
    persistent_object* found = nullptr;
    object_list_find(nullptr, node, session_word_list(SESSION_START_LIST), &found);
    if (found != nullptr) return 1;
    if (node_type_is(node, type_name_t4)) return object_word(node, MODEL_NODE_RESULT) == 0 ? 1 : 0;
    if (node_type_contains(node, type_text_pattern)) return node_type_is(node, type_name_t12);
    return 0;
}

// The container's file name, when the node's container is not the second current one.
static std::string container_note() {
    if (second_differs() == 0) return {};
    char* name = entity_file_name_translated(2, current_container());
    std::string note = std::string(" (") + (name != nullptr ? name : "") + ")";
    mem_free(name);
    return note;
}

void regeneration_progress_report(persistent_object* node, std::int32_t position,
                                  std::int32_t total) {
    std::string label;
    node_label_format(node, &label);
    const std::string text = (node_marked(node) ? "Suppressed " : "Regenerating ") + label + ", " +
                             std::to_string(total - position) + " to go" + container_note();
    message_format_emit("%s", text.c_str());
}

// ---- Failures -----------------------------------------------------------------------------------
void regeneration_failure_action_ask(persistent_object* node, message_code error,
                                     regeneration_step*, std::int32_t has_checkpoint,
                                     std::int32_t* action) {
    std::string label;
    node_label_format(node, &label);
    const char* error_text = message_text_for_code(error);
    const std::string text =
        std::string(error_text != nullptr ? error_text : "") + container_note();
    msg_printf("Regeneration failed (%d) at %s: %s\n", error, label.c_str(), text.c_str());
    std::int32_t allowed = regeneration_state.message_flag != 0 ? 1 : 0;
    if (class_prop_get(PROPERTY_SUPPRESSIBLE, node) != 0 && !node_marked(node) &&
        has_checkpoint != 0 && object_word(node, MODEL_NODE_PARENTS) == 0)
        allowed += 6;
    if (allowed == 0) report_error_code(__FILE__, __LINE__, error, "%s", text.c_str());
    char buffer[256] = {};
    const char* texts[] = {label.c_str(), text.c_str()};
    command_output_flush(0, 1);
    *action = failure_action_ask(object_to_handle(node), allowed, buffer, texts, 2);
    command_output_flush(0, 0);
}

static void regeneration_end(persistent_object* node, message_code error) {
    std::string label;
    node_label_format(node, &label);
    const char* error_text = message_text_for_code(error);
    report_error_code(__FILE__, __LINE__, REGENERATION_ENDED, "%d %s: %s", error, label.c_str(),
                      error_text != nullptr ? error_text : "");
}

void regeneration_failure_apply(persistent_object* node, message_code error, std::int32_t action,
                                persistent_object* cursor_element) {
    if (action == 1) regeneration_end(node, error);
    if (action != 2 && action != 4)
        report_error(__FILE__, __LINE__, "failure action %d unknown", action);
    if (node_marked(node)) report_error_code(__FILE__, __LINE__, error, "node already suppressed");
    std::int32_t level = trace_level_get();
    std::uint32_t list = 0;
    if (action == 4) {
        for (persistent_object* element = cursor_element; element != nullptr;
             element = element_next(element))
            object_list_append(element_payload(element), &list);
    } else {
        object_list_append(node, &list);
        if (persistent_object* partner = object_at(object_word(node, MODEL_NODE_PARTNER)))
            object_list_append(partner, &list);
    }
    regeneration_suppress_extend(&list);
    for (persistent_object* element = list_first_element(object_at(list)); element != nullptr;
         element = element_next(element)) {
        persistent_object* listed = element_payload(element);
        if (regeneration_node_suppressible(listed) != 0) node_mark_set(listed);
    }
    object_list_delete_all(&list);
    trace_level_set(&level);
    // A node whose class refuses its suppression would fail again at once after the rollback,
    // for ever: it ends the regeneration as the first action does.
    if (!node_marked(node)) regeneration_end(node, error);
}

// ---- The checkpointed loop ----------------------------------------------------------------------
namespace {
// What the loop keeps of the step of the node it evaluates.
struct NodeStepContext {
    regeneration_step* step = nullptr;  // null for a node that is not live
    std::int32_t has_head = 0;
    std::int32_t unnumbered = 0;  // the flag the evaluation may clear
};
}  // namespace

// The step of each node of the steps' lists, by node id: one lookup per node evaluated, where a
// search of every step's list would grow with the square of the nodes.
using StepIndex = std::unordered_map<std::uint32_t, regeneration_step*>;
static StepIndex step_index_make(regeneration_step* steps) {
    StepIndex index;
    for (regeneration_step* step = steps; step != nullptr; step = step->next)
        node_list_each(&step->nodes,
                       [&](persistent_object* node) { index.emplace(object_id(node), step); });
    return index;
}

static NodeStepContext step_context_enter(persistent_object* node, const StepIndex& steps) {
    NodeStepContext context;
    if (node_is_live(node) == 0) return context;
    const auto found = steps.find(object_id(node));
    context.step = found != steps.end() ? found->second : nullptr;
    if (context.step == nullptr)
        report_error(__FILE__, __LINE__, "node %s (order key %d) belongs to no step",
                     node_type_name_get(node) != nullptr ? node_type_name_get(node) : "",
                     static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)));
    persistent_object* group = object_at(context.step->group);
    model_current_set(session_current_model_get(), group);
    context.has_head = context.step->has_head;
    context.step->unnumbered = group != nullptr && object_get_link13(group) == 0 ? 1 : 0;
    context.unnumbered = context.step->unnumbered;
    return context;
}

// A group that had no number got one while its node was evaluated: the step and the group's
// head take the current object and its number.
static void step_number_taken(regeneration_step* step) {
    persistent_object* current = nullptr;
    model_current_get(session_current_model_get(), &current);
    step->group = object_id(current);
    persistent_object* head = nullptr;
    if (current != nullptr) object_find_related_of_kind(current, &head);
    if (head != nullptr) {
        object_assert_class(head, model_node_class());
        if (persistent_object* definition = object_at(object_word(head, NODE_DEFINITION_WORD)))
            object_assert_class(definition, definition_root_class());
        object_word_set(head, MODEL_NODE_RESULT,
                        static_cast<std::uint32_t>(object_get_link13(current)));
    }
    step->unnumbered = 0;
}

static void cursor_advance() {
    RegenerationCursor& cursor = regeneration_state.cursor;
    journal_save_block(&cursor, sizeof cursor);
    cursor.element = object_word(object_at(cursor.element), LIST_ELEMENT_NEXT);
    ++cursor.position;
}

void regeneration_evaluate_nodes(std::int32_t mode, regeneration_step* steps,
                                 persistent_object* skip_set) {
    persistent_object* head = session_word_list(SESSION_REGENERATED_LIST);
    const std::int32_t total =
        head == nullptr ? 0 : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
    const std::int32_t interval = total / 10 < 1 ? 1 : total / 10;
    RegenerationCursor& cursor = regeneration_state.cursor;
    cursor = RegenerationCursor{object_id(list_first_element(head)), 1, 0, 0};
    bool failed = false;
    std::int32_t checkpoint = 0;
    const StepIndex step_index = step_index_make(steps);
    while (cursor.element != 0) {
        persistent_object* element = object_at(cursor.element);
        persistent_object* node = element_payload(element);
        const bool quiet = mode == 3 && regeneration_node_is_quiet(node) != 0;
        if (!quiet) regeneration_progress_report(node, cursor.position, total);
        NodeStepContext context = step_context_enter(node, step_index);
        const std::int32_t unnumbered_before = context.unnumbered;
        if (failed || (!node_marked(node) && !quiet && cursor.countdown <= 0)) {
            if (checkpoint != 0) (void)checkpoint_release_through(checkpoint, nullptr);
            std::int32_t status = 0;
            checkpoint = checkpoint_create(1, nullptr, &status);
            if (status != 0) report_error(__FILE__, __LINE__, "no checkpoint (%d)", status);
            cursor.countdown = interval;
        }
        --cursor.countdown;
        std::int32_t error = 0;
        node_evaluate_step(node, mode, context.has_head, &context.unnumbered, skip_set, &error);
        if (error != 0) {
            std::int32_t action = 0;
            regeneration_failure_action_ask(node, error, context.step, checkpoint != 0 ? 1 : 0,
                                            &action);
            if (checkpoint != 0) (void)checkpoint_rollback(checkpoint, nullptr);
            debug_leave_hook();
            regeneration_failure_apply(node, error, action, element);
            failed = true;
            continue;
        }
        failed = false;
        if (context.step != nullptr) context.step->unnumbered = context.unnumbered;
        if (unnumbered_before == 1 && context.unnumbered == 0) step_number_taken(context.step);
        cursor_advance();
    }
    if (checkpoint != 0) (void)checkpoint_release_through(checkpoint, nullptr);
}

// Relinks are made when links are rebuilt; until then a set has none to apply.
std::int32_t set_relinks_apply(persistent_object*) {
    return 0;
}

// A body's topology is built whole by every kernel operation that makes it, so nothing is left
// to rebuild after a pass.
void kernel_topology_rebuild_a(std::uint32_t*) {}
void kernel_topology_rebuild_b(std::uint32_t*) {}

// Each node of a topology list has its entity's topology rebuilt; the list is deleted after.
static void topology_list_rebuild(std::int32_t word, void (*rebuild)(std::uint32_t*)) {
    for (persistent_object* element = list_first_element(session_word_list(word));
         element != nullptr; element = element_next(element)) {
        std::uint32_t handle = object_word(element_payload(element), MODEL_NODE_ENTITY);
        rebuild(&handle);
    }
    object_barrier(session_record_get());
    object_list_delete_all(session_cell(word));
}

static std::int32_t payload_in_set(void* set, persistent_object* payload) {
    return objset_contains(static_cast<persistent_object*>(set), payload);
}

void regeneration_evaluate(persistent_object* skip_set, std::int32_t mode, regeneration_step* steps,
                           std::uint32_t* ordered_cell, std::int32_t* status) {
    *status = 0;
    object_barrier(session_record_get());
    object_list_delete_all(session_cell(SESSION_REGENERATED_LIST));
    *session_cell(SESSION_REGENERATED_LIST) = *ordered_cell;
    *ordered_cell = 0;
    regeneration_evaluate_nodes(mode, steps, skip_set);
    regeneration_steps_register(steps);
    if (skip_set != nullptr)
        object_list_remove_if(payload_in_set, skip_set, session_cell(SESSION_REGENERATED_LIST));
    *status = set_relinks_apply(skip_set);
    if (*status != 0) return;
    session_model_refresh();
    for (persistent_object* element =
             list_first_element(session_word_list(SESSION_REGENERATED_LIST));
         element != nullptr; element = element_next(element)) {
        *status = class_op_call_19(element_payload(element));
        if (*status != 0) return;
    }
    object_barrier(session_record_get());
    object_list_delete_all(session_cell(SESSION_REGENERATED_LIST));
    regeneration_steps_free(steps);
    topology_list_rebuild(SESSION_MOVED_AXES, kernel_topology_rebuild_b);
    topology_list_rebuild(SESSION_MOVED_FRAME_VALUES, kernel_topology_rebuild_a);
    debug_value_hook("regeneration", nullptr);
}
