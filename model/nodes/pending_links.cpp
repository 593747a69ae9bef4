// What the re-binding of links after kernel operations and the node layer's relations will answer,
// until they are built: every link may be bound again, candidates stay in the kernel's order, a
// link's target is sought in the result body of its end node.
#include "model/nodes/nodes.h"

std::uint8_t link_is_rebindable(const persistent_object*) {
    return 1;
}
void link_candidates_sort(kernel_tag*, std::int32_t) {}
kernel_tag link_first_end_identity_get(persistent_object* link) {
    const persistent_object* node = object_ref(link, LINK_END_NODE);
    return node == nullptr ? 0 : static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}

// No type name holds the texts of kinds outside groups yet.
std::uint8_t node_type_contains_either(const persistent_object*) {
    return 0;
}
