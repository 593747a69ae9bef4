// The member views of layouts (layout_views.h), over the slot windows of view_slots.cpp. The
// slot set-up from a member, the sheet window and the frame overlap test answer from
// pending_display.cpp until their modules are built; the view module redraws the recorded
// entities (graphics/text_views/slot_redraw.h).
#include "graphics/display/layout_views.h"

#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/later_services.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/text_views/slot_redraw.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_slot_init.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "services/shared/model_services.h"

namespace {

// The members a redisplay takes at most.
constexpr std::int32_t REDISPLAY_MEMBERS_MAX = 50;
// Mode in which layout_slot_prepare_pending frees kept slots instead of moving them to a waiting
// state.
constexpr std::int32_t SESSION_FREES_KEPT_SLOTS = 1;
// The session mode in which a member's set-up leaves the display update alone.
constexpr std::int32_t SESSION_NO_DISPLAY_UPDATE = 4;
// The scale of a member view that was never stored from a view.
constexpr double MEMBER_SCALE_DEFAULT = 1.0;
// Redraw modes of a slot's recorded entities.
constexpr std::int32_t REDRAW_REBUILT = 1;
// Passed by layout_slots_settle for slots that leave a waiting state; REDRAW_REBUILT goes with
// slots whose view was rebuilt first.
constexpr std::int32_t REDRAW_SETTLED = 2;

// The default must answer non-zero: layout_views_show takes a 0 from this hook as a request to
// stop.
std::int32_t continue_always(std::int32_t) {
    return 1;
}
void slot_ignored(std::int32_t) {}
void member_ignored(std::int32_t, entity_tag) {}

std::int32_t no_view_state(std::int32_t) {
    return 0;
}
// 0 stands for no window, so layout_slot_device_window_note returns before it reports anything.
std::int32_t no_device_window(std::int32_t) {
    return 0;
}

// The state shared by the functions below. The hook sets start out with do-nothing defaults
// because they are called without a null test.
struct LayoutState {
    std::int32_t members_max = LAYOUT_MEMBERS_SHOWN_MAX;  // member views shown at once
    std::int32_t stop_request = 0;                        // a layout display is asked to stop
    std::int32_t notify = 0;  // the layout display being shown asks the continue hook
    layout_view_hooks hooks = {continue_always, slot_ignored, member_ignored};
    layout_view_module_hooks module = {slot_ignored, no_view_state, slot_ignored, slot_ignored,
                                       no_device_window};
    entity_tag priority[REDRAW_PRIORITY_MAX] = {};  // redrawn first, in this order
    std::int32_t priority_count = 0;
};
// Constant initialisation puts the default hooks in place before any dynamic initialiser runs, so
// a hook set installed during start-up is not overwritten later.
constinit LayoutState layouts;

// The scale of the view the member was stored from.
double member_scale(entity_tag member) {
    // The count is asked first so that a member without the attribute gets 1.0, not the 0.0 that
    // the variable starts with.
    const attribute_key key = access_keys::VIEW_STORED_SCALE;
    if (attr_value_count(&member, &key) == 0) return MEMBER_SCALE_DEFAULT;
    double scale = 0.0;
    const std::int32_t row = 1, position = 1, count = 1;
    attr_get_doubles(&member, &key, &row, &position, &count, &scale);
    return scale;
}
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
        std::int32_t state = 0;
        view_slot_for_member(&member, &slot, &state);
    } else {
        view_slot_first_unbound(&slot);
    }
    return slot;
}

