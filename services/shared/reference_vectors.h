// The reference vector of an entity: the direction a feature measures its own direction against.
// A batch run keeps no vectors of its own, so an entity's vector is the one its geometry gives.
#pragma once

#include <cstdint>

// The unit direction of a straight edge or line, the normal of a planar face or plane as its
// surface gives it; false (vector unchanged) for any other entity and for one without kernel
// geometry.
bool entity_reference_vector_get(std::uint32_t entity, double vector[3]);
