// The set-up of the views bound to an entity (view_slot_display.h, display.h).
#include "graphics/display/view_slot_display.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_slot_init.h"

namespace {
// The slot whose binding word is the view entity, 0 when none.
std::int32_t slot_bound_to(entity_tag view) {
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        std::int32_t binding = 0;
        view_get_binding(&slot, &binding);
        if (binding == static_cast<std::int32_t>(view)) return slot;
    }
    return 0;
}
}  // namespace

// The entity's reference list names its views (the first VIEW_SLOT_COUNT are taken). Each view
// entity is set up in the slot bound to it, or in a slot newly given to it, with that slot's
// viewport. The last of them that keeps a stored window (the view it was stored from) becomes the
// current slot, and then *flag is cleared: the caller shows the active slots rather than the
// entity as a whole. Entries that are not view entities, and a handle that gives no entity, are
// passed over; without any view set up *flag and the current slot are left as they are.
void view_slot_display_setup(const entity_tag* entity, std::int32_t* flag) {
    const std::int32_t count =
        entity_exists(entity) != 0 ? std::min(entity_list_count_b(entity), VIEW_SLOT_COUNT) : 0;
    std::int32_t displayed = 0;
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag view = 0;
        entity_list_ref_at_get_b(entity, &row, &view);
        if (view == 0 || entity_class_code(&view) != CLASS_VIEW.value) continue;
        std::int32_t slot = slot_bound_to(view);
        if (slot == 0) {
            std::int32_t state = 0;
            view_slot_for_member(&view, &slot, &state);
            if (slot == 0) continue;
            const std::int32_t device_mode = 0;
            view_slot_bind_member(&slot, &view, &device_mode);
        }
        double viewport[4];
        view_get_viewport(&slot, viewport);
        view_slot_init(&slot, &view, viewport);
        if (attr_value_count(&view, &access_keys::VIEW_STORED_WINDOW) > 0) displayed = slot;
    }
    if (displayed != 0) {
        view_set_current(&displayed);
        *flag = 0;
    }
    display_owner_set(*entity);
}

void view_slot_display_setup_current(const entity_tag* entity) {
    std::int32_t flag =
        current_container() == current_second() ? VIEW_SETUP_FLAG_SECOND : VIEW_SETUP_FLAG_OTHER;
    view_slot_display_setup(entity, &flag);
}
