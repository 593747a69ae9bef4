// Entity display control (entity_display.h). The module's texts (the status prefix, the separator
// and the words of the failure stages) and the suspension switch are here; the sheets' geometry is
// in sheets.cpp, and the cut view builds that a placement runs belong to the cut annotations.
#include "graphics/display/entity_display.h"

#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/nodes.h"
#include "app/view_links.h"
#include "app/view_projection.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/cut_view_builds.h"
#include "app/cut_view.h"
#include "graphics/display/sheet_items.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"
#include "access/entity_names.h"
#include "kernel_if/kernel_if.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"

namespace {

// These numbers go to the error reports beside __FILE__ in place of __LINE__, so the reported
// positions stay fixed when lines of this file move.
constexpr std::int32_t ENTITY_DISPLAY_MODE_LINE = 252;
constexpr std::int32_t SHEET_UPDATE_OUTSIDE_RUN_LINE = 860;
constexpr std::int32_t CHECKPOINT_CREATE_LINE = 908, CHECKPOINT_ROLLBACK_LINE = 1082,
                       CHECKPOINT_RELEASE_LINE = 1110;
// Activity codes of the brackets: entity updates and moves.
constexpr std::int32_t ACTIVITY_ENTITY_UPDATE = 10, ACTIVITY_MOVE = 1;
// The parameter attributes re-read after a placement, and the session mode that shows nothing.
constexpr std::int32_t VIEW_LINKS_PARAMETERS = 464;
constexpr std::int32_t SESSION_MODE_QUIET = 1, SECONDARY_MODE_QUIET = 2;
// Range sense of the parameter ranges an erased view gives back.
constexpr std::int32_t RANGE_SENSE_PARAMETERS = 2;
// Payload mode of the status display while a placement runs, and the refit modes after a fit.
constexpr std::int32_t STATUS_SHOWN = 2;
constexpr std::int32_t REFIT_ACTIVE = 4, REFIT_PLAIN = 1;
// Failure flags: responses 1, 2 and 4 for a shown view, 1 and 4 otherwise.
constexpr std::int32_t FAILURE_FLAGS_SHOWN = 7, FAILURE_FLAGS_HIDDEN = 5;
// Codes of the modelling kernel.
constexpr message_code KERNEL_CODES_FIRST = 820001, KERNEL_CODES_LAST = 824999;
// Stages of a placement: the step reached when an error came.
constexpr std::int32_t STAGE_DONE = 0, STAGE_CUT_BUILD = 1, STAGE_PROJECT = 2, STAGE_REDRAW = 3,
                       STAGE_PLACE = 4;
constexpr const char* UPDATE_STATUS_PREFIX = "Updating view";
constexpr const char* STATUS_SEPARATOR = " ";

struct DisplayControlState {
    // Both writers, the setting load and display_suspend_set, reduce their input to 0 or 1.
    // Besides the getter, only display_attrs_changed_update reads it, where a set switch stops a
    // cleared shown flag from counting as a change.
    std::uint8_t suspended = 0;  // display suspended: nothing is scheduled for display
};
constinit DisplayControlState control;

entity_tag active_sheet_object() {
    entity_tag active = 0;
    active_view_object_default(&active);
    return active;
}
// The flag the hook answers is dropped, so callers use this only for the call itself.
void view_slot_flag_query(entity_tag entity) {
    const std::int32_t slot = member_bound_slot(entity);
    std::int32_t flag = 0;
    item_flag_query_hook(&slot, &flag);
}
// The mode words under which nothing is shown.
bool display_mode_words_quiet() {
    // Two separate ways lead to quiet: is_mode_1 nonzero together with secondary mode 2, or
    // session mode 1 alone.
    return (is_mode_1() != 0 && secondary_mode_get() == SECONDARY_MODE_QUIET) ||
           get_session_mode() == SESSION_MODE_QUIET;
}
// The empty host hook told about an entity the display works on.
void entity_display_notice(entity_tag entity) {
    (void)return_first_arg(&entity, nullptr);
}

// Both ends of the kernel range count as kernel codes: 820001 at STAGE_PROJECT gives "Kernel error
// while projecting the view's members", while 820000 gives "Error while projecting the view's
// members". STAGE_DONE has no case of its own and falls to the default wording.
std::string placement_failure_text(std::int32_t stage, message_code code) {
    std::string text = code >= KERNEL_CODES_FIRST && code <= KERNEL_CODES_LAST
                           ? "Kernel error while "
                           : "Error while ";
    switch (stage) {
        case STAGE_CUT_BUILD:
            return text + "building the cut view";
        case STAGE_PROJECT:
            return text + "projecting the view's members";
        case STAGE_REDRAW:
            return text + "redrawing the view";
        case STAGE_PLACE:
            return text + "placing the view on its sheet";
        default:
            return text + "finishing the view";
    }
}

// The placement itself (step 6 of a sheet update); the stage follows the steps.
void sheet_entity_place(entity_tag entity, entity_tag owner, std::int32_t mode, std::int32_t shown,
                        std::int32_t& stage) {
    // The stage is a reference into the caller's frame, so its last value is still readable there
    // when an error cuts this function short. Each stage must therefore be set before the step it
    // names.
    stage = STAGE_PLACE;
    // Read before the refresh and the fit below, so the later branch tests the position the view
    // had on entry.
    const bool outside = member_outside_frame(entity);
    const std::int32_t kind = member_kind_get(entity);
    (void)sheet_item_refresh({entity, kind});
    // A section is fitted through cut_view_fit only. Other kinds are fitted only when the owner
    // carries at least one SHEET_FRAME value, and otherwise stay unfitted, which later selects the
    // flag query instead of the refit.
    bool fitted = false;
    if (kind == MEMBER_KIND_SECTION)
        fitted = cut_view_fit(entity) != 0;
    else if (attr_value_count(&owner, &access_keys::SHEET_FRAME) > 0)
        fitted = sheet_frame_fit(entity) != 0;
    double window[4], origin[3];
    // A zero answer means no overlap, and the view then counts as hidden. The window and origin
    // are not used further here.
    bool hidden = frame_corners_overlap(&owner, &entity, window, origin) == 0;
    if (fitted) {
        member_view_store(entity);
        if (member_frame_needs_setup(entity) != 0) member_view_frame_reset(entity);
    }
    const bool active = active_sheet_object() != 0;
    // For a draw of a view inside the frame, with an active sheet object, a zero from
    // member_clip_visit ends the work early: only the links are refreshed, and nothing is built,
    // projected or redrawn. Short-circuit order matters, as the clip visit runs only when the
    // three cheaper tests hold.
    if (!outside && mode == ENTITY_DISPLAY_DRAW && active && member_clip_visit({entity, 0}) == 0) {
        view_links_refresh(entity, VIEW_LINKS_PARAMETERS);
        hidden = true;
    } else if (!hidden) {
        // A view with a cut record is rebuilt through the cut builder instead of having its
        // members projected, never both.
        if (member_cut_record(entity) != 0) {
            stage = STAGE_CUT_BUILD;
            cut_view_build(&entity);
        } else {
            stage = STAGE_PROJECT;
            view_project_members(entity, 0, shown != 0 ? 1 : 0);
        }
        // The redraw needs display attribute 1 nonzero and a bound slot; with slot 0 the stage
        // still advances but nothing is refreshed.
        if (entity_display_attr_get(entity, 1) != 0) {
            stage = STAGE_REDRAW;
            const std::int32_t slot = member_bound_slot(entity);
            if (slot != 0) view_refresh(slot);
        }
        // This step sets no stage, so an error in it is reported under the last one set, for
        // example as projecting when attribute 1 is zero.
        view_links_refresh(entity, VIEW_LINKS_PARAMETERS);
    }
    // From here on an error is worded as "finishing the view", which covers the refit, the notice
    // and the sheet's redisplay.
    stage = STAGE_DONE;
    if (shown != 0 && !hidden) {
        if (fitted) {
            const std::int32_t refit = active ? REFIT_ACTIVE : REFIT_PLAIN;
            const std::int32_t slot = member_bound_slot(entity);
            view_window_refit(&refit, &slot, &entity);
        } else {
            view_slot_flag_query(entity);
        }
    }
    if (shown != 0 && graphics_enabled() != 0) entity_display_notice(entity);
    // Runs for hidden views and quiet runs too, since it stands outside the tests on shown and
    // hidden.
    sheet_redisplay_if_active(owner);
}

}  // namespace

