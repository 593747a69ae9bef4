// The set-up of the views bound to an entity: each view entity the entity lists gets a view slot
// set up from what it keeps, and the entity becomes the display owner.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The flag the current-context form passes: 1 (set) in the second container, the drawing's own
// model, 0 in any other context.
constexpr std::int32_t VIEW_SETUP_FLAG_SECOND = 1;
constexpr std::int32_t VIEW_SETUP_FLAG_OTHER = 0;

// view_slot_display_setup (display.h) with the flag chosen by the current context.
void view_slot_display_setup_current(const entity_tag* entity);
