// The view module's redraw of the entities recorded for a view slot: the display pipeline asks
// for each entity in turn (mode 1 after a rebuild, mode 2 when a slot settles in its window) and
// then flushes the slot, which is redrawn once for all that was asked.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Asks for the entity to be redrawn in the slot (slots 1 to 50, modes 1 and 2); anything else is
// refused with a warning.
void view_entity_redraw(std::int32_t slot, entity_tag entity, std::int32_t mode);
// Redraws the slot when something was asked for it and forgets what was asked. Answers how many
// entities were asked since the last flush (0 for a slot outside 1 to 50).
std::int32_t view_entity_redraw_flush(std::int32_t slot);
// How many entities wait for the slot's flush in that mode (0 outside the slots and modes).
std::int32_t view_entity_redraw_waiting(std::int32_t slot, std::int32_t mode);