// ---- Owners -------------------------------------------------------------------------------------

std::uint32_t class62_owner_of(std::uint32_t tag) {
    if (tag == 0) return 0;
    const std::uint32_t container = entity_container_id(tag);
    const std::int32_t sheet_class = CLASS_PLACED_MODEL.value;
    entity_tag cursor = 0;
    // A zero cursor both starts the iteration and marks its end. The search is linear over the
    // sheets of the entity's container and over their members, and the first sheet that lists the
    // tag wins.
    for (class_iter_next(&container, &sheet_class, &cursor); cursor != 0;
         class_iter_next(&container, &sheet_class, &cursor)) {
        entity_tag* members = nullptr;
        const std::int32_t count = sheet_members_get({cursor, &members});
        bool holds = false;
        for (std::int32_t k = 0; k < count && !holds; ++k) holds = members[k] == tag;
        // The member list belongs to this caller. The match is kept in a flag rather than returned
        // from the inner loop, so the list is freed on the found path as well.
        mem_free(members);
        if (holds) return cursor;
    }
    return 0;
}
std::uint32_t class62_owner_of_ref(const std::uint32_t* entity) {
    return class62_owner_of(*entity);
}

// ---- Display ------------------------------------------------------------------------------------

void entity_display(entity_tag entity, std::int32_t mode) {
    if (mode == ENTITY_DISPLAY_NOTHING) return;
    if (mode == ENTITY_DISPLAY_ERASE) {
        // Erasing only clears the shown attribute; no slot is released and no sheet is redisplayed
        // here.
        entity_display_attr_set(entity, DISPLAY_ATTR_SHOWN, 0);
        return;
    }
    if (mode != ENTITY_DISPLAY_DRAW)
        report_error(__FILE__, ENTITY_DISPLAY_MODE_LINE, "Display mode %d is not 1, 2 or 4.", mode);
    const entity_tag owner = class62_owner_of(entity);
    // Nothing has been changed yet at this point, so an entity with a nonzero count is left
    // exactly as it was.
    if (entity_attr_count_f(&entity) > 0) return;
    const std::int32_t kind = member_kind_get(entity);
    if (kind == MEMBER_KIND_CUT && member_cut_record(entity) != 0)
        sheet_member_row_drop(owner, entity);
    if (kind == MEMBER_KIND_SECTION) {
        // A section whose cut record lists more than one entity is left alone, with its slots and
        // links untouched.
        const entity_tag record = member_cut_record(entity);
        if (record != 0 && entity_list_count_b(&record) > 1) return;
    }
    if (batch_display_deferred() == 0 && graphics_enabled() != 0) entity_display_notice(entity);
    entity_view_slots_release(&entity);
    view_links_refresh(entity, VIEW_LINKS_PARAMETERS);
    if (kind == MEMBER_KIND_PRIMARY) sheet_kind_check(owner);
    sheet_redisplay_if_active(owner);
}

