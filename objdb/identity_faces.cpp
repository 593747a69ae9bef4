// The faces of a node's identity: the kernel faces of the body its identity names, as a kernel
// tag list; for a pattern the faces of the instance its reference node stands for are added.
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "services/kernel/kernel.h"

namespace {
// The node's identity faces alone, into a new tag list.
void identity_faces_own(persistent_object* node, std::int32_t* tags, std::int32_t* count) {
    *count = 0;
    std::int32_t context = 0;
    node_identity_resolve(node, &context);
    std::int32_t identity = 0;
    node_identity_for_context(context, node, &identity);
    std::int32_t status = 0;
    if (identity != 0) {
        kernel_entity_list_of_kind(&identity, &KERNEL_FACE, tags, count, &status);
        (void)check_kernel_status(&status);
        return;
    }
    kernel_list_create(&KERNEL_LIST_TAGS, tags, &status);
    (void)check_kernel_status(&status);
}
}  // namespace

void node_identity_faces_merged(persistent_object* node, std::int32_t* tags, std::int32_t* count) {
    identity_faces_own(node, tags, count);
    if (node_type_is_t14(node)) return;
    persistent_object* reference = objdb_inner::word_object(node, MODEL_NODE_REFERENCE);
    if (!node_type_is_t8(reference)) return;
    std::int32_t more = 0;
    std::int32_t more_count = 0;
    identity_faces_own(reference, &more, &more_count);
    std::int32_t status = 0;
    if (more_count > 0) {
        std::vector<std::int32_t> faces(static_cast<std::size_t>(more_count));
        const std::int32_t first = 1;
        kernel_list_tags_get(&more, &first, &more_count, faces.data(), &status);
        (void)check_kernel_status(&status);
        const std::int32_t after = *count + 1;
        kernel_list_tags_add(tags, &after, &more_count, faces.data(), &status);
        (void)check_kernel_status(&status);
        *count += more_count;
    }
    kernel_delete_a(&more, &status);
    (void)check_kernel_status(&status);
}

void node_identity_faces(persistent_object* const* node, std::int32_t* tags, std::int32_t* count) {
    *count = 0;
    if (node_type_contains(*node, type_text_pattern)) {
        node_identity_faces_merged(*node, tags, count);
        return;
    }
    identity_faces_own(*node, tags, count);
}
