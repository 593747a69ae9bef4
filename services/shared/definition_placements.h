// Placing a placed-definition entity for drawing: its frame and origin, and its size value (the
// marker symbol of the motion interpreter is drawn this way).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

void definition_placement_set(const entity_tag* entity, const double frame[9],
                              const double origin[3]);
void definition_scale_set(const entity_tag* entity, const double* value);
