// The member views of layouts (layout_views.h), over the slot windows of view_slots.cpp. The
// slot set-up from a member, the sheet window, the frame overlap test and the redraw of one
// recorded entity answer from pending_display.cpp until their modules are built.
#include "graphics/display/layout_views.h"

#include <algorithm>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/later_services.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"

namespace {

// The members a redisplay takes at most.
constexpr std::int32_t REDISPLAY_MEMBERS_MAX = 50;
constexpr std::int32_t SESSION_FREES_KEPT_SLOTS = 1;
// Redraw modes of a slot's recorded entities.
constexpr std::int32_t REDRAW_REBUILT = 1;
constexpr std::int32_t REDRAW_SETTLED = 2;

std::int32_t continue_always(std::int32_t) {
    return 1;
}
void slot_ignored(std::int32_t) {}
void member_ignored(std::int32_t, entity_tag) {}

struct LayoutState {
    std::int32_t members_max = LAYOUT_MEMBERS_SHOWN_MAX;  // member views shown at once
    std::int32_t stop_request = 0;                        // a layout display is asked to stop
    layout_view_hooks hooks = {continue_always, slot_ignored, member_ignored};
};
constinit LayoutState layouts;

bool member_marked_shown(entity_tag member) {
    return entity_display_attr_get(member, DISPLAY_VALUE_SHOWN) != 0;
}
void state_to(std::int32_t slot, std::int32_t state) {
    view_slot_state_set(&slot, &state);
}

// The slot a layout display gives the member; 0 when none is left.
std::int32_t slot_for_member(entity_tag member, std::int32_t device_mode) {
    std::int32_t slot = 0;
    if (device_mode != 0) {
        slot = view_slot_by_window(member);
        if (slot == 0) view_slot_allocate(&slot);
    } else {
        view_slot_first_unbound(&slot);
    }
    return slot;
}

// The member's part of a redisplay; remembers the last slot bound to a layout with its layout.
void member_redisplay(entity_tag member, bool first, std::int32_t* remembered_slot,
                      entity_tag* remembered_layout) {
    std::int32_t slot = 0, state = 0;
    view_slot_find_window(member, &slot, &state);
    if (slot == 0) {
        view_slot_allocate(&slot);
        if (slot == 0) return;
        const double viewport[4] = {};
        const std::int32_t no_device = 0;
        layout_member_view_setup(&slot, &member, viewport, &no_device);
        state_to(slot, SLOT_KEPT);
        state_to(slot, SLOT_SETTLED);
        if (first) view_set_current(&slot);
        layouts.hooks.member_view(slot, member);
    } else if (state == SLOT_SETTLED) {
        layout_member_rebuild_slot(slot);
        view_slot_redraw_entities(slot, REDRAW_REBUILT);
    } else if (state == SLOT_WAITING_REBUILD) {
        layout_member_rebuild_slot(slot);
    }
    const std::int32_t flag = view_get_flag_by_kind(&slot);
    if (flag != 0) {
        *remembered_slot = slot;
        *remembered_layout = static_cast<entity_tag>(flag);
    }
}

struct RedrawWalk {
    std::int32_t slot, mode, count;
};
std::int32_t record_redraw(const display_record& record, void* data) {
    auto* walk = static_cast<RedrawWalk*>(data);
    view_entity_redraw(walk->slot, record.entity, walk->mode);
    ++walk->count;
    return 0;
}

}  // namespace

void layout_view_hooks_set(const layout_view_hooks& hooks) {
    layouts.hooks = hooks;
}
void layout_stop_request() {
    layouts.stop_request = 1;
}
std::int32_t layout_members_shown_max() {
    return layouts.members_max;
}

