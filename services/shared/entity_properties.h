// What the shared model services read of an entity's properties for the model's numbered items.
#pragma once

#include <cstdint>

// The double a numbered item keeps for the number of an entity: the density (kilograms per cubic
// metre) recorded with the kernel object in the entity's first data word; negative when the
// entity is 0 or its kernel object has none.
void entprop_read(const std::uint32_t* entity, double* out);
