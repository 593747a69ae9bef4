// Commands between checkpoints: the global command mark, the undo walk, the status display with
// the rollback of a failed command, and the pending output of a command.
#include "objdb/command_marks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "curves/curves.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/checkpoints.h"
#include "objdb/class_ops.h"
#include "objdb/command_output.h"
#include "occurrence/occurrence.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

namespace {

// The message mode with which texts reach the stop routine: 1 shows the text and returns.
constexpr std::int32_t COMMAND_MESSAGE_SHOW = 1;
// Stands in for a code whose text lookup gives null, both in message_show and in the question of
// message_confirm.
constexpr const char* COMMAND_MESSAGE_DEFAULT = "No text is known for this message.";
constexpr const char* COMMAND_NO_UNDO_TEXT = "Nothing is left to undo.";
constexpr const char* COMMAND_ENTITY_TEXT_FIRST = "The command stopped at this entity:";
constexpr const char* COMMAND_ENTITY_TEXT_SECOND = "The command could not use this entity:";
// The status layer's kinds of entity message.
constexpr std::int32_t COMMAND_ENTITY_MESSAGE_STOPPED = 10;
// In this file the kind only selects a text: 10 picks the first entity text, any other value the
// second.
constexpr std::int32_t COMMAND_ENTITY_MESSAGE_REFUSED = 14;
// The session modes in which an undo step tells the host.
constexpr std::int32_t COMMAND_UNDO_MODES[] = {2, 3, 5};

// What a command leaves to be shown when command_output_flush runs. The tag array is owned here
// and freed with mem_free; the node is only borrowed. Zero or null in a field means nothing is
// pending there.
struct command_pending_output {
    std::int32_t tag = 0;          // a single tag, shown in place of the array
    std::int32_t* tags = nullptr;  // mem_alloc'd
    std::int32_t tag_count = 0;
    persistent_object* node = nullptr;
    std::int32_t entity_first = 0;  // kernel tags of the entities to tell about
    std::int32_t entity_second = 0;
};

// The state shared by the functions below. It is constant-initialised, so it can be used before
// any dynamic initialiser has run.
constinit struct {
    // Checkpoint id of the command's mark, 0 while there is none. A rollback keeps the id;
    // checkpoint_close_global zeroes it when it releases the mark.
    std::int32_t global_mark = 0;
    // Id of the undo point where the undo walk stands; -1 means that no walk has begun, so the
    // next step starts one.
    std::int32_t undo_position = -1;
    message_code stored_code = 0;
    // Kept as a variable because stop_with_message takes the mode by address.
    std::int32_t message_mode = COMMAND_MESSAGE_SHOW;
    std::int32_t message_result = 0;
    command_ui_hooks hooks{};
    command_pending_output pending{};
} command_marks;

void command_mark_tell(std::int32_t mark) {
    if (command_marks.hooks.mark != nullptr) command_marks.hooks.mark(mark);
}
void command_rolled_back_tell(std::int32_t mark) {
    if (command_marks.hooks.rolled_back != nullptr) command_marks.hooks.rolled_back(mark);
}

// Drops the pending output without showing it. The array has to be freed before the reset, which
// overwrites the only pointer to it kept here.
void command_pending_clear() {
    if (command_marks.pending.tags != nullptr) mem_free(command_marks.pending.tags);
    command_marks.pending = {};
}

// The status display brought up to date; its failures do not concern the command.
void command_status_refresh_guarded() {
    // A raised error makes the guard answer false; it is then marked handled, so
    // command_status_display can go on to its rollback.
    if (!guard_jump([] {
            if (command_output_mode() != OUTPUT_MODE_SILENT) status_display_update();
        }))
        error_mark_handled();
}

// Both ends of the range belong to it. For such a code command_status_display shows the status but
// does not roll back.
bool command_code_keeps_work(message_code code) {
    return code >= EDIT_KEPT_FIRST && code <= EDIT_KEPT_LAST;
}

// The first or second pending entity: highlighted and named on the status output.
void command_entity_tell(std::int32_t kernel_entity, std::int32_t kind) {
    // A tag of 0 means no entity was noted. A tag that maps to no entity leaves the local at 0,
    // and nothing is highlighted or named either.
    if (kernel_entity == 0) return;
    std::uint32_t entity = 0;
    entity_of_kernel_tag(&kernel_entity, &entity);
    if (entity == 0) return;
    entity_highlight_hook(&entity);
    status_text_with_entity_name(kind == COMMAND_ENTITY_MESSAGE_STOPPED
                                     ? COMMAND_ENTITY_TEXT_FIRST
                                     : COMMAND_ENTITY_TEXT_SECOND,
                                 entity);
}

}  // namespace

