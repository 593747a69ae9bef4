// What a failed annotation's erase response asks of the display: the view slots bound to an
// entity released, and the active sheet redisplayed.
#pragma once

#include "entitydb/entity_tag.h"

// Releases every view slot bound to the entity; nothing when none is.
void entity_view_slots_release(const entity_tag* entity);
// Redisplays the sheet when it is the active view object (and display is not deferred).
void sheet_redisplay_if_active(entity_tag sheet);
