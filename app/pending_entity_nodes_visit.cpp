// The visit of an entity's nodes until the entity-node tables keep nodes by handle: no table holds
// a node of a model item yet, so there is nothing to forget or mark.
#include "app/entity_nodes_visit.h"

void entity_nodes_visit(std::uint32_t, std::int32_t) {}