// The member's part of a redisplay; remembers the last slot bound to a layout with its layout.
void member_redisplay(entity_tag member, bool first, std::int32_t kind,
                      std::int32_t* remembered_slot, entity_tag* remembered_layout) {
    std::int32_t slot = 0, state = 0;
    view_slot_find_window(member, &slot, &state);
    double viewport[4];
    const std::int32_t sheet_slot = VIEW_SLOT_COUNT;
    view_get_viewport(&sheet_slot, viewport);
    const double origin[3] = {};
    // The request carries the address of the local slot, so a slot allocated by
    // layout_member_fresh shows up here. The state word is 1 for the first row only, which makes
    // that member's view the current one.
    layout_member_request request{first ? 1 : 0, &slot, member, viewport, origin, kind};
    if (slot == 0) {
        layout_member_fresh(request);
        if (slot == 0) return;
    } else if (state == SLOT_SETTLED) {
        layout_member_rebuild_slot(slot, origin, kind);
        view_slot_redraw_entities(slot, REDRAW_REBUILT);
    } else if (state == SLOT_WAITING_REBUILD) {
        layout_member_rebuild_slot(slot, origin, kind);
    }
    // A non-zero flag is used as the tag of the layout. Each later member with one overwrites the
    // pair, so the last one decides which layout layout_redisplay shows.
    const std::int32_t flag = view_get_flag_by_kind(&slot);
    if (flag != 0) {
        *remembered_slot = slot;
        *remembered_layout = static_cast<entity_tag>(flag);
    }
}

// Carries one pass over a slot's records. The two started marks tell view_slot_redraw_entities
// which of the two flushes are due at the end.
struct RedrawWalk {
    std::int32_t slot, mode, count;
    bool points_started, view_started;
    const entity_tag* done;  // the priority entities already redrawn
    std::int32_t done_count;
};
void entity_redraw(RedrawWalk* walk, const display_record& record) {
    std::int32_t entity_class = 0, subtype = 0;
    entity_class_subtype_get(&record.entity, &entity_class, &subtype);
    // Compounds with a non-zero subtype are queued in the point buffer by their record value;
    // everything else is redrawn directly in the slot. The buffer is started once, at the first
    // such compound.
    if (entity_class == CLASS_COMPOUND.value && subtype != 0) {
        if (!walk->points_started) point_buffer_start();
        walk->points_started = true;
        point_buffer_request(walk->mode, record.value);
    } else {
        walk->view_started = true;
        view_entity_redraw(walk->slot, record.entity, walk->mode);
    }
    ++walk->count;
}
// Visitor for the full walk. Entities already redrawn from the priority list are skipped, so they
// are not drawn or counted a second time.
std::int32_t record_redraw(const display_record& record, void* data) {
    auto* walk = static_cast<RedrawWalk*>(data);
    if (std::find(walk->done, walk->done + walk->done_count, record.entity) ==
        walk->done + walk->done_count)
        entity_redraw(walk, record);
    return 0;
}

}  // namespace

// The set is copied, so the caller's structure may go away afterwards. Every pointer in it must be
// callable.
void layout_view_hooks_set(const layout_view_hooks& hooks) {
    layouts.hooks = hooks;
}
void layout_view_module_hooks_set(const layout_view_module_hooks& hooks) {
    layouts.module = hooks;
}
void layout_view_module_tell(std::int32_t slot) {
    layouts.module.slot_told(slot);
}
void layout_slot_device_window_note(std::int32_t slot) {
    const std::int32_t window = layouts.module.device_window(slot);
    if (window == 0) return;
    const auto noted = static_cast<std::uint32_t>(window);
    entity_status_hook(&noted);
}
// Replaces the whole list; a count of 0 empties it. A count out of range is refused outright and
// the earlier list stays. The list serves every slot redraw until a layout_redisplay completes and
// clears it.
void view_slot_priority_set(const entity_tag* entities, std::int32_t count) {
    if (count < 0 || count > REDRAW_PRIORITY_MAX) {
        report_warning(__FILE__, __LINE__, "%d entities refused for the redraw priority list",
                       count);
        return;
    }
    std::copy(entities, entities + count, layouts.priority);
    layouts.priority_count = count;
}
// Only raises a mark. A mark already up when layout_views_show begins silences the hooks for that
// pass, and the end of the pass takes it down. layout_redisplay also clears it before each member.
void layout_stop_request() {
    layouts.stop_request = 1;
}
std::int32_t layout_members_shown_max() {
    return layouts.members_max;
}

