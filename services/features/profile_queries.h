// What the solid-feature engine asks of the profile's model curves: how far a point lies from one
// of them, taken between its two ends.
#pragma once

#include <cstdint>

// The distance of a point (model units) from a profile entity of the model (a line or an arc,
// between its end points). An entity that makes no kernel curve gives a nonzero error word and
// leaves the distance alone; nothing the query makes is left behind.
void point_entity_distance(std::uint32_t entity, const double point[3], double* distance,
                           std::int32_t* error);
