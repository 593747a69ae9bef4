// The graphics context a cut works under: while a body is cut again, the context is the entity
// whose section is redrawn, and whatever was current before is current again afterwards.
#pragma once

#include "entitydb/entity_tag.h"

struct gcontext_saved {
    entity_tag previous = 0;  // the context current before the save
};

// Keeps the current graphics context in *saved and makes the entity current.
void gcontext_state_save(const entity_tag* entity, gcontext_saved* saved);
// Makes the kept context current again.
void gcontext_state_restore(const gcontext_saved* saved);
