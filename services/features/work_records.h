// The work records of entities moved with a part: an entity's work record reset before it moves,
// an entity moved once however many nodes share it, and the work-handle transform of a framed
// node. The done-flag lists are integer kernel lists: list a holds the entities that may move,
// list b one flag per position of list a (1 once the entity moved).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Drops the result mark the curve services keep on the entity, so that a moved entity is
// evaluated afresh; an entity without one is left.
void entity_work_record_reset(std::uint32_t entity);
// Moves the entity by the matrix (stored order, model lengths) when list a holds it and list b
// does not mark it yet, then marks it. Answers 1 when it moved.
std::int32_t entity_transform_once(std::uint32_t entity, const double* matrix, std::int32_t list_a,
                                   std::int32_t list_b);
// The work-handle transform of a framed node: its own entity moved once through the lists.
void work_handle_transform(persistent_object* node, const double* matrix, std::int32_t list_a,
                           std::int32_t list_b);