// The hooks are copied as a whole, replacing the earlier set. A hook may be null: each call in
// this file tests its pointer first.
void command_ui_hooks_set(const command_ui_hooks& hooks) {
    command_marks.hooks = hooks;
}

// ---- Checkpoint wrappers ------------------------------------------------------------------------
void checkpoint_status_fatal(message_code code) {
    if (code != 0) report_error_code(__FILE__, __LINE__, code, "a command checkpoint failed");
}

// Starts a command: its mark is created with tag 1, which keeps it out of the undo points counted
// under tag 0. Output still pending from before is discarded, so it cannot be shown as this
// command's.
void checkpoint_open_global() {
    std::int32_t status = 0;
    command_marks.global_mark = checkpoint_create(1, nullptr, &status);
    checkpoint_status_fatal(status);
    command_mark_tell(command_marks.global_mark);
    command_pending_clear();
}

// A cell of 0 receives the id of a new checkpoint; any other cell is rolled back to. The rollback
// leaves the cell as it is: a cell that went from 0 to 7 returns to checkpoint 7 on each later
// call.
void checkpoint_toggle(std::int32_t* mark_cell) {
    if (*mark_cell != 0) {
        // The host is told mark 0 before the rollback begins, and the mark rolled back to once it
        // is done.
        command_mark_tell(0);
        checkpoint_status_fatal(checkpoint_rollback(*mark_cell, nullptr));
        command_rolled_back_tell(*mark_cell);
        return;
    }
    std::int32_t status = 0;
    *mark_cell = checkpoint_create(1, nullptr, &status);
    checkpoint_status_fatal(status);
    command_mark_tell(*mark_cell);
}
// Works on a copy of the mark, so the caller's own variable does not change.
void checkpoint_toggle_value(std::int32_t mark) {
    checkpoint_toggle(&mark);
}
void checkpoint_toggle_value_ref(const std::int32_t* mark) {
    checkpoint_toggle_value(*mark);
}

// Creates a checkpoint of the same tag as a command mark, but leaves the global mark alone and
// calls no hook.
void checkpoint_create_tag1_checked(std::int32_t* id_out) {
    std::int32_t status = 0;
    *id_out = checkpoint_create(1, nullptr, &status);
    checkpoint_status_fatal(status);
}
void checkpoint_rollback_checked(const std::int32_t* id) {
    checkpoint_status_fatal(checkpoint_rollback(*id, nullptr));
}
void checkpoint_release_all_checked() {
    checkpoint_status_fatal(checkpoint_release_all());
}

std::int32_t checkpoint_global_get() {
    return command_marks.global_mark;
}

// Rolls back to the command's mark and reports the outcome in the status without raising it. A
// mark of 0, or one the store no longer has, gives CHECKPOINT_ROLLBACK_FAILED. The global mark
// keeps its id.
void checkpoint_global_rollback(std::int32_t* status) {
    const std::int32_t mark = command_marks.global_mark;
    if (mark != 0 && checkpoint_exists(mark, nullptr) != 0) {
        command_mark_tell(0);
        *status = checkpoint_rollback(mark, nullptr);
        if (*status == 0) command_rolled_back_tell(mark);
    } else {
        *status = CHECKPOINT_ROLLBACK_FAILED;
    }
    // Runs on both paths, so the sets are emptied even when the rollback failed.
    sets_clear_all();
}

