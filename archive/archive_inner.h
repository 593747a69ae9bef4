// Helpers shared by the sources of the model files: names as the file layer takes them, the
// report of a failure of the file layer, and a name in the form messages show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/counted.h"
#include "services/objstore/objstore.h"

namespace archive_inner {

// A name as the file layer's long-name forms take it: 0, or the file layer's -172 for a name over
// the system's limit (null counts as empty).
std::int32_t checked_name(const char* name, std::string* text);
// The full name of a name (the path normaliser's long form, case kept): 0 or its status.
std::int32_t full_name_of(std::string_view name, std::string* full);
// The identity stamp of a named file (file_stamp_by_name for a name of any length).
void stamp_by_name(std::string_view name, std::int32_t* stamp, std::int32_t* status);
// Reports 640000 minus the status, with what failed and on what, and unwinds.
[[noreturn]] void status_report(const char* file, std::int32_t line, std::int32_t status,
                                const char* what, const char* on);
// The name as messages show it (translated by the host when it takes part).
std::string shown_name(const char* name);

// Every entity of a type in a container record (a tag), in ring order.
std::vector<std::uint32_t> entities_of_type(std::uint32_t container_tag, std::int32_t type);
// The handle of the object that the entity keeps in a section of its own (a definition, a text
// buffer); 0 when its type keeps none or it has none.
std::uint32_t section_object_of(std::uint32_t entity);

// The kernel entities (class 70) of a container record just restored take the tags of the
// kernel data read with it (kernel_entities.cpp): each is found by the tag it kept when it was
// saved; one not found keeps none (0).
void kernel_entities_reconnect(std::uint32_t container_tag, std::int32_t kernel_data);

// ---- The frame of a restore (restore.cpp) ----------------------------------------------------
// What a restore keeps to undo itself: the current containers, a checkpoint mark and the store's
// confirmation hook, which answers yes for the duration.
struct restore_checkpoint {
    std::uint32_t current = 0;
    std::uint32_t second = 0;
    std::int32_t mark = 0;
    store_confirm_fn confirm = nullptr;
};
// Takes the containers, makes the mark and lets the store confirm; keep releases the mark and
// brings the containers and the hook back; undo takes everything since the mark back.
void restore_checkpoint_begin(restore_checkpoint& saved);
void restore_checkpoint_keep(restore_checkpoint& saved);
void restore_checkpoint_undo(restore_checkpoint& saved);
void restore_containers_back(const restore_checkpoint& saved);
// The update run before a restore (unless one is under way or a working set collects).
void archive_pre_update();
// Working set 1 started when none collects: whether it was started here.
bool working_set_start_if_idle();
// The update run after a restore: false when it failed.
bool archive_post_update();
// A line with the time the timer measured.
void timing_line(std::int32_t timer, const char* what, const char* name);
// Sets whether a guarded restore runs; answers the previous setting.
std::uint8_t restore_in_progress_set(std::uint8_t on);

// An integer setting of the object store, 0 when it is not registered (results.cpp).
std::int32_t setting_word(const char* name);

}  // namespace archive_inner
