// Propagation of an entity's change to the views that show it through another item, and the check
// of a member's links to its view object (view_slot_records.h).
#include <cstdint>

#include "access/accessors.h"
#include "access/member_links.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slot_records.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "runtime/view_notify.h"
#include "services/shared/context_ids.h"

namespace {
// The items whose member lists the display's views show: the view objects.
constexpr model_class VIEW_PROPAGATION_ITEM_CLASS = CLASS_PLACED_MODEL;
}  // namespace

void view_entity_propagate(entity_tag entity) {
    if (graphics_live() == 0) return;
    std::int32_t count = 0;
    std::int32_t slots[VIEW_CHANGE_SLOTS] = {};
    const std::int32_t selector = VIEWS_SHOWN;
    (void)view_list_select(&selector, &count, slots);
    if (count == 0) return;
    std::int32_t active = 0;
    active_view_slot_get(&active);
    const std::int32_t kind = VIEW_PROPAGATION_ITEM_CLASS.value;
    const auto value = static_cast<std::int32_t>(entity);
    entity_tag item = 0;
    // The hook may change the context: its id is read again before each step, and the walk ends
    // when no context is current.
    while (context_id_current() != 0) {
        context_item_next(&item, &kind, &item);
        if (item == 0) break;
        std::int32_t row = 0;
        entity_list_find(&item, &value, &row);
        if (row == 0) continue;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t slot = slots[k];
            if (slot == active || view_binding_word_get(slot) != static_cast<std::int32_t>(item))
                continue;
            view_entity_notify_hook(&entity, &slot);
        }
    }
}

void view_member_link_check(const entity_tag* entity, const entity_tag* member,
                            const std::int32_t* want_a, const std::int32_t* want_b,
                            const entity_tag* other, std::int32_t* code_out) {
    *code_out = 0;
    const bool wanted_a = *want_a == 1;
    const bool wanted_b = *want_b == 1;
    if (!wanted_a && !wanted_b) return;
    std::int32_t found_a = 0, found_b = 0;
    member_link_states_get(entity, member, &found_a, &found_b);
    const bool wanted_found = (wanted_a && found_a != 0) || (wanted_b && found_b != 0);
    const bool unwanted_found = (!wanted_a && found_a != 0) || (!wanted_b && found_b != 0);
    if (wanted_found) *code_out = unwanted_found ? VIEW_LINK_UNWANTED : VIEW_LINK_AS_WANTED;
    if (wanted_b) {
        const entity_tag owner = (other != nullptr && *other != 0) ? *other : *entity;
        member_attach(member, &owner);
    }
    (void)member_list_update(entity, member);
}