// Ends a command. If the host offers undo, the mark's tag changes from 1 to 0, which makes it an
// undo point, and the global mark keeps its id. Otherwise the checkpoint is released and the
// global mark becomes 0.
void checkpoint_close_global() {
    const std::int32_t mark = command_marks.global_mark;
    const command_ui_hooks& hooks = command_marks.hooks;
    // A missing hook counts as undo not being offered.
    const bool undo_offered = hooks.undo_offered != nullptr && hooks.undo_offered() != 0;
    if (mark != 0 && checkpoint_exists(mark, nullptr) != 0) {
        if (undo_offered) {
            const message_code code = checkpoint_set_tag(mark, nullptr, 0);
            if (code != 0)
                report_error_code(__FILE__, __LINE__, code, "mark %d cannot become an undo point",
                                  mark);
            // Counted after the tag change, so that the mark just converted is included.
            if (checkpoint_count_tag(0) > 0 && hooks.undo_available != nullptr)
                hooks.undo_available();
        } else {
            // Where nothing can undo, an undo point would only keep the store journalling every
            // later change: the command's mark is given up.
            const message_code code = checkpoint_release(mark, nullptr);
            // Cleared before the error report, so the id is not kept whichever way the report
            // ends.
            command_marks.global_mark = 0;
            if (code != 0) report_error_code(__FILE__, __LINE__, code, "mark %d is lost", mark);
        }
    }
    // A closed command ends any undo walk; the next undo step starts again with
    // checkpoint_rollback_to_tag.
    command_marks.undo_position = -1;
}

std::int32_t undo_steps_count(std::int32_t* count_out) {
    *count_out = checkpoint_count_tag(0);
    return *count_out;
}
std::int32_t undo_position_get() {
    return command_marks.undo_position;
}
void undo_position_reset() {
    command_marks.undo_position = -1;
}

// Goes one step back through the checkpoints of tag 0. If the first step lands on point 7 and
// point 4 lies before it, the second lands on 4. The third finds nothing before 4, rolls back to 4
// again and releases it.
void command_undo_step() {
    message_code result = 0;
    if (command_marks.undo_position == -1) {
        std::int32_t id = 0;
        result = checkpoint_rollback_to_tag(0, &id);
        command_marks.undo_position = id;
        // The point reached also becomes the command's mark, so a later checkpoint_global_rollback
        // returns to it.
        if (result == 0) command_marks.global_mark = id;
    } else {
        std::int32_t id = 0;
        // Searches from the point where the walk stands; the position moves only if the rollback
        // succeeds.
        result = checkpoint_rollback_before(0, command_marks.undo_position, &id);
        if (result == 0) {
            command_marks.undo_position = id;
        } else if (result == CHECKPOINT_ROLLBACK_FAILED) {
            // No point before it: back to the oldest point once more, where the walk ends; the
            // point is given up, as nothing lies behind it.
            result = checkpoint_rollback(command_marks.undo_position, nullptr);
            // The release decides the step's result too: if it fails, the user sees the text that
            // nothing is left to undo.
            if (result == 0) result = checkpoint_release(command_marks.undo_position, nullptr);
        }
        // The undone hook belongs to the continued walk: the first step does not call it, and the
        // session mode must be 2, 3 or 5.
        const std::int32_t mode = get_session_mode();
        if (result == 0 && command_marks.hooks.undone != nullptr &&
            std::find(std::begin(COMMAND_UNDO_MODES), std::end(COMMAND_UNDO_MODES), mode) !=
                std::end(COMMAND_UNDO_MODES))
            command_marks.hooks.undone(command_marks.undo_position);
    }
    // Asked after the rollback and any release, so the host hears at once that the last undo point
    // is gone.
    if (checkpoint_count_tag(0) == 0 && command_marks.hooks.undo_unavailable != nullptr)
        command_marks.hooks.undo_unavailable();
    if (result != 0) {
        const std::int32_t length = static_cast<std::int32_t>(std::strlen(COMMAND_NO_UNDO_TEXT));
        stop_with_message(&command_marks.message_mode, &length, COMMAND_NO_UNDO_TEXT,
                          &command_marks.message_result);
    } else {
        command_display_refresh();
    }
}

// ---- Status display -----------------------------------------------------------------------------
std::int32_t command_output_mode() {
    // Mode 1 is tested first and wins over a secondary mode of 2, so output is not silent while
    // both hold.
    if (is_mode_1() != 0) return 1;
    if (secondary_mode_get() == 2) return OUTPUT_MODE_SILENT;
    return 0;
}

