// The node layer's questions to the user as a batch run answers them: no choice can be made, the
// default ends the choosing, and a node's edit is cancelled at its first step (its work kept), so
// that every loop that would wait for the user ends.
#include "services/features/features.h"

void model_object_release(persistent_object*) {}

void choice_mode_get(std::int32_t* flag) {
    *flag = 0;
}
void choice_default_get(std::int32_t* status) {
    *status = 5;
}

void node_edit_choose(persistent_object** node_out, std::int32_t* status) {
    *node_out = nullptr;
    *status = EDIT_CANCELLED;
}
void node_edit_step_1(persistent_object*, std::int32_t* answer, std::int32_t* status) {
    *answer = 0;
    *status = EDIT_CANCELLED;
}
void node_edit_step_2(persistent_object*, std::int32_t* answer, std::int32_t* status) {
    *answer = EDIT_ANSWER_END;
    *status = 0;
}
void node_edit_step_3(persistent_object*, std::int32_t* status) {
    *status = EDIT_CANCELLED;
}
void node_edit_navigate(std::int32_t* step, std::int32_t* done) {
    ++*step;
    *done = *step > 3 ? 1 : 0;
}

void interactive_prompt_hook(const char*, const char*, std::int32_t*, std::int32_t*,
                             std::int32_t*) {}
