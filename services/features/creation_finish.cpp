/*
 * Answers a creation handler with the entity handle stored in its node, or 0 for a null node; both
 * entry points give the same answer.
 */
#include "services/features/creation_finish.h"

#include "model/nodes/nodes.h"

void creation_handler_finish(persistent_object* node, std::int32_t* result, std::int32_t* status) {
    *status = 0;
    *result = node == nullptr ? 0 : static_cast<std::int32_t>(object_word(node, MODEL_NODE_ENTITY));
}
void creation_handler_finish_b(persistent_object* node, std::int32_t* result,
                               std::int32_t* status) {
    creation_handler_finish(node, result, status);
}