// Releases all slots that belonged to a layout, then walks the members in list order and gives
// each visible one a slot, up to members_max.
void layout_views_show(const entity_tag* layout, const std::int32_t* sheet_slot,
                       const std::int32_t* notify, const std::int32_t* device_mode) {
    const bool notified = *notify != 0 && layouts.stop_request == 0;
    layouts.notify = notified ? 1 : 0;
    const std::int32_t release = 0;
    // All old bindings go before any member is placed, so the slots they held can be handed out
    // again below.
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        if (view_slot_in_layout(slot) == 0) continue;
        const entity_tag bound = view_slot_bound_entity(slot);
        if (bound != 0) view_slot_release_binding(&bound, &release);
        view_slot_in_layout_set(slot, 0);
    }
    double viewport[4];
    view_get_viewport(sheet_slot, viewport);
    double sheet_window[4];
    view_get_window(sheet_slot, sheet_window);
    view_sheet_window_set(sheet_slot, sheet_window);
    const std::int32_t members = entity_list_count_b(layout);
    std::int32_t shown = 0;
    // The limit counts members actually given a slot; those skipped as null, not marked shown,
    // outside the frame or without a slot do not use it up.
    for (std::int32_t row = 1; row <= members && shown < layouts.members_max; ++row) {
        entity_tag member = 0;
        entity_list_ref_at_get_b(layout, &row, &member);
        double window[4], origin[3];
        // The null test comes first, so the later calls never see an empty member. Only the
        // overlap result matters here; window and origin are not read.
        if (member == 0 || !member_marked_shown(member) ||
            frame_corners_overlap(layout, &member, window, origin) == 0)
            continue;
        const std::int32_t slot = slot_for_member(member, *device_mode);
        if (slot == 0) continue;
        // Must precede the set-up: layout_member_view_setup reads this mark and, without it,
        // merely fits the slot instead of taking the view from the member.
        view_slot_in_layout_set(slot, 1);
        layout_member_view_setup(&slot, &member, viewport, device_mode);
        ++shown;
        if (!notified) continue;
        if (shown == 1) {
            // A 0 here does not end the loop. With three members shown and 0 answered for the
            // first, the second and third are still set up, and each is reported to
            // slot_while_stopping.
            if (layouts.hooks.layout_continue(slot) == 0) layouts.stop_request = 1;
        } else if (layouts.stop_request != 0) {
            layouts.hooks.slot_while_stopping(slot);
        }
    }
    layouts.stop_request = 0;
    display_update_hook();
}

// Binds and initialises the slot first, then branches on the layout mark: a slot outside a layout
// is fitted and done, one inside takes its view from the member at the stored scale.
void layout_member_view_setup(const std::int32_t* slot, const entity_tag* member,
                              const double sheet_viewport[4], const std::int32_t* device_mode) {
    view_slot_bind_member(slot, member, device_mode);
    view_slot_init(slot, member, sheet_viewport);
    if (view_slot_in_layout(*slot) == 0) {
        view_slot_fit(slot);
        return;
    }
    view_slot_from_member(*member, *slot, sheet_viewport, member_scale(*member));
    // A view the active layout listed while no slot showed it was marked for set-up: the first
    // slot of the layout to take it up fits it to the layout's sheet, as the layout's refresh
    // would have, and the mark goes.
    if (view_setup_marked(*member) == 0) return;
    view_setup_mark_clear(*member);
    entity_tag layout = 0;
    active_view_object_get(&layout);
    if (layout != 0) layout_view_fit(slot, &layout);
}

