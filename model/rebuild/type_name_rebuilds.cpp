// Rebuilds chosen by a node's type name: the directional sweep of tool bodies and the
// combination of grown tools with the part's body. Each recomputes its node's entities through
// the feature services and one kernel operation and registers the result on the node (identity,
// chain flag, the session's kernel lists).
#include <algorithm>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/features/member_lists.h"
#include "model/nodes/node_move.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/body_rebuild_inner.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "services/features/rebuild_tools.h"
#include "services/shared/model_services.h"

namespace {

// The kernel option that a rebuild turns off while it runs its operation.
constexpr std::int32_t REBUILD_OFF_OPTION = 7;
// The record length that the grown-tool combination is given, and the place of its answer.
constexpr std::int32_t TYPE_REBUILD_RECORD_WORDS = 10;
// The sweep distance is stored in the kernel's length unit.
constexpr double TYPE_REBUILD_SWEEP_SCALE = 1.0;
// A member list whose value is at least this holds the faces gathered from its members; below it,
// the whole body of the part.
constexpr double TYPE_REBUILD_MEMBER_THRESHOLD = 0.5;

bool type_rebuild_marked(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
}

// Mode 1: the node takes the model's next order key.
void type_rebuild_order_key(persistent_object* node) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    object_barrier(node);
    if (persistent_object* definition = object_ref(node, NODE_DEFINITION))
        object_barrier(definition);
    const std::uint32_t key = object_word(model, MODEL_RECORD_NEXT_KEY);
    object_word_set(model, MODEL_RECORD_NEXT_KEY, key + 1);
    object_word_set(node, NODE_ORDER_KEY, key);
}

double type_rebuild_value(const persistent_object* definition, std::int32_t word) {
    const persistent_object* value = object_ref(definition, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

// Kernel option 7 off while the guard lives, its state and value put back on every way out.
class TypeRebuildOption {
public:
    TypeRebuildOption() {
        (void)kernel_option_get_checked(REBUILD_OFF_OPTION, &state_, &value_);
        (void)kernel_option_set_checked(REBUILD_OFF_OPTION, 0, value_);
    }
    ~TypeRebuildOption() { (void)kernel_option_set_checked(REBUILD_OFF_OPTION, state_, value_); }
    TypeRebuildOption(const TypeRebuildOption&) = delete;
    TypeRebuildOption& operator=(const TypeRebuildOption&) = delete;

private:
    std::int32_t state_ = 0;
    double value_ = 0.0;
};

// Registration of the rebuilt node: its identity on the number, the chain flag and the kernel's
// report of the operation applied to the links and the session's lists. The report names the
// last modelling operation: when this rebuild ran none it is another's, already applied by it.
void type_rebuild_register(persistent_object* node, std::int32_t number, std::int32_t b,
                           bool operated) {
    if (!type_rebuild_marked(node)) node_identity_tag_create(node, number, REBUILD_IDENTITY_VALUE);
    node_chain_flag_set(node, 1);
    if (!operated) return;
    std::int32_t lists[8] = {};
    std::int32_t status = 0;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &status);
    if (status != 0) (void)check_kernel_status(&status);
    session_kernel_links_follow(lists);
    if (b == 0) session_kernel_lists_apply(lists);
    for (const std::int32_t list : lists) kernel_words_delete(list);
}

kernel_tag type_rebuild_identity(const persistent_object* node) {
    return static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
}

}  // namespace

void node_rebuild_t5(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                     persistent_object*, std::int32_t* status) {
    *status = 0;
    if (mode == 1) type_rebuild_order_key(node);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    t5_prepare(definition, status);
    if (*status != 0) return;
    persistent_object* inputs = object_ref(definition, T5_INPUTS_WORD);
    std::int32_t number = 0;
    rebuild_inputs_number(inputs, &number, &b, status);
    if (*status != 0) return;

    double unit = 1.0, kernel_unit = 1.0;
    (void)unit_factors_get(&unit, &kernel_unit);
    double point[3], direction[3];
    for (std::int32_t k = 0; k < 3; ++k) {
        point[k] = type_rebuild_value(definition, T5_POINT_WORD + k) * kernel_unit;
        direction[k] = type_rebuild_value(definition, T5_DIRECTION_WORD + k);
    }
    double distance = type_rebuild_value(definition, T5_DISTANCE_WORD) * TYPE_REBUILD_SWEEP_SCALE;
    std::int32_t tool_lists = 0;
    t5_tools_collect(node, inputs, point, direction, &tool_lists);

    std::int32_t marker = 0;
    kernel_word_prepare(&marker);
    std::vector<kernel_tag> results;
    {
        TypeRebuildOption option_off;
        for (const std::int32_t tools : kernel_words_read(tool_lists)) {
            if (distance == 0.0 || type_rebuild_marked(node)) continue;  // exact: no sweep asked
            double work[3];
            t5_tool_prepare(node, tools, point, direction, work);
            kernel_tag body = 0;
            t5_tool_body(tools, &body);
            if (body == 0) continue;
            std::int32_t result = 0, count = 0, answer = KERNEL_ANSWER_OK, error = 0;
            trace_section_push();
            kernel_entry_242(&body, direction, work, &distance, &result, &count, &answer, &error);
            trace_section_pop("tool sweep");
            if (error != 0 || answer == KERNEL_ANSWER_FAILED) {
                *status = REBUILD_SWEEP_FAILED;
                break;
            }
            if (count > 0) results.push_back(result);
        }
    }
    value_lists_delete(tool_lists);
    if (*status != 0) return;

    type_rebuild_register(node, number, b, !results.empty());
    if (!type_rebuild_marked(node)) {
        std::vector<kernel_tag> seen;
        for (const kernel_tag result : results) {
            if (std::find(seen.begin(), seen.end(), result) != seen.end()) continue;
            seen.push_back(result);
            (void)kernel_items_fetch(type_rebuild_identity(node), 1, &result);
        }
    }
    if (mode == 1) part_node_new_or_find(c, node, status);
}

