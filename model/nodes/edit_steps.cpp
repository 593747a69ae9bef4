// The edit of a node in four steps: the choice of the node, two steps on it and the closing step,
// with the navigation between them. Each step asks the user through the feature services; in a
// batch run their answers end the walk at once.
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/features/features.h"

namespace {

struct EditState {
    persistent_object* node = nullptr;  // the node being edited, null before the choice
    std::int32_t step_1_mark = 0;       // the checkpoint taken on entering step 1, 0 when none
};
constinit EditState edit_state;

bool status_keeps_work(std::int32_t status) {
    return status >= EDIT_KEPT_FIRST && status <= EDIT_KEPT_LAST;
}

// The definition word whose value stands in for the node's side code during step 2.
constexpr std::int32_t EDIT_SIDE_WORD = 10;

// Step 2 with the definition's side value in place of the node's side code, when it has one.
void edit_step_2(persistent_object* node, std::int32_t* answer, std::int32_t* status) {
    *answer = 0;
    *status = 0;
    persistent_object* definition =
        node == nullptr ? nullptr : object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr ||
        definition->word_count <= static_cast<std::uint32_t>(EDIT_SIDE_WORD) ||
        object_word(definition, EDIT_SIDE_WORD) == 0)
        return;
    const std::uint32_t side_mode = object_word(node, MODEL_NODE_SIDE_MODE);
    object_word_set(
        node, MODEL_NODE_SIDE_MODE,
        (side_mode & 0xFFFF0000u) | (object_word(definition, EDIT_SIDE_WORD) & 0xFFFFu));
    node_edit_step_2(node, answer, status);
    object_word_set(node, MODEL_NODE_SIDE_MODE, side_mode);
}

// Every way out of the edit releases the mark of step 1 and closes the session's global
// checkpoint that its first step opened.
std::int32_t edit_end(std::int32_t status) {
    if (edit_state.step_1_mark != 0) {
        const message_code code = checkpoint_release(edit_state.step_1_mark, nullptr);
        edit_state.step_1_mark = 0;
        if (code != 0) report_error_code(__FILE__, __LINE__, code, "the edit's mark is lost");
    }
    checkpoint_close_global();
    return status;
}

}  // namespace

std::int32_t node_edit_steps() {
    edit_state = {};
    std::int32_t step = 0;
    for (;;) {
        std::int32_t status = 0, answer = 0;
        switch (step) {
            case 0:
                checkpoint_open_global();
                node_edit_choose(&edit_state.node, &status);
                if (status != 0 && !status_keeps_work(status)) {
                    command_report_status(&status);
                    return edit_end(status);
                }
                break;
            case 1:
                // Entering step 1 again returns the model to where the step first began.
                checkpoint_toggle(&edit_state.step_1_mark);
                node_edit_step_1(edit_state.node, &answer, &status);
                if (answer == EDIT_ANSWER_BACK) {
                    step = 0;
                    continue;
                }
                break;
            case 2: {
                edit_step_2(edit_state.node, &answer, &status);
                if (answer == EDIT_ANSWER_END) return edit_end(-1);
                if (answer == EDIT_ANSWER_BACK) {
                    step = 1;
                    continue;
                }
                std::int32_t number = 0;
                if (persistent_object* model = session_current_model_get())
                    model_current_number(model, &number);
                if (number == 0) return edit_end(NODE_EDIT_NO_CURRENT);
                break;
            }
            default:
                node_edit_step_3(edit_state.node, &status);
                break;
        }
        if (status_keeps_work(status)) return edit_end(NODE_EDIT_ENDED);
        if (status != 0) return edit_end(status);
        std::int32_t done = 0;
        node_edit_navigate(&step, &done);
        if (done != 0) return edit_end(0);
    }
}
