// The view slot that shows an entity (view_entity_slots.h).
#include "graphics/display/view_entity_slots.h"

#include "graphics/display/viewing.h"

std::int32_t view_slot_of_entity(const entity_tag* entity) {
    if (*entity == 0) return 0;
    const std::int32_t key = static_cast<std::int32_t>(*entity);
    std::int32_t slot = 0;
    view_slot_of_binding(&key, &slot);
    return slot;
}