void node_rebuild_t6(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                     persistent_object*, std::int32_t* status) {
    *status = 0;
    (void)c;
    if (mode == 1) type_rebuild_order_key(node);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    t6_prepare(definition, status);
    if (*status != 0) return;
    double unit = 1.0, kernel_unit = 1.0;
    (void)unit_factors_get(&unit, &kernel_unit);
    const double distance = type_rebuild_value(definition, T6_DISTANCE_WORD) * kernel_unit;
    persistent_object* inputs = object_ref(definition, T6_INPUTS_WORD);
    std::int32_t number = 0;
    rebuild_inputs_number(inputs, &number, &b, status);
    if (*status != 0) return;

    // The tools: one body of each input's tool list.
    std::vector<kernel_tag> tools;
    if (distance != 0.0 && !type_rebuild_marked(node)) {  // exact: no growth asked
        std::int32_t tool_lists = 0;
        const double none[3] = {0, 0, 0};
        t5_tools_collect(node, inputs, none, none, &tool_lists);
        for (const std::int32_t list : kernel_words_read(tool_lists)) {
            kernel_tag body = 0;
            t5_tool_body(list, &body);
            if (body != 0) tools.push_back(body);
        }
        value_lists_delete(tool_lists);
    }
    std::int32_t marker = 0;
    kernel_word_prepare(&marker);
    if (!tools.empty()) {
        const std::vector<double> grown(tools.size(), distance);
        const std::int32_t tool_list = kernel_words_list(KERNEL_LIST_TAGS, tools);
        std::int32_t reals = 0;
        (void)kernel_list_create_checked(KERNEL_LIST_REALS, &reals);
        (void)kernel_list_reals_add_checked(reals, 0, static_cast<std::int32_t>(grown.size()),
                                            const_cast<double*>(grown.data()));
        std::int32_t result = 0;
        std::int32_t record[TYPE_REBUILD_RECORD_WORDS] = {};
        // A tool or target the operation refuses ends the rebuild with its code, not an unwind.
        kernel_ignore_errors(KERNEL_BAD_TAG, KERNEL_WRONG_KIND, KERNEL_BAD_ARGUMENT);
        const std::int32_t error = kernel_wrapper_157(
            number, 0.0, 0, tool_list, reals,
            static_cast<std::int32_t>(object_word(definition, T6_OPERATION_WORD)),
            static_cast<double>(object_word(definition, T6_TOLERANCE_WORD)),
            TYPE_REBUILD_RECORD_WORDS, &result, record);
        for (const std::int32_t list : {reals, result, tool_list}) kernel_words_delete(list);
        if (error != 0 || record[0] != KERNEL_GROWN_DONE) {
            *status = REBUILD_GROWN_FAILED;
            return;
        }
    }
    type_rebuild_register(node, number, b, !tools.empty());
    if (type_rebuild_marked(node)) return;
    for (const kernel_tag tool : tools) {
        std::int32_t valid = 0;
        if (kernel_entity_is_valid(tool, &valid) == KERNEL_OK && valid != 0)
            (void)kernel_items_fetch(type_rebuild_identity(node), 1, &tool);
    }
}

void node_rebuild_t6b(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t,
                      persistent_object*, std::int32_t* status) {
    *status = 0;
    if (mode == 1) type_rebuild_order_key(node);
    std::int32_t number = 0;
    model_current_number(session_current_model_get(), &number);
    const bool marked = type_rebuild_marked(node);
    std::int32_t first = 0, second = 0, third = 0;
    if (!marked) {
        std::int32_t marker = 0;
        kernel_word_prepare(&marker);
        trace_section_push();
        body_rebuild_inner::RebuildMark mark(true);
        std::int32_t answer = 0;
        t6b_build(number, node, &first, &second, &third, status, &answer);
        if (*status == 0 && answer == 0) t6b_finish(node, first, second, &answer);
        if (*status != 0 || answer != 0) {
            *status = REBUILD_MEMBERS_FAILED;
            mark.roll_back();
            for (const std::int32_t list : {first, second, third}) kernel_words_delete(list);
            trace_section_pop("member list");
            return;
        }
        mark.release();
        trace_section_pop("member list");
        node_identity_tag_create(node, number, REBUILD_IDENTITY_VALUE);
    }
    node_chain_flag_set(node, 1);
    if (!marked) {
        // At or above the threshold the node holds the gathered faces; below it the whole body.
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        if (type_rebuild_value(definition, T6B_VALUE_WORD) >= TYPE_REBUILD_MEMBER_THRESHOLD) {
            for (const kernel_tag face : kernel_words_read(second))
                if (face != 0) (void)kernel_items_fetch(type_rebuild_identity(node), 1, &face);
        } else {
            std::int32_t count = 0;
            kernel_tag* faces = nullptr;
            if (kernel_entity_items_b(number, &count, &faces) == KERNEL_OK) {
                (void)kernel_items_fetch(type_rebuild_identity(node), count, faces);
                mem_free(faces);
            }
        }
        for (const std::int32_t list : {first, second, third}) kernel_words_delete(list);
    }
    node_move_to_end(node);
    if (marked) return;
    session_entity_lists_recompute(b);
}
