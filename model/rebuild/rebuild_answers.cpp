// The translation of the kernel's rebuild answers into the feature system's message codes, with
// the last answer value and detail kept for the failure report that follows.
#include <array>

#include "model/rebuild/rebuild_entries.h"

#include "kernel_if/kernel_if.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/session_entities.h"

namespace {

// Turns a kernel answer into a message code through a table search, and registers a rebuilt node
// with the kernel's change lists. The value and detail passed with an answer go into one file-wide
// state that later translations overwrite. The two getters read that state until
// rebuild_answers_forget clears it, so they must be called before the reset. Registering a node
// leaves this state alone.
struct RebuildAnswerState {
    std::int32_t last_value = 0;   // the last nonzero answer value
    std::int32_t last_detail = 0;  // the last nonzero detail of an answer that carries one
};
constinit RebuildAnswerState rebuild_answer_state;

struct RebuildAnswerRow {
    std::int32_t answer;
    message_code own;    // kind 1
    message_code other;  // kind 2
    bool detail_kept;
};

// The last row doubles as the default, so new rows must go before it.
constexpr std::array<RebuildAnswerRow, 16> rebuild_answer_rows = {{
    {KERNEL_REBUILD_INPUTS_INVALID, REBUILD_INPUTS_INVALID, REBUILD_INPUTS_INVALID, false},
    {KERNEL_REBUILD_INPUTS_INCOMPLETE, REBUILD_INPUTS_INCOMPLETE, REBUILD_INPUTS_INCOMPLETE, false},
    {KERNEL_REBUILD_INPUT_REFUSED, REBUILD_INPUT_REFUSED, REBUILD_INPUT_REFUSED, true},
    {KERNEL_REBUILD_MODEL_CHANGED, REBUILD_MODEL_CHANGED, REBUILD_MODEL_CHANGED, false},
    {KERNEL_REBUILD_GEOMETRY_REFUSED, REBUILD_GEOMETRY_REFUSED, REBUILD_GEOMETRY_REFUSED, true},
    {KERNEL_REBUILD_FAILED_A, REBUILD_OWN_FAILED, REBUILD_OTHER_FAILED, true},
    {KERNEL_REBUILD_FAILED_B, REBUILD_OWN_FAILED, REBUILD_OTHER_FAILED, true},
    {KERNEL_REBUILD_FAILED_C, REBUILD_OWN_FAILED, REBUILD_OTHER_FAILED, true},
    {KERNEL_REBUILD_FAILED_D, REBUILD_OWN_FAILED, REBUILD_OTHER_FAILED, true},
    {KERNEL_REBUILD_FAILED_E, REBUILD_OWN_FAILED, REBUILD_OTHER_FAILED, true},
    {KERNEL_REBUILD_NO_SOLUTION, REBUILD_NO_SOLUTION, REBUILD_NO_SOLUTION, true},
    {KERNEL_REBUILD_NO_SOLUTION_B, REBUILD_NO_SOLUTION, REBUILD_NO_SOLUTION, true},
    {KERNEL_REBUILD_SELF_CROSSING, REBUILD_SELF_CROSSING, REBUILD_SELF_CROSSING, true},
    {KERNEL_REBUILD_TOO_SMALL, REBUILD_TOO_SMALL, REBUILD_TOO_SMALL, true},
    {KERNEL_REBUILD_LIMIT, REBUILD_OWN_LIMIT, GEOMETRY_AT_LIMIT, true},
    // Answers outside the table, 16065 and 16066 among them, take the default row.
    {0, KERNEL_STEP_FAILED, REBUILD_OTHER_UNKNOWN, false},
}};

}  // namespace

// By the table, answer 16062 gives 670386 for REBUILD_OWN and 670400 for any other kind; 99
// matches no row and gives 670075 or 670230.
message_code rebuild_answer_code(std::int32_t kind, std::int32_t answer, std::int32_t value,
                                 std::int32_t detail) {
    // Kept before the lookup, so an answer outside the table still records its value.
    if (value != 0) rebuild_answer_state.last_value = value;
    const RebuildAnswerRow* row = &rebuild_answer_rows.back();
    for (const RebuildAnswerRow& candidate : rebuild_answer_rows)
        if (candidate.answer == answer) {
            row = &candidate;
            break;
        }
    // Value and detail are kept independently: after a row that keeps no detail, last_detail still
    // holds that of an earlier answer.
    if (row->detail_kept && detail != 0) rebuild_answer_state.last_detail = detail;
    return kind == REBUILD_OWN ? row->own : row->other;
}

std::int32_t rebuild_last_answer_value() {
    return rebuild_answer_state.last_value;
}

std::int32_t rebuild_last_answer_detail() {
    return rebuild_answer_state.last_detail;
}

// Zero arguments never overwrite the kept words, so only this call clears them.
void rebuild_answers_forget() {
    rebuild_answer_state = {};
}

void rebuild_node_register(persistent_object* node, std::int32_t number, bool marked,
                           std::int32_t lists[8]) {
    // A marked node skips only the identity; the flag and the lists below still follow.
    if (!marked) node_identity_tag_create(node, number, REBUILD_IDENTITY_VALUE);
    node_chain_flag_set(node, 1);
    std::int32_t report = 0;
    model_entity_statistics(&lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5],
                            &lists[6], &lists[7], &report);
    // The result of the check is dropped, and the caller gets no status back.
    if (report != 0) (void)check_kernel_status(&report);
}
