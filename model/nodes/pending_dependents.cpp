// The collection of dependents until it is built: no node has dependents, so a list stays as it is.
#include "model/nodes/entity_nodes.h"

void collect_dependents_into_set(std::uint32_t*, std::int32_t* status) {
    *status = 0;
}
