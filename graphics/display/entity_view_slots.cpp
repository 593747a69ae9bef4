// The view slots of an entity: a slot is given to one entity at a time, so releasing the
// entity's slots is releasing the slot bound to it.
#include "graphics/display/failure_display.h"
#include "graphics/display/view_slots.h"

void entity_view_slots_release(const entity_tag* entity) {
    const std::int32_t release = 0;
    view_slot_release_binding(entity, &release);
}
