// The nodes behind model entities as the change propagation and the curve features' dependents
// gather them: the nodes the sub-links of an entity's curve rows end at, and the nodes whose
// results an entity is attached to.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// What entity_row_link_nodes_add walks: the entity whose member rows are read, the kind of the
// nodes sought for each sub-link (node_from_entity_kind: 1 to 3 a node list, 4 the node chain),
// how many levels of sub-links are followed (1: the rows' own) and the object list the nodes are
// added to (each once).
struct entity_row_link_request {
    std::uint32_t entity;
    std::int32_t kind;
    std::int32_t levels;
    std::uint32_t* objects;
};
// For each curve row of the entity's member list (entity_is_profile_curve), the nodes of the
// request's kind behind its sub-links of kinds D and C; a sub-link's own sub-links are followed
// while levels remain.
void entity_row_link_nodes_add(const entity_row_link_request* request);
// The nodes whose result entities the entity is attached to (a curve feature attaches its
// profile's items to its result entity), each added once to the object list; with flag set also
// each such node's identity objects.
void entity_owner_objects_add(std::int32_t flag, std::uint32_t entity, std::uint32_t* objects);
