// Part references: the direction a part reference takes from its links, the refresh of its
// direction and frame, the ordered end points of the entity behind a two-ended link, and the
// transform of a node's part-reference frame and of the entities of its single references by a
// placement (sixteen doubles of the stored order). part_reference_direction_set is declared with
// the relation records' handlers (reference_handlers.h), node_reference_entities_transform with
// the placements (placements.h).
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The direction again from the links, then the frame from the placing link, fitted and stored;
// a nonzero change value reports the change to the feature services. In a placement mode other
// than 0 with the feature-processing mode off, the old frame is only fitted and stored. A
// reference of another class is an error (unwinds).
void part_reference_update(persistent_object* node, persistent_object* reference,
                           std::int32_t value, std::int32_t* status);
// The start and end points (kernel lengths) of the entity behind the two-ended link, ordered by
// the direction test when the from-links byte is set, else by the end-points test. 1080021 when
// the link names no entity, 1080005 when it has no end vertices; an entity with one end vertex
// is an error (unwinds).
void link_entity_end_points(persistent_object* link, std::uint8_t from_links, double* start,
                            double* end, std::int32_t* status);
// Moves the frame of the node's part reference by the matrix: its axes turn, its origin moves;
// its direction turns too. A node without a part reference keeps everything.
void part_reference_frame_transform(persistent_object* node, const double* matrix);