void layout_views_show(const entity_tag* layout, const std::int32_t* sheet_slot,
                       const std::int32_t* notify, const std::int32_t* device_mode) {
    const bool notified = *notify != 0 && layouts.stop_request == 0;
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) view_slot_in_layout_set(slot, 0);
    double viewport[4];
    view_get_viewport(sheet_slot, viewport);
    const std::int32_t members = entity_list_count_b(layout);
    std::int32_t shown = 0;
    for (std::int32_t row = 1; row <= members && shown < layouts.members_max; ++row) {
        entity_tag member = 0;
        entity_list_ref_at_get_b(layout, &row, &member);
        if (member == 0 || !member_marked_shown(member) ||
            frame_corners_overlap(member, *sheet_slot) == 0)
            continue;
        const std::int32_t slot = slot_for_member(member, *device_mode);
        if (slot == 0) continue;
        view_slot_in_layout_set(slot, 1);
        layout_member_view_setup(&slot, &member, viewport, device_mode);
        ++shown;
        if (!notified) continue;
        if (shown == 1) {
            if (layouts.hooks.layout_continue(slot) == 0) layouts.stop_request = 1;
        } else if (layouts.stop_request != 0) {
            layouts.hooks.slot_while_stopping(slot);
        }
    }
    layouts.stop_request = 0;
    display_update_hook();
}

void layout_member_view_setup(const std::int32_t* slot, const entity_tag* member,
                              const double sheet_viewport[4], const std::int32_t* device_mode) {
    view_slot_bind_member(slot, member, device_mode);
    view_slot_init(*slot, *member, sheet_viewport);
}

void layout_member_rebuild_slot(std::int32_t slot) {
    state_to(slot, SLOT_KEPT_REBUILT);
    view_mark_changed(slot);
    view_slot_redraw(slot);
}

void layout_slot_prepare_pending() {
    const bool free_kept = get_session_mode() == SESSION_FREES_KEPT_SLOTS;
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        const std::int32_t state = view_slot_state_get(slot);
        if (state == SLOT_KEPT) {
            state_to(slot, free_kept ? SLOT_FREE : SLOT_WAITING);
        } else if (state == SLOT_KEPT_REBUILT) {
            const bool bound = view_slot_bound_entity(slot) != 0;
            state_to(slot, !bound || free_kept ? SLOT_FREE : SLOT_WAITING_REBUILD);
        }
    }
    display_update_hook();
}

void layout_slots_settle() {
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        const std::int32_t state = view_slot_state_get(slot);
        if (state != SLOT_WAITING && state != SLOT_WAITING_REBUILD) continue;
        state_to(slot, SLOT_SETTLED);
        view_slot_redraw_entities(slot, REDRAW_SETTLED);
    }
}

std::int32_t view_slot_redraw_entities(std::int32_t slot, std::int32_t mode) {
    RedrawWalk walk{slot, mode, 0};
    if (slot < 1 || slot > VIEW_SLOT_COUNT) return 0;
    // A slot never drawn has no table of records: nothing to redraw.
    if (display_record_table_size_get(slot).capacity == 0) return 0;
    display_record_for_each(slot, record_redraw, &walk);
    return walk.count;
}

void layout_redisplay(const entity_tag* layout, const entity_tag*, const std::int32_t*) {
    layout_slot_prepare_pending();
    const std::int32_t members = std::min(entity_list_count_b(layout), REDISPLAY_MEMBERS_MAX);
    std::int32_t remembered_slot = 0;
    entity_tag remembered_layout = 0;
    for (std::int32_t row = 1; row <= members; ++row) {
        entity_tag member = 0;
        entity_list_ref_at_get_b(layout, &row, &member);
        if (member == 0) continue;
        const bool finished = guard_cleanup(
            [&] { member_redisplay(member, row == 1, &remembered_slot, &remembered_layout); });
        if (finished) continue;
        layout_slots_settle();
        if (last_error_code() == LAYOUT_MEMBER_INTERRUPTED) return;
        error_reraise();
    }
    if (remembered_layout != 0) {
        const std::int32_t notify = 0, device_mode = 0;
        layout_views_show(&remembered_layout, &remembered_slot, &notify, &device_mode);
    }
    layout_slots_settle();
}