void display_attrs_changed_update(std::int32_t count, const entity_tag* entities) {
    if (count <= 0) return;
    std::vector<entity_tag> changed_entities;
    changed_entities.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        const entity_tag e = entities[k];
        // The current values must be read before entity_display_attrs_reset below, which removes
        // the differences this loop looks for.
        const std::int32_t a1 = entity_display_attr_get(e, 1);
        const std::int32_t a3 = entity_display_attr_get(e, DISPLAY_ATTR_SHOWN);
        const bool visible = sheet_entity_visible(e) != 0;
        bool changed = false;
        // Attributes 0 and 3 are missing from this list because each counts only under an extra
        // condition, tested separately below.
        for (std::int32_t index : {1, 7, 2, 4, 5, 6})
            if (!changed && entity_display_attr_get(e, index) != display_attr_default_get(index))
                changed = true;
        // A cleared shown flag counts as a change only if the default is shown, display is not
        // suspended and the view is visible.
        if (!changed)
            changed = a3 == 0 && display_attr_default_get(DISPLAY_ATTR_SHOWN) != 0 &&
                      control.suspended == 0 && visible;
        // When attribute 1 is zero both here and in the defaults, attribute 2 alone decides. A
        // view that differs only in attribute 5 is first marked changed and then unmarked here.
        if (changed && a1 == 0 && display_attr_default_get(1) == 0)
            changed = entity_display_attr_get(e, 2) != display_attr_default_get(2);
        // A difference in attribute 0 matters only to a view with a cut record.
        if (!changed && entity_display_attr_get(e, 0) != display_attr_default_get(0))
            changed = member_cut_record(e) != 0;
        // The reset applies to unchanged entities too, so it must come before the continue.
        entity_display_attrs_reset(e);
        if (!changed) continue;
        // A changed entity is redisplayed if it has a cut record, is visible, or the default of
        // attribute 1 is nonzero. Otherwise its parameter ranges are cleared and it joins no run.
        if (member_cut_record(e) != 0 || visible || display_attr_default_get(1) != 0) {
            changed_entities.push_back(e);
            continue;
        }
        (void)range_view_clear_ref(&e, &RANGE_SENSE_PARAMETERS);
        if (!display_mode_words_quiet()) view_slot_flag_query(e);
    }
    // This return is needed: a count of 0 would make entity_update_display take every visible
    // member of the active sheet object instead of none.
    if (changed_entities.empty()) return;
    entity_update_display({0, static_cast<std::int32_t>(changed_entities.size()),
                           changed_entities.data(), ENTITY_UPDATE_CHANGED});
}