// Applies one of the show kinds, or finishes a pending refit. Depth limits are settled before the
// window is mapped to the viewport, and refit_finish comes last.
void layout_member_apply_mode(std::int32_t slot, const double point[3], std::int32_t kind) {
    std::int32_t mode = 0;
    view_get_mode(&slot, &mode);
    const bool refit = mode == VIEW_MODE_FROM_CONTENTS &&
                       layouts.module.view_state(slot) == LAYOUT_VIEW_REFIT_PENDING;
    if (kind == MEMBER_REFIT) {
        // This kind does nothing unless the view takes its window from its contents and the module
        // reports a refit as pending.
        if (!refit) return;
        view_depth_limits_settle(&slot);
        layouts.module.refit_finish(slot);
        return;
    }
    // The test relies on the show kinds being numbered in one run from MEMBER_SHOW to
    // MEMBER_SHOW_FROM; other values are ignored.
    if (kind < MEMBER_SHOW || kind > MEMBER_SHOW_FROM) return;
    if (refit) view_depth_limits_settle(&slot);
    display_pipeline_state().displayed_slot = slot;
    if (kind == MEMBER_SHOW_FROM) view_set_translation(&slot, point);
    // MEMBER_SHOW_AT without a refit skips this mapping because it maps again after centring. With
    // a refit it is mapped here too, before the window is read.
    if (kind != MEMBER_SHOW_AT || refit) view_window_to_viewport(&slot);
    if (kind == MEMBER_SHOW_AT) {
        double window[4];
        view_get_window(&slot, window);
        // Moves the window onto the point and keeps its size. A window of 0 to 10 by 0 to 4 with
        // the point at (20, 5) has halves 5 and 2, and becomes 15 to 25 by 3 to 7.
        const double half_u = 0.5 * (window[1] - window[0]);
        const double half_v = 0.5 * (window[3] - window[2]);
        const double centred[4] = {point[0] - half_u, point[0] + half_u, point[1] - half_v,
                                   point[1] + half_v};
        view_set_window(&slot, centred);
        view_window_to_viewport(&slot);
    }
    if (refit) layouts.module.refit_finish(slot);
}

// Writes the allocated slot back through the request; when it stays 0 nothing else happens, and
// the caller has to test for that.
void layout_member_fresh(const layout_member_request& request) {
    view_slot_allocate(request.slot);
    const std::int32_t slot = *request.slot;
    if (slot == 0) return;
    // Set up from the member and bound to it, then shown in its window.
    const std::int32_t no_device = 0;
    layout_member_view_setup(&slot, &request.member, request.sheet_viewport, &no_device);
    state_to(slot, SLOT_KEPT);
    state_to(slot, SLOT_SETTLED);
    layouts.module.slot_told(slot);
    layout_member_apply_mode(slot, request.point, request.kind);
    if (request.state_word == 1) view_set_current(&slot);
    layouts.hooks.member_view(slot, request.member);
    if (graphics_live() != 0 && get_session_mode() != SESSION_NO_DISPLAY_UPDATE)
        display_update_hook();
    if (request.state_word == 1) layouts.module.current_view(slot);
}

// The view is brought up to date before the module is told and the slot redrawn. Leaving the slot
// in SLOT_KEPT_REBUILT lets the next layout_slot_prepare_pending recognise it as rebuilt.
void layout_member_rebuild_slot(std::int32_t slot, const double point[3], std::int32_t kind) {
    layout_member_apply_mode(slot, point, kind);
    layouts.module.slot_told(slot);
    state_to(slot, SLOT_KEPT_REBUILT);
    session_view_refresh();
    view_mark_changed(slot);
    view_slot_redraw(slot);
    // Happens only during a notified display with no stop raised. layout_redisplay clears the
    // notify mark for each member, so its rebuilds pass this by.
    if (layouts.notify != 0 && layouts.stop_request == 0) layout_slot_device_window_note(slot);
}

// The request must already name a slot, as nothing is allocated here. The slot is initialised from
// the member again before its rebuild.
void layout_member_rebuild(const layout_member_request& request) {
    const std::int32_t slot = *request.slot;
    view_slot_init(&slot, &request.member, request.sheet_viewport);
    if (request.state_word == 1) view_set_current(&slot);
    layout_member_rebuild_slot(slot, request.point, request.kind);
    if (request.state_word == 1) layouts.module.current_view(slot);
}

