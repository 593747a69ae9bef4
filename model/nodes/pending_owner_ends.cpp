// The owner lookup of a node's ends until the node predicates of links are built: no end passes.
#include "model/nodes/owner_ends.h"

std::int32_t node_owner_find(const persistent_object*, std::uint32_t* entity) {
    *entity = 0;
    return 0;
}
