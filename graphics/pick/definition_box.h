// The outline of a placed definition (definition_box.cpp): the box of the definition drawn as a
// closed outline in the view, for a placement whose definition is shown by its box alone.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The starting extent of a definition's box: every minimum at the upper value, every maximum at
// its negative, so that the first point sets both.
constexpr double DEFINITION_BOX_START = 1.0e10;

// The box (x min, x max, y min, y max, z min, z max) of the definition placed by the entity, in
// model coordinates: the definition's box that the placement keeps (in the definition's own
// terms) placed along the placement's axes at its insertion point. Left at the starting extent
// for an entity that is not a placed definition or a placement that keeps no box.
void definition_box_get(const entity_tag* tag, const std::int32_t* view, double box[6]);
// A model point in the coordinates of the view slot: its rotation applied to the point less the
// view's translation.
void view_point_map(const std::int32_t* view, const double point[3], double out[3]);
// Draws the definition's box as one closed outline of four sides (at the box's lowest depth),
// each corner mapped into the view. Only draws: nothing is hit or recorded.
void definition_box_draw(const entity_tag* tag, const std::int32_t* view);
