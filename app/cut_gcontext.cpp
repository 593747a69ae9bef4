// The graphics context kept across the cut of a body.
#include "app/cut_gcontext.h"

#include "graphics/display/gcontext.h"

void gcontext_state_save(const entity_tag* entity, gcontext_saved* saved) {
    saved->previous = gcontext_current();
    gcontext_set(entity);
}

void gcontext_state_restore(const gcontext_saved* saved) {
    gcontext_set(&saved->previous);
}
