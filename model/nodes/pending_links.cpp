// Stand-ins of the link layer. The identity in which a link's target is sought, until feature
// creation and evaluation is built: the result body of the link's first end node.
#include "model/nodes/nodes.h"
#include "model/nodes/removal_links.h"

kernel_tag link_first_end_identity_get(persistent_object* link) {
    const persistent_object* node = object_ref(link, LINK_END_NODE);
    return node == nullptr ? 0 : static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
}


// The parallel link lists of pair nodes are not kept yet: a link into a pair node keeps its slot.
void node_child_pair_resolve(persistent_object*, std::int32_t slot, std::int32_t* out) {
    *out = slot;
}