void message_show(const void*, message_code code) {
    // Zero and negative codes show nothing, so the -1 that message_confirm can store is harmless
    // here.
    if (code <= 0) return;
    const char* text = message_text_for_code(code);
    if (text == nullptr) {
        report_warning(__FILE__, __LINE__, "message %d has no text", code);
        text = COMMAND_MESSAGE_DEFAULT;
    }
    // In silent mode the text goes to the status output at its full length and the stop routine is
    // not entered.
    if (command_output_mode() == OUTPUT_MODE_SILENT) {
        const std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
        std::int32_t shown = 0;
        status_text_output(text, &length, &shown);
        return;
    }
    // The stop routine takes a counted text of the buffer's room; a longer text is cut to it.
    char buffer[MESSAGE_BUFFER_SIZE];
    // One byte is kept for the terminator: a buffer of 10 would take 9 characters, and a text of
    // 12 would lose its last 3.
    const std::size_t length = std::min(std::strlen(text), sizeof buffer - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    const std::int32_t counted = static_cast<std::int32_t>(length);
    stop_with_message(&command_marks.message_mode, &counted, buffer, &command_marks.message_result);
}

void message_text_stop(const counted_string* text) {
    const std::int32_t mode = COMMAND_MESSAGE_SHOW;
    // A negative length is passed on as 0.
    const std::int32_t length = std::max<std::int32_t>(0, text->length);
    stop_with_message(&mode, &length, text->text, &command_marks.message_result);
}

void message_code_store(message_code code) {
    command_marks.stored_code = code;
}
message_code message_code_stored() {
    return command_marks.stored_code;
}
void message_code_show() {
    message_show(nullptr, command_marks.stored_code);
}

// Takes a message code and overwrites it with the answer: -1 if the question hook returns 1, 2 or
// 6, otherwise 0. In session modes 1 and 2, or without the hook, nothing is asked and the result
// is 0.
void message_confirm(std::int32_t* code) {
    const std::int32_t mode = get_session_mode();
    std::int32_t answer = 0;
    if (mode != 1 && mode != 2 && command_marks.hooks.question != nullptr) {
        const char* text = message_text_for_code(*code);
        answer = command_marks.hooks.question(text != nullptr ? text : COMMAND_MESSAGE_DEFAULT);
    }
    *code = answer == 1 || answer == 2 || answer == 6 ? -1 : 0;
}

void command_display_refresh() {
    if (command_output_mode() == OUTPUT_MODE_SILENT) return;
    const std::uint32_t second = current_second();
    // Remembers whether this call acquired the container, so that the release below matches an
    // acquisition made here and not one held elsewhere.
    const bool acquired_here = second != 0 && container_acquire(second) == 0;
    if (command_marks.hooks.display_refresh != nullptr) command_marks.hooks.display_refresh();
    if (acquired_here) container_release(second);
}

void command_noop() {}

// Ends a command by its code; 0 does nothing. Pending output and the message come first, then the
// rollback if the code calls for one.
void command_status_display(message_code code) {
    if (code == 0) return;
    // Flushed before the rollback, while the pending tags and node still refer to the model as the
    // command left it.
    command_output_flush(0, 1);
    message_show(nullptr, code);
    // The run's record of how the command ended, on the message stream.
    char text[CODE_TEXT_SIZE];
    (void)error_code_text(code, text);
    msg_printf("Command status %d: %s\n", code, text);
    command_status_refresh_guarded();
    // A failure returns the session to the command's mark; with no command open there is
    // nothing to undo, and the status is only shown.
    if (!command_code_keeps_work(code) && command_marks.global_mark != 0) {
        std::int32_t status = 0;
        // Besides restoring the store, this clears the sets and tells the host through the mark
        // hooks.
        checkpoint_global_rollback(&status);
        if (status != 0)
            report_error_code(__FILE__, __LINE__, status, "the command could not be undone");
    }
    // The rollback may have changed what the status display shows, so it is updated a second time.
    command_status_refresh_guarded();
}

void command_report_status(const std::int32_t* status) {
    command_status_display(*status);
}

void status_fatal_if_set(const std::int32_t* status) {
    if (*status != 0) report_error_code(__FILE__, __LINE__, *status, "the command failed");
}

// ---- Pending output -----------------------------------------------------------------------------
std::int32_t entity_tags_process_live(const std::int32_t* tags, const std::int32_t* count,
                                      const void* argument) {
    // Silent mode returns its own mode value in place of 0, which tells a caller that nothing was
    // shown.
    if (command_output_mode() == OUTPUT_MODE_SILENT) return OUTPUT_MODE_SILENT;
    // Between two containers the tags are shown one at a time in the third; without a third
    // container there is nothing to show them in.
    if (second_differs() != 0 && current_third() == 0) return 0;
    for (std::int32_t i = 0; i < *count; ++i) {
        std::int32_t live = 0;
        // A tag is skipped if the kernel query fails or reports it dead, for instance when the
        // entity was deleted after the tag was noted; the remaining tags are still shown.
        if (kernel_entity_is_valid(tags[i], &live) != 0 || live == 0) continue;
        output_item_hook(&tags[i], argument, nullptr, nullptr, nullptr);
    }
    return 0;
}

// Runs operation 15 on each node, starting from its definition's own class. Null entries are
// passed over, and the operation's result is dropped.
void pending_nodes_process(persistent_object* const* nodes, std::int32_t count, std::uint8_t flag) {
    if (command_output_mode() == OUTPUT_MODE_SILENT) return;
    for (std::int32_t i = 0; i < count; ++i)
        if (nodes[i] != nullptr) (void)class_op_call_15_own_class(nodes[i], flag);
}

// Shows the pending output and empties it, so a second flush finds nothing. A single tag takes
// precedence over the array; the node and the two entities follow. The first parameter is not
// used.
void command_output_flush(std::int32_t, std::int32_t flag) {
    command_pending_output& pending = command_marks.pending;
    if (pending.tag != 0) {
        const std::int32_t one = 1;
        (void)entity_tags_process_live(&pending.tag, &one, nullptr);
    } else if (pending.tags != nullptr) {
        (void)entity_tags_process_live(pending.tags, &pending.tag_count, nullptr);
    }
    // The array is freed even when the single tag was shown in its place or silent mode showed
    // nothing.
    if (pending.tags != nullptr) mem_free(pending.tags);
    pending.tag = 0;
    pending.tags = nullptr;
    pending.tag_count = 0;
    if (pending.node != nullptr) {
        persistent_object* const node = pending.node;
        // Cleared before the dispatch, so an operation body that flushes again does not meet the
        // same node.
        pending.node = nullptr;
        // The flag is reduced to 0 or 1 before narrowing; a plain cast to eight bits would turn
        // 256 into 0.
        pending_nodes_process(&node, 1, static_cast<std::uint8_t>(flag != 0));
    }
    const std::int32_t first = pending.entity_first, second = pending.entity_second;
    // Both fields are emptied before the entities are told, for the same reason as the node above.
    pending.entity_first = pending.entity_second = 0;
    command_entity_tell(first, COMMAND_ENTITY_MESSAGE_STOPPED);
    command_entity_tell(second, COMMAND_ENTITY_MESSAGE_REFUSED);
}

void command_output_pending_tag_set(std::int32_t tag) {
    command_marks.pending.tag = tag;
}
// Takes over the array, which must come from mem_alloc. The one pending before is freed first, so
// the caller must pass a different array.
void command_output_pending_tags_set(std::int32_t* tags, std::int32_t count) {
    if (command_marks.pending.tags != nullptr) mem_free(command_marks.pending.tags);
    command_marks.pending.tags = tags;
    command_marks.pending.tag_count = count;
}
// The array stays owned by the pending output: the pointer is good until the next flush, clear or
// replacement. It is null when no array is pending.
const std::int32_t* command_output_pending_tags_get(std::int32_t* count) {
    *count = command_marks.pending.tag_count;
    return command_marks.pending.tags;
}
// The node is not copied or owned, so it must stay valid until the flush.
void command_output_pending_node_set(persistent_object* node) {
    command_marks.pending.node = node;
}
// Takes kernel tags, with 0 for an entity that is not to be told. Both are replaced together.
void command_output_pending_entities_set(std::int32_t first, std::int32_t second) {
    command_marks.pending.entity_first = first;
    command_marks.pending.entity_second = second;
}