std::int32_t entity_update_display(const entity_update_request& request) {
    activity_begin_hook(ACTIVITY_ENTITY_UPDATE);
    const entity_tag owner = request.owner != 0 ? request.owner : active_sheet_object();
    // This only sets the display argument of the run; in quiet or deferred state the payloads are
    // still attached and the run still happens.
    const std::int32_t display =
        display_mode_words_quiet() || batch_display_deferred() != 0 ? 0 : 1;
    std::vector<entity_tag> scheduled;
    if (request.count > 0) {
        // A list given by the caller skips the visibility and shown filters that apply to the
        // sheet's own members, but still has to pass the member flag test below.
        scheduled.assign(request.list, request.list + request.count);
    } else {
        entity_tag* members = nullptr;
        const std::int32_t count = sheet_members_get({owner, &members});
        for (std::int32_t k = 0; k < count; ++k) {
            const entity_tag member = members[k];
            if (member == 0 || sheet_entity_visible(member) == 0) continue;
            // Count 0 and a negative count differ only here: with -1, a visible member whose shown
            // attribute is 0 is left out.
            if (request.count < 0 && entity_display_attr_get(member, DISPLAY_ATTR_SHOWN) == 0)
                continue;
            scheduled.push_back(member);
        }
        mem_free(members);
    }
    for (entity_tag entity : scheduled) {
        // Only a flag of exactly 1 is accepted. The payloads must be attached before
        // update_run_guarded starts, and the run is made even if no entity passed.
        if (sheet_member_flag(owner, entity) != 1) continue;
        entity_node_attach(entity, node_payload_pair(request.mode, 1));
    }
    const std::int32_t result = update_run_guarded(1, display, 1, 1);
    activity_end_hook(ACTIVITY_ENTITY_UPDATE);
    return result;
}

