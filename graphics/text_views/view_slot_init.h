// Setting a view slot up from a view entity: what the entity keeps of the view it was stored from
// (frame, translation, scale, fourth row, window, three-double field, factor, mode word, its own
// attribute block and the two optional depth limits) becomes the slot's view again.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The full-matrix flag of a slot: a plain view, or one whose fourth matrix row is in use.
constexpr std::int32_t VIEW_MATRIX_PLAIN = 0;
constexpr std::int32_t VIEW_MATRIX_PERSPECTIVE = 1;

// Loads the view's orientation (the model's axes without a frame), translation, fourth row with
// its full-matrix flag, three-double field, factor, mode word, attribute block (cleared when the
// entity keeps none) and the depth limits with their words (1: from the view entity, 0: none).
// Answers the eye distance, the reciprocal length of the fourth row; 0 for a plain view. Scale
// and window are the caller's. Nothing for a slot outside 1 to 50.
double view_slot_values_from_entity(std::int32_t slot, entity_tag view);

// Initialises the slot from the view entity and the viewport: the slot is bound to the entity
// (its binding word), takes the entity's view values, its stored scale (1 when it keeps none or
// one that is not positive, with a warning) and window (the viewport when it keeps none), the
// viewport, and is remapped. A slot outside 1 to 50 is refused with a warning.
void view_slot_init(const std::int32_t* slot, const entity_tag* view, const double viewport[4]);
