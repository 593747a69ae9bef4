// A node's hold on its result body (result_release.h).
#include "model/nodes/result_release.h"

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"

namespace {

// Detaches a result body from the nodes of the current model. node_result_release passes its tag
// through model_nodes_any to result_release_node, which answers 0 whether or not the node matched.
std::int32_t result_release_node(persistent_object* node, void* user) {
    const kernel_tag tag = *static_cast<const kernel_tag*>(user);
    if (static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT)) != tag) return 0;
    object_barrier(node);
    object_word_set(node, MODEL_NODE_RESULT, 0);
    std::int32_t identity = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    if (identity == 0) return 0;
    // Cleared before the kernel is asked, so the node forgets the identity even when it is invalid
    // or its deletion fails.
    object_word_set(node, MODEL_NODE_IDENTITY_TAG, 0);
    std::int32_t valid = 0;
    if (kernel_entity_is_valid(identity, &valid) != KERNEL_OK || valid == 0) return 0;
    std::int32_t error = 0;
    kernel_delete_a(&identity, &error);
    if (error != 0) (void)check_kernel_status(&error);
    return 0;
}

}  // namespace

void node_result_release(kernel_tag tag) {
    persistent_object* model = session_current_model_get();
    // A zero tag would match every visited node without a result and delete its identity.
    if (tag == 0 || model == nullptr) return;
    kernel_tag released = tag;
    (void)model_nodes_any(model, result_release_node, &released);
}
