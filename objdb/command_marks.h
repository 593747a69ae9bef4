// Commands between checkpoints: the session's global command mark, the undo position that steps
// back through the user's undo points (marks of tag 0), the display of a command's final status
// with the rollback of a failed command, and the flush of what a command left to be shown.
//
// A command opens the global mark (tag 1), works, and either closes it, which makes it an undo
// point, or ends with a failure status that returns the session to the mark. Statuses from
// EDIT_KEPT_FIRST to EDIT_KEPT_LAST (model/nodes/nodes.h) are notices that keep the work.
#pragma once

#include <cstdint>

#include "runtime/report.h"

struct counted_string;
struct persistent_object;

// ---- The user interface around commands ---------------------------------------------------------
// Replaceable routines of an interactive host; a null one does nothing (and answers 0). The batch
// program installs none: no mark is shown, undo is never offered and every question answers 0.
struct command_ui_hooks {
    void (*mark)(std::int32_t mark) = nullptr;         // the command mark shown (0: none)
    void (*rolled_back)(std::int32_t mark) = nullptr;  // the session returned to the mark
    std::int32_t (*undo_offered)() = nullptr;          // nonzero when the host offers undo
    void (*undo_available)() = nullptr;
    void (*undo_unavailable)() = nullptr;
    void (*undone)(std::int32_t mark) = nullptr;  // after an undo step in the interactive modes
    void (*display_refresh)() = nullptr;          // the views redrawn after an undo step
    // The user's answer to the question of the text: 1, 2 or 6 cancel.
    std::int32_t (*question)(const char* text) = nullptr;
};
void command_ui_hooks_set(const command_ui_hooks& hooks);

// ---- Checkpoint wrappers: a failing checkpoint call is an error with its code -----------------
void checkpoint_status_fatal(message_code code);
// The global mark (tag 1, no name) for a new command; the pending output is cleared.
void checkpoint_open_global();
// A cell without a mark gets a new mark of tag 1; a cell with a mark returns the session to it
// (the mark stays). The value forms work on a copy, so the caller's word does not change.
void checkpoint_toggle(std::int32_t* mark_cell);
void checkpoint_toggle_value(std::int32_t mark);
void checkpoint_toggle_value_ref(const std::int32_t* mark);
void checkpoint_create_tag1_checked(std::int32_t* id_out);
void checkpoint_rollback_checked(const std::int32_t* id);
void checkpoint_release_all_checked();
std::int32_t checkpoint_global_get();
// Returns the session to the global mark: *status the rollback's code, or
// CHECKPOINT_ROLLBACK_FAILED without a usable mark. The working sets are cleared in either case.
void checkpoint_global_rollback(std::int32_t* status);
// Makes the global mark an undo point and starts the undo walk from the newest point again.
void checkpoint_close_global();
// The number of active undo points (also in *count_out).
std::int32_t undo_steps_count(std::int32_t* count_out);
std::int32_t undo_position_get();
void undo_position_reset();
// One step back: to the newest undo point, then to the one before the point last reached.
void command_undo_step();

// ---- Status display ---------------------------------------------------------------------------
// Shows the code's text; a failure code (outside EDIT_KEPT_FIRST..EDIT_KEPT_LAST) then returns the
// session to the global mark.
void command_status_display(message_code code);
void command_report_status(const std::int32_t* status);
void status_fatal_if_set(const std::int32_t* status);
// The room of a message handed to the stop routine: longer texts are cut to it.
constexpr std::int32_t MESSAGE_BUFFER_SIZE = 304;
void message_show(const void* unused_callback, message_code code);
void message_text_stop(const counted_string* text);
void message_code_store(message_code code);
message_code message_code_stored();
void message_code_show();
// Asks the user about the code's text; *code becomes -1 when the answer cancels, else 0.
void message_confirm(std::int32_t* code);
void command_display_refresh();
void command_noop();
// 1 in run mode 1, 2 when nothing is shown interactively (secondary mode 2), else 0.
constexpr std::int32_t OUTPUT_MODE_SILENT = 2;
std::int32_t command_output_mode();

// ---- A command's pending output -----------------------------------------------------------------
// Hands every live kernel tag to the output hook; OUTPUT_MODE_SILENT at once in that mode, else 0.
std::int32_t entity_tags_process_live(const std::int32_t* tags, const std::int32_t* count,
                                      const void* argument);
// Class operation 15 on every node with the flag, unless nothing is shown.
void pending_nodes_process(persistent_object* const* nodes, std::int32_t count, std::uint8_t flag);
// What a command leaves to be shown: one tag, or an array of tags (mem_alloc'd; the flush frees
// it), a node, and two kernel tags of entities about which a message is shown.
void command_output_pending_tag_set(std::int32_t tag);
void command_output_pending_tags_set(std::int32_t* tags, std::int32_t count);
// The array of tags left to be shown (null when none) and its count; the array stays the session's.
const std::int32_t* command_output_pending_tags_get(std::int32_t* count);
void command_output_pending_node_set(persistent_object* node);
void command_output_pending_entities_set(std::int32_t first, std::int32_t second);
