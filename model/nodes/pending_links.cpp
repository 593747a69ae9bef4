// Stand-ins of the link layer, until the pair nodes keep their parallel link lists and the nodes
// keep matches of their links.
#include "model/nodes/nodes.h"
#include "model/nodes/removal_links.h"

// The parallel link lists of pair nodes are not kept yet: a link into a pair node keeps its slot.
void node_child_pair_resolve(persistent_object*, std::int32_t slot, std::int32_t* out) {
    *out = slot;
}
