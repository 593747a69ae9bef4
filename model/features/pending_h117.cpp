// The entity-list creation routines of the feature modules that the model upgrade calls, until
// their module is built: no outline entity has a node with child records yet.
#include "model/features/entity_list_nodes.h"

std::uint32_t node_child_first_get(std::uint32_t) {
    return 0;
}
