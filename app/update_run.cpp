// Update runs: the step that closes every operation that changed entities. Inside one error guard
// it processes the entity nodes, lets the entity database process its marked entities, refreshes
// instances and views, delivers the failure records and finishes the update of the graphics state.
#include "app/app.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "access/access.h"
#include "curves/curves.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "runtime/hooks.h"
#include "runtime/journal.h"
#include "services/shared/model_services.h"

namespace {

// State that outlives a run. The instance set is gone after a run, finished or failed, while
// extra_finish keeps its value until it is set again.
struct UpdateState {
    persistent_object* instance_set = nullptr;  // instances to refresh; null when empty
    std::int32_t extra_finish = 0;
};
UpdateState update;

// What the entity database's processing is asked to do in a displayed and an undisplayed run.
constexpr std::int32_t PROCESS_DISPLAYED = 69;
constexpr std::int32_t PROCESS_UNDISPLAYED = 70;
constexpr std::int32_t PROCESS_SUBMODE = -69;
constexpr char RUN_LABEL[] = "update run";

std::int32_t no_interrupt_check() {
    return 0;
}

}  // namespace

// Mode 1 adds only the debug hooks. finish picks the full or the quick graphics finish and counts
// only when display is 1. The outcome is 0 or the error raised again.
std::int32_t update_run_guarded(std::int32_t mode, std::int32_t display, std::int32_t finish,
                                std::int32_t sets) {
    // A call made during a node pass returns 0 like a completed run but does nothing, so ids
    // waiting for a refresh stay in the set.
    if (node_pass_active()) return 0;
    // Declared outside the lambda so that the failure path can see whether the interrupt check
    // must be put back.
    interrupt_check_fn kept = nullptr;
    bool replaced = false;
    const bool finished = guard_jump([&] {
        update_run_start_hook();
        if (!graphics_enabled()) display = 0;
        // Read before the nodes are processed, so the display callback goes by what the table held
        // at the start.
        std::uint8_t empty = 1;
        node_table_empty(&empty);
        if (!empty && mode == 1) debug_value_hook(RUN_LABEL, nullptr);
        if (display == 1 && !is_mode_1()) update_queue_flush();
        if (display == 0) {
            kept = set_interrupt_check(no_interrupt_check);
            replaced = true;
        }
        if (sets) set_begin_1();
        if (current_second() != 0) second_model_update(0, 0, display == 0 ? 2 : 0);
        process_pending_nodes();
        if (display == 1) {
            call_interrupt_check();
            if (finish)
                update_finish_full();
            else
                update_finish_quick();
            if (update.extra_finish == 1) update_finish_extra();
            view_table_update_step();
        } else {
            update_finish_quick();
            set_interrupt_check(kept);
            // Cleared once the check is back, so a later failure does not restore it a second
            // time.
            replaced = false;
        }
        pending_entities_process(display == 1 ? PROCESS_DISPLAYED : PROCESS_UNDISPLAYED,
                                 PROCESS_SUBMODE);
        if (display == 1) {
            update_queue_flush();
            // Comes after the pending entities, so ids added during their processing are refreshed
            // too.
            instance_refresh_run();
            call_interrupt_check();
            if (!empty) display_active_callback_call();
        } else {
            instance_refresh_drop();
        }
        failure_records_deliver();
        update_run_end_hook();
        operation_end_hook();
        if (mode == 1) debug_point_hook();
    });
    // A failure skipped the rest of the lambda, so the closing hooks run here and the collected
    // sets are discarded before the error goes on to the caller.
    if (finished) return 0;
    update_run_end_hook();
    operation_end_hook();
    sets_clear_all();
    if (replaced) set_interrupt_check(kept);
    instance_refresh_drop();
    error_reraise();
}

void update_run_ref(const std::int32_t* mode, const std::int32_t* display) {
    update_run_guarded(*mode, *display, 1, 1);
}
void update_run_ref_quiet(const std::int32_t* mode, const std::int32_t* display) {
    update_run_guarded(*mode, *display, 0, 1);
}

void instance_refresh_add(std::uint32_t id) {
    if (update.instance_set == nullptr) {
        // The journal gets the pointer while it is still null, before the new set is stored in it.
        journal_save_block(&update.instance_set, sizeof update.instance_set);
        update.instance_set = idset_create(nullptr);
    }
    idset_insert(update.instance_set, id);
}
void instance_refresh_add_ref(const std::uint32_t* id) {
    instance_refresh_add(*id);
}
void instance_refresh_remove(std::uint32_t id) {
    if (update.instance_set != nullptr) idset_remove(update.instance_set, id);
}

void instance_refresh_run() {
    if (update.instance_set == nullptr) return;
    idset_for_each(
        update.instance_set,
        [](std::uint32_t id, void*) {
            instance_refresh_walk(id, 0);
            return 0;
        },
        nullptr);
    instance_refresh_drop();
}

// The pointer is cleared even when the object is no longer valid, so the next add starts a new
// set.
void instance_refresh_drop() {
    if (update.instance_set == nullptr) return;
    if (object_is_valid(update.instance_set)) object_delete(update.instance_set);
    update.instance_set = nullptr;
}

// Only the value 1 has an effect, and only in a displayed run.
void update_extra_finish_set(std::int32_t value) {
    update.extra_finish = value;
}
