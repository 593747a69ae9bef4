// The feature services behind the placement of parts: the feature-processing mode, the order in
// which the end points of a link's entity give a part's direction, the relation record of a
// node's part reference, and the notice of a part reference's changed frame. Frames are twelve
// doubles: three axes, then the origin.
#pragma once

#include <cstdint>

#include "services/features/feature_mode.h"
#include "services/objstore/objstore.h"

// Whether the end points that give the vector keep their order (1) or are to be exchanged (0),
// for a part reference whose direction comes from its links: the direction is made independent
// of the sense in which the link's entity runs, pointing along the positive side of its largest
// component. A vector of no length keeps its order. The link is not read.
std::uint8_t direction_order_check(const double* vector, persistent_object* link);
// The same for a link whose direction is not read from its links: the start point is the end
// nearer to the centre of the kernel box of the body of the link's first end node (the node);
// without a body, or at equal distances, the order is kept. The link's slot and the further word
// are not read.
std::uint8_t end_points_order_check(const double* start, const double* end, persistent_object* node,
                                    std::uint32_t slot, std::int32_t word);

// The first relation record of the node's relation list whose reference is a part reference;
// null when it has none.
void node_part_relation_get(persistent_object* node, persistent_object** record_out);

// Told that a part reference's frame changed from old_frame to new_frame: out is the move of
// the origin (new origin less the old one). The value is the caller's change code, not read;
// the status is 0.
void part_reference_frame_changed(const double* old_frame, double* out, const double* new_frame,
                                  const double* new_origin, std::int32_t value,
                                  std::int32_t* status);
