// Placing a placed-definition entity for drawing: its frame and origin, and its size value (the
// marker symbol of the motion interpreter is drawn this way).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The frame (3x3 by rows) and the origin become the placement record's matrix and insertion point;
// the value its size. Entities without a placement record are left as they are.
void definition_placement_set(const entity_tag* entity, const double frame[9],
                              const double origin[3]);
void definition_scale_set(const entity_tag* entity, const double* value);