void sheet_entity_update(sheet_entity_request request) {
    const entity_tag entity = request.entity;
    if (node_pass_active() == 0)
        report_error(__FILE__, SHEET_UPDATE_OUTSIDE_RUN_LINE,
                     "View %u is placed outside an update run.", entity);
    const entity_tag owner = class62_owner_of(entity);
    if (owner == 0) return;
    std::int32_t binding = 0;
    view_get_current_binding(&binding);
    // A view is placed only if its sheet is the active object or the view itself is the current
    // binding; other requests end without a message.
    if (active_sheet_object() != owner && binding != static_cast<std::int32_t>(entity)) return;
    std::int32_t shown = display_mode_words_quiet() ? 0 : STATUS_SHOWN;
    if (shown != 0) sheet_status_text(UPDATE_STATUS_PREFIX, entity);
    // Cleared only after the status text, so a deferred batch still reports progress but skips the
    // notices and the refit.
    if (batch_display_deferred() != 0) shown = 0;
    if (sheet_member_flag(owner, entity) != 1) return;
    if (shown != 0 && graphics_enabled() != 0) entity_display_notice(entity);

    std::int32_t status = 0;
    // Every quiet early return stands above this line, so none of them leaves a checkpoint open.
    const std::int32_t mark = checkpoint_create(1, nullptr, &status);
    if (mark == 0)
        report_error_code(__FILE__, CHECKPOINT_CREATE_LINE, status,
                          "No checkpoint for placing view %u.", entity);
    std::int32_t stage = STAGE_PLACE;
    // guard_jump answers false when the placement is cut short by an error, and the stage then
    // holds the step that was reached.
    const bool placed =
        guard_jump([&] { sheet_entity_place(entity, owner, request.mode, shown, stage); });
    if (!placed) {
        // The code and the text are taken before the rollback, so that the record describes the
        // placement's own error.
        const message_code code = last_error_code();
        const std::string text = placement_failure_text(stage, code);
        const message_code rolled = checkpoint_rollback(mark, nullptr);
        if (rolled != 0)
            report_error_code(__FILE__, CHECKPOINT_ROLLBACK_LINE, rolled,
                              "The placement of view %u cannot be rolled back.", entity);
        if (shown != 0 && graphics_enabled() != 0) entity_display_notice(entity);
        // The stage is copied to the heap because the record is given a pointer to it, which must
        // not refer to this frame. It is not freed here.
        auto* stage_record = static_cast<std::int32_t*>(mem_alloc(sizeof(std::int32_t)));
        *stage_record = stage;
        // The shown attribute is read after the rollback. A shown view gets 7 (1 + 2 + 4), any
        // other 5 (1 + 4), so only a shown view offers response 2.
        const std::int32_t flags = entity_display_attr_get(entity, DISPLAY_ATTR_SHOWN) != 0
                                       ? FAILURE_FLAGS_SHOWN
                                       : FAILURE_FLAGS_HIDDEN;
        // Added after the rollback, which therefore cannot undo it. Marking the error handled
        // comes last, and control then goes on normally.
        failure_record_add_for_entity(entity, text.c_str(), flags, 1, stage_record);
        error_mark_handled();
    }
    // Reached after success and after a rollback alike, so each mark created above is released
    // once on both paths.
    const message_code released = checkpoint_release(mark, nullptr);
    if (released != 0)
        report_error_code(__FILE__, CHECKPOINT_RELEASE_LINE, released,
                          "The checkpoint of view %u cannot be released.", entity);
}