void layout_member_rebuild_redraw(const layout_member_request& request) {
    layout_member_rebuild(request);
    // Without live graphics the slot is still rebuilt; only the further redraw is left out.
    if (graphics_live() == 0) return;
    view_slot_redraw(*request.slot);
    view_slot_redraw_entities(*request.slot, REDRAW_REBUILT);
}

// Slot and kind come from the first two arguments; of the request only the point is read. A slot
// whose view has no id is left untouched.
void layout_member_rebuild_by_key(const std::int32_t* slot, const std::int32_t* kind,
                                  const layout_member_request& member) {
    if (view_get_id_by_kind(slot) == 0) return;
    layout_member_rebuild_slot(*slot, member.point, *kind);
    layouts.module.slot_told(*slot);
    if (*kind != MEMBER_SHOW_FROM) view_slot_redraw_entities(*slot, REDRAW_REBUILT);
}

// Switches the window of each open slot in use off and on again. The current view is read
// beforehand and set again at the end, so the switching does not decide which one is current.
void layout_views_refresh_list() {
    std::int32_t current = 0;
    view_get_current(&current);
    const std::int32_t off = 0, on = 1;
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        if (view_slot_open_word(slot) == 0 || view_slot_state_get(slot) == SLOT_FREE) continue;
        state_to(slot, SLOT_KEPT);  // what the slot shows is kept aside through the close
        layout_slot_window_switch(&slot, &off);
        layout_slot_window_switch(&slot, &on);
    }
    view_set_current(&current);
}

// Sets done to 0 for a slot number out of range, else to 1. Releasing the active slot also
// releases the slots bound to the members of the active layout.
void layout_slot_release(const std::int32_t* slot, std::int32_t* done) {
    *done = 0;
    if (*slot < 1 || *slot > VIEW_SLOT_COUNT) return;
    std::int32_t active = 0;
    active_view_slot_get(&active);
    if (*slot == active) {
        entity_tag layout = 0;
        active_view_object_get(&layout);
        const std::int32_t members = layout != 0 ? entity_list_count_b(&layout) : 0;
        for (std::int32_t row = 1; row <= members; ++row) {
            entity_tag member = 0;
            entity_list_ref_at_get_b(&layout, &row, &member);
            std::int32_t member_slot = 0;
            view_slot_by_binding(&member, &member_slot);
            // The slot being released is skipped here because it goes after the loop, once its
            // layout's members have been dealt with.
            if (member != 0 && member_slot != 0 && member_slot != *slot)
                view_slot_release(&member_slot);
        }
    }
    view_slot_release(slot);
    view_sheet_clear();
    *done = 1;
}

// Turns what the last display left kept into slots a redisplay can pick up: SLOT_KEPT becomes
// SLOT_WAITING and SLOT_KEPT_REBUILT becomes SLOT_WAITING_REBUILD, or both become SLOT_FREE when
// the session mode frees kept slots.
void layout_slot_prepare_pending() {
    const bool free_kept = get_session_mode() == SESSION_FREES_KEPT_SLOTS;
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        const std::int32_t state = view_slot_state_get(slot);
        if (state == SLOT_KEPT) {
            state_to(slot, free_kept ? SLOT_FREE : SLOT_WAITING);
            layouts.module.slot_told(slot);
        } else if (state == SLOT_KEPT_REBUILT) {
            // A rebuilt slot given to no member is freed without telling the view module.
            const bool bound = view_slot_bound_entity(slot) != 0;
            // Reads as (not bound) or free_kept. A bound slot waits for its rebuild unless the
            // mode frees it; an unbound one is freed in every mode.
            state_to(slot, !bound || free_kept ? SLOT_FREE : SLOT_WAITING_REBUILD);
            if (bound) layouts.module.slot_told(slot);
        }
    }
    if (graphics_live() != 0 && get_session_mode() != SESSION_NO_DISPLAY_UPDATE)
        display_update_hook();
}

