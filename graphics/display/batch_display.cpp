// The batch display of a sheet (batch_display.h).
#include "graphics/display/batch_display.h"

#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/later_services.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "graphics/display/display_startup.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

namespace {

// Update states by mode: a first display, a later one, any other.
constexpr std::int32_t STATE_FIRST = 1, STATE_LATER = 2, STATE_OTHER = 3;
// Modes up to this one show nothing while graphics output is off.
constexpr std::int32_t MODE_QUIET_WHILE_OFF = 3;
constexpr std::int32_t SECONDARY_MODE_QUIET = 2, SESSION_MODE_QUIET = 1;
// The record state of a sub-item that is displayed already.
constexpr std::int32_t RECORD_STATE_SHOWN = 1;
constexpr std::int32_t UPDATE_REDISPLAY_ALL = 0, UPDATE_VISIBLE_SHOWN = -1, UPDATE_DRAW = 4;
constexpr std::int32_t NODE_VALUE = 0;
constexpr std::int32_t UPDATE_RUN_MODE = 1, UPDATE_RUN_DISPLAY = 1;

// What a batch display took: the members of the sheet.
struct BatchTaken {
    std::uint32_t* members = nullptr;
    std::int32_t count = 0;
    void free() {
        if (members != nullptr) mem_free(members);
        members = nullptr;
        count = 0;
    }
};

// Gates the status text, the questions and the closing notice alike. A graphics display mode above
// 0 silences mode 2 only; mode 3 still passes that last test.
bool status_shown(std::int32_t mode) {
    if (is_mode_1() != 0 && secondary_mode_get() == SECONDARY_MODE_QUIET) return false;
    if (get_session_mode() == SESSION_MODE_QUIET) return false;
    return !(graphics_display_mode_get() > 0 && mode == BATCH_MODE_LATER);
}
// Rows count from 1. With record states 0, 1 and 2 on three sub-items, the first and third get a
// node and the second is left alone.
void sub_items_attach(entity_tag member) {
    const std::int32_t count = entity_list_count_b(&member);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag item = 0;
        entity_list_ref_at_get_b(&member, &row, &item);
        if (item != 0 && get_param_field(PARAM_RECORD_STATE, item) != RECORD_STATE_SHOWN)
            entity_node_attach_plain(item, NODE_VALUE);
    }
}

void batch_body(const batch_sheet_request& request, BatchTaken& taken) {
    const std::int32_t mode = request.mode;
    if (mode < BATCH_MODE_FIRST || mode > BATCH_MODE_LAST)
        report_error(__FILE__, BATCH_MODE_REPORT_LINE, "Batch display mode %d is not 1 to 5.",
                     mode);
    std::int32_t state = mode == BATCH_MODE_FIRST   ? STATE_FIRST
                         : mode == BATCH_MODE_LATER ? STATE_LATER
                                                    : STATE_OTHER;
    const bool deferred = graphics_display_mode_get() > 0 && mode == BATCH_MODE_LATER;
    // Marks the batch active, so a display requested from within the update callback returns at
    // once. Both flags are cleared by batch_sheet_display on success and on error.
    batch_display_flags_set(1, deferred ? 1 : 0);
    const bool shown = status_shown(mode);
    const bool suspended = graphics_live() == 0;
    bool content = sheet_has_content(request.sheet) != 0;
    // With output off, modes 1 to 3 lose their content and end in the plain update run below;
    // modes 4 and 5 can still display the sheet.
    if (mode <= MODE_QUIET_WHILE_OFF && suspended) content = false;
    if (shown) sheet_status_text(BATCH_STATUS_PREFIX, request.sheet);
    sheet_frame_update(request.sheet);

    taken.count = sheet_members_get({request.sheet, &taken.members});
    const display_query_fn ask = display_query_callback_get();
    std::int32_t sheet_slot = 0;
    active_view_slot_get(&sheet_slot);
    if ((!suspended || mode > MODE_QUIET_WHILE_OFF) && graphics_display_mode_get() <= 0 && shown &&
        ask != nullptr) {
        for (std::int32_t k = 0; k < taken.count; ++k) {
            entity_tag member = taken.members[k];
            double window[4], origin[3];
            if (member == 0 || frame_corners_overlap(&request.sheet, &member, window, origin) != 0)
                continue;
            if (ask(BATCH_QUERY_QUESTION, BATCH_QUESTION, 1) != display_query_answer_get())
                continue;
            sheet_member_centre(&request.sheet, &member);
            // One centred member turns modes 3 to 5 into a first display: mode 4 then calls the
            // callback with state 1 instead of 3, and the flag becomes 1. The questions must
            // therefore precede the callback. Mode 2 keeps its state.
            if (state == STATE_OTHER) state = STATE_FIRST;
        }
    }

    entity_tag list = 0;
    display_settings_list_find(&list);
    {
        const std::uint32_t session = current_container();
        // Released only if acquired here, and by the id read beforehand, so a callback that
        // switches the current container does not change which one is released.
        const bool held = container_acquire(session) == 0;
        *request.result = display_update_callback_call(state, static_cast<std::int32_t>(list));
        if (held) container_release(session);
    }
    if (shown) display_empty_hook();
    // Zero leaves the display to this code; after any other answer no nodes are attached and no
    // update is run here.
    if (*request.result == 0) {
        for (std::int32_t k = 0; k < taken.count; ++k)
            if (taken.members[k] != 0) sub_items_attach(taken.members[k]);
        if (content) {
            entity_update_display(
                {request.sheet,
                 mode == BATCH_MODE_LAST ? UPDATE_REDISPLAY_ALL : UPDATE_VISIBLE_SHOWN, nullptr,
                 UPDATE_DRAW});
        } else {
            update_run_ref(&UPDATE_RUN_MODE, &UPDATE_RUN_DISPLAY);
        }
    }
    // Puts back the view slot that was read before the questions and the update.
    view_set_current(&sheet_slot);
    *request.flag = state == STATE_FIRST ? 1 : 0;
    // Content is queried afresh because the local flag may have been forced to false while output
    // was off. The reply to the notice is ignored.
    if (ask != nullptr && shown && sheet_has_content(request.sheet) != 0)
        ask(BATCH_QUERY_NOTICE, BATCH_NOTICE, 1);
}

}  // namespace

void batch_sheet_display(const batch_sheet_request& request) {
    // The caller's result and flag stay unwritten on this return.
    if (batch_display_active() != 0) return;
    BatchTaken taken;
    // The taken members live outside the guarded body, so their array can still be freed after an
    // error jump. The cleanup precedes error_reraise, which passes control outwards.
    const bool finished = guard_jump([&] { batch_body(request, taken); });
    batch_display_flags_set(0, 0);
    taken.free();
    if (!finished) error_reraise();
}
void batch_sheet_display_ref(const entity_tag* sheet, const std::int32_t* mode,
                             std::int32_t* result, std::int32_t* flag) {
    batch_sheet_display({*sheet, *mode, result, flag});
}
