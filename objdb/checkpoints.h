// Checkpoints: a mark of the state of the whole session to which a command can return. A mark is
// a position in the undo journal plus one snapshot from every registered participant (the modules
// whose state does not live in journalled memory: the object store, the kernel's bodies). The
// snapshots are recorded in the journal, so that rolling the journal back to the mark restores
// each participant through its own restore callback. The usual pattern: create a mark, do the
// work, roll back to the mark on failure, release the mark in either case.
//
// Every routine answers a message code of facility 1055000 (0 for success) and reports nothing
// itself. A mark is named by its id, or by -1 and its name.
// Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t CHECKPOINT_PARTICIPANTS = 20;
// Roles: the role-0 participant takes its snapshot first, the role-1 participant last.
constexpr std::int32_t CHECKPOINT_ROLE_FIRST = 0;
constexpr std::int32_t CHECKPOINT_ROLE_LAST = 1;
constexpr std::int32_t CHECKPOINT_ROLE_ORDINARY = 2;

// A participant's callbacks; each may be null (a null one is skipped). The snapshot callback
// stores its snapshot's handle in the cell and answers 0, 1 when it takes nothing, anything else
// for a failure. check answers 0 while the snapshot can still be restored. The four veto
// callbacks (before create, after the snapshots, before and after a rollback) answer nonzero to
// refuse and take the argument word given at registration.
struct checkpoint_callbacks {
    std::int32_t (*init)(std::int32_t zero) = nullptr;
    std::int32_t (*snapshot)(std::int32_t* cell) = nullptr;
    std::int32_t (*check)(std::int32_t snapshot) = nullptr;
    void (*restore)(std::int32_t snapshot) = nullptr;
    void (*free)(std::int32_t snapshot) = nullptr;
    std::int32_t (*before_create)(std::int32_t argument) = nullptr;
    std::int32_t (*after_snapshots)(std::int32_t argument) = nullptr;
    std::int32_t (*before_rollback)(std::int32_t argument) = nullptr;
    std::int32_t (*after_rollback)(std::int32_t argument) = nullptr;
    std::int32_t arguments[4] = {0, 0, 0, 0};  // of the four veto callbacks, in that order
};

// Registers a participant (the first registration starts the module). keep nonzero leaves the
// participant's snapshot records in the journal when a rollback returns to their own mark.
[[nodiscard]] message_code checkpoint_participant_register(const checkpoint_callbacks& callbacks,
                                                           std::int32_t role, std::int32_t keep,
                                                           std::int32_t* index_out);
// The session's own participants, registered once: the object store first, then the kernel.
void checkpoint_participants_start();

// The id of a new mark (tag and optional name), or 0 with *status_out set.
std::int32_t checkpoint_create(std::int32_t tag, const char* name, std::int32_t* status_out);
[[nodiscard]] message_code checkpoint_rollback(std::int32_t id, const char* name);
[[nodiscard]] message_code checkpoint_rollback_to_tag(std::int32_t tag, std::int32_t* id_out);
[[nodiscard]] message_code checkpoint_rollback_before(std::int32_t tag, std::int32_t id,
                                                      std::int32_t* id_out);
[[nodiscard]] message_code checkpoint_release(std::int32_t id, const char* name);
[[nodiscard]] message_code checkpoint_release_through(std::int32_t id, const char* name);
[[nodiscard]] message_code checkpoint_release_all();
[[nodiscard]] message_code checkpoint_set_tag(std::int32_t id, const char* name, std::int32_t tag);
[[nodiscard]] message_code checkpoint_get_tag(std::int32_t id, const char* name,
                                              std::int32_t* tag_out);
// 1 when the mark is found, active and every snapshot of it can still be restored.
std::int32_t checkpoint_exists(std::int32_t id, const char* name);
std::int32_t checkpoint_tag_usable(std::int32_t tag);
std::int32_t checkpoint_count_tag(std::int32_t tag);

// Every argument by address: unnamed marks of tag 0 or 1, a rollback by id, a rollback to the
// nearest tag-0 mark; each also answers its code.
message_code checkpoint_create_tag0_ref(std::int32_t* id_out, std::int32_t* status_out);
message_code checkpoint_create_tag1_ref(std::int32_t* id_out, std::int32_t* status_out);
message_code checkpoint_rollback_ref(const std::int32_t* id, std::int32_t* status_out);
message_code checkpoint_rollback_to_tag0_ref(std::int32_t* status_out);

// Prints the participants and the marks with their snapshots on the standard output.
void checkpoint_dump();
