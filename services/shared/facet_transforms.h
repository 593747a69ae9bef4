// A facet entity moved with the geometry it was made from: the kernel curve behind the entity
// transformed in place.
#pragma once

#include <cstdint>

// The facet entity's kernel geometry moved by the 3x4 frame (12 doubles by rows, the translation
// in elements 3, 7 and 11, kernel units). Nothing for an entity without kernel geometry.
void facet_entity_transform(std::uint32_t entity, const double frame[12]);