void sheet_entity_move(sheet_move_request request) {
    const entity_tag entity = request.entity, other = request.other;
    const std::int32_t kind = member_kind_get(entity);
    // Only the cut kind makes use of the other entity; the remaining kinds ignore it and create
    // fresh display attributes.
    if (kind == MEMBER_KIND_CUT) {
        entity_display_attrs_copy(entity, other);
        if (member_kind_get(other) == MEMBER_KIND_SECTION) {
            // With a section as the other entity, the cut view is built from it. If that section
            // has no bound slot, the binding stays 0 and the hook is still called with it.
            cut_view_build_from(&other, &entity);
            std::int32_t binding = 0;
            const std::int32_t other_slot = member_bound_slot(other);
            if (other_slot != 0) view_get_binding(&other_slot, &binding);
            std::int32_t flag = 0;
            item_flag_query_hook(&binding, &flag);
            (void)call_interrupt_check();
        } else if (sheet_entity_visible(other) == 0) {
            view_links_refresh(entity, VIEW_LINKS_PARAMETERS);
        }
        sheet_redisplay_if_active(class62_owner_of(entity));
        return;
    }
    // A section gets its attributes but no update run.
    if (kind == MEMBER_KIND_SECTION) {
        entity_display_attrs_create(entity);
        return;
    }
    activity_hook_one(ACTIVITY_MOVE);
    activity_begin_hook(ACTIVITY_MOVE);
    entity_display_attrs_create(entity);
    // Owner 0 stands for the active sheet object, so the entity is scheduled only if that object
    // flags it as a member. This run opens its own activity bracket inside the move's.
    entity_update_display({0, 1, &entity, ENTITY_UPDATE_MOVED});
    activity_end_hook(ACTIVITY_MOVE);
    activity_hook_none();
}
void sheet_entity_move_ref(const entity_tag* entity, const entity_tag* other) {
    sheet_entity_move({*entity, *other});
}

// ---- Suspension and status ----------------------------------------------------------------------

std::int32_t display_suspend_setting_load() {
    // Starts from the current value, and the switch is written only when the lookup answers
    // nonzero, so an absent setting leaves it unchanged.
    std::uint8_t value = control.suspended;
    const std::int32_t found = setting_lookup(DISPLAY_SUSPEND_SETTING, SETTING_BYTE, 0, &value);
    if (found != 0) control.suspended = value != 0 ? 1 : 0;
    return found;
}
// The converters load the switch under this name at the access layer's start-up.
void display_setting_load() {
    (void)display_suspend_setting_load();
}
std::int32_t display_suspend_set(std::int32_t value) {
    control.suspended = value != 0 ? 1 : 0;
    // The answer is the argument, not the stored state: 5 stores 1 and returns 5.
    return value;
}
std::uint8_t display_suspended() {
    return control.suspended;
}

void sheet_status_text(const char* prefix, entity_tag entity) {
    std::string text = prefix != nullptr ? prefix : "";
    std::int32_t found = 0;
    std::string name = entity != 0 ? entity_name_text(entity, &found) : std::string();
    // The separator is added only together with a name, so entity 0 or an unnamed entity shows the
    // bare prefix. A null prefix counts as empty text.
    if (found != 0 && !name.empty()) {
        // A 35-character name is cut to 29, so with "Updating view" (13) and the separator the
        // status line is at most 43 characters long.
        if (name.size() > static_cast<std::size_t>(STATUS_NAME_LIMIT))
            name.resize(static_cast<std::size_t>(STATUS_NAME_LIMIT));
        text += STATUS_SEPARATOR;
        text += name;
    }
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t out = 0;
    status_text_output(text.c_str(), &length, &out);
}

// ---- Activity hooks -----------------------------------------------------------------------------
void activity_begin_hook(std::int32_t) {}
// The hooks have empty bodies and keep no count or state, so an error that leaves between a begin
// and its end has nothing to unwind here.
void activity_end_hook(std::int32_t) {}
void activity_hook_pair(std::int32_t, std::int32_t) {}
void activity_hook_one(std::int32_t) {}
void activity_hook_none() {}
void activity_hook_ptr_a(const void*) {}
void activity_hook_ptr_b(const void*) {}
void activity_hook_ptr_c(const void*) {}
void activity_hook_end() {}