// Ends the waiting: slots still in either waiting state become settled and have their entities
// redrawn. Other states are passed over, so a second call finds nothing to do unless new slots
// wait.
void layout_slots_settle() {
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        const std::int32_t state = view_slot_state_get(slot);
        if (state != SLOT_WAITING && state != SLOT_WAITING_REBUILD) continue;
        state_to(slot, SLOT_SETTLED);
        view_slot_redraw_entities(slot, REDRAW_SETTLED);
    }
}

// Redraws priority entities first, in list order, then the remaining records, and returns how many
// were redrawn. A slot number out of range gives 0.
std::int32_t view_slot_redraw_entities(std::int32_t slot, std::int32_t mode) {
    if (slot < 1 || slot > VIEW_SLOT_COUNT) return 0;
    // A slot never drawn has no table of records: nothing to redraw.
    if (display_record_table_size_get(slot).capacity == 0) return 0;
    // Cannot overflow: view_slot_priority_set keeps priority_count within the same maximum.
    entity_tag done[REDRAW_PRIORITY_MAX];
    RedrawWalk walk{slot, mode, 0, false, false, done, 0};
    for (std::int32_t k = 0; k < layouts.priority_count; ++k) {
        display_record record;
        // A priority entity with no record in this slot is passed over and not added to done.
        if (display_record_find(slot, layouts.priority[k], &record) == 0) continue;
        entity_redraw(&walk, record);
        done[walk.done_count++] = record.entity;
    }
    // The full walk is skipped when the priority list covered every record. With 5 records and 3
    // of them already redrawn, the walk visits all 5, skips 3 and redraws 2, and the count
    // returned is 5.
    if (display_record_count(slot) > walk.done_count)
        display_record_for_each(slot, record_redraw, &walk);
    if (walk.view_started) view_entity_redraw_flush(slot);
    if (walk.points_started) point_buffer_flush();
    return walk.count;
}

// Options points at the show kind applied to each member. Pending slots are prepared first,
// because member_redisplay chooses its action from the slot states this leaves.
void layout_redisplay(const entity_tag* layout, const entity_tag*, const std::int32_t* options) {
    layout_slot_prepare_pending();
    // Members beyond the fiftieth are not redisplayed.
    const std::int32_t members = std::min(entity_list_count_b(layout), REDISPLAY_MEMBERS_MAX);
    std::int32_t remembered_slot = 0;
    entity_tag remembered_layout = 0;
    for (std::int32_t row = 1; row <= members; ++row) {
        entity_tag member = 0;
        entity_list_ref_at_get_b(layout, &row, &member);
        if (member == 0) continue;
        const bool finished = guard_cleanup([&] {
            // A member's redisplay starts with no stop asked and nothing to notify.
            layouts.stop_request = 0;
            layouts.notify = 0;
            member_redisplay(member, row == 1, *options, &remembered_slot, &remembered_layout);
        });
        if (finished) continue;
        // Reached when the member's part was cut short by an error. Waiting slots are settled
        // before leaving so that none stays pending; an interrupt then ends the redisplay quietly,
        // while any other error is raised again for the caller.
        layout_slots_settle();
        if (last_error_code() == DISPLAY_INTERRUPTED) return;
        error_reraise();
    }
    // Shown once after the loop, with the remembered slot as the sheet. Notify 0 keeps the
    // continue and stopping hooks quiet, and device mode 0 makes members take the first unbound
    // slots.
    if (remembered_layout != 0) {
        const std::int32_t notify = 0, device_mode = 0;
        layout_views_show(&remembered_layout, &remembered_slot, &notify, &device_mode);
    }
    layout_slots_settle();
    // What the redisplay was asked to redraw first has been redrawn; the graphics switch is
    // stored again as it stands, for the display to take up.
    layouts.priority_count = 0;
    graphics_enabled_set(graphics_enabled());
}
