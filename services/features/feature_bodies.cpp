// The feature services' least form of referring features and of uniting the bodies of a
// feature made in several models.
#include "services/features/feature_bodies.h"

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "services/kernel/kernel.h"

// Records the node in each target's own referrers list. Null entries and the node itself are
// passed over without an error, and a target given twice still lists the node once.
void feature_node_refer(persistent_object* node, std::int32_t count,
                        persistent_object* const* referred, message_code* status) {
    *status = 0;
    if (node == nullptr) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* target = referred[k];
        if (target == nullptr || target == node) continue;
        // The append works on a local copy of the list word and may change it, so the word has to
        // be stored back.
        std::uint32_t cell = object_word(target, MODEL_NODE_REFERRERS);
        object_list_find_or_append(node, &cell);
        object_word_set(target, MODEL_NODE_REFERRERS, cell);
    }
}

// Unites the bodies one after another into the node's own body. If it has none, the first nonzero
// body takes that place: for 0, 12, 15 the 0 is skipped, 12 becomes the target and 15 is united
// into it.
void feature_bodies_combine(persistent_object* node, std::int32_t count,
                            const std::int32_t* bodies, message_code* status) {
    *status = 0;
    if (node == nullptr) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    std::int32_t target = 0;
    node_kernel_body_get(node, &target);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t tool = bodies[k];
        if (tool == 0 || tool == target) continue;
        if (target == 0) {
            target = tool;
            continue;
        }
        const std::int32_t options = 1, codes[1] = {KERNEL_COMBINE_UNION}, values[1] = {0};
        std::int32_t result = 0, results = 0, answer = 0, error = 0;
        kernel_combine(&target, &tool, &options, codes, values, &result, &results, &answer,
                       &error);
        // The united body is kept under the target's tag, so what the kernel hands back in result
        // is released on each pass.
        if (result != 0) {
            std::int32_t list_error = 0;
            kernel_delete_a(&result, &list_error);
        }
        // A failed union does not stop the loop, and no later success clears the status.
        if (error != 0 || answer != 0) *status = GENERIC_ERROR_CODE;
    }
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(target));
}

namespace {

std::int32_t feature_bodies_node_has(persistent_object* node, void* user) {
    return object_word(node, MODEL_NODE_RESULT) == *static_cast<const std::uint32_t*>(user) ? 1
                                                                                          : 0;
}

}  // namespace

// Goes through the models from the newest and answers with the first that has a node whose result
// is this body. Body 0 is refused at the start because a node without a result body would match
// it.
std::int32_t feature_body_model_identity(std::int32_t body) {
    persistent_object* session = session_record_get();
    if (body == 0 || session == nullptr) return 0;
    std::uint32_t wanted = static_cast<std::uint32_t>(body);
    for (persistent_object* model = object_ref(session, SESSION_NEWEST_MODEL); model != nullptr;
         model = object_ref(model, MODEL_RECORD_NEXT))
        if (model_nodes_any(model, feature_bodies_node_has, &wanted) != 0)
            return static_cast<std::int32_t>(object_to_handle(model));
    return 0;
}
