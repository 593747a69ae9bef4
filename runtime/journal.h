// The undo journal: between numbered marks it records what has to be done to take changes back
// (undo callbacks with their data, veto checks, actions that fall due once a change can no longer
// be undone, copies of memory blocks taken before they change), and a rollback to a mark runs
// that work from the newest operation back to the mark. Up to three journals exist; a stack of
// 32 journal numbers says which one is current. The handle pages of the entity database record
// every change through it (entitydb/handles.h).
//
// The journal never reports through the reporters itself: each refusal calls the replaceable
// message hook with a text (nothing happens without one), and every run of callbacks is
// protected through the replaceable guard hook (see journal_guard_hook_fn). Recording, marks and
// the hooks are in journal.cpp; rollbacks and the pending lists in journal_rollback.cpp.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t JOURNAL_NONE = -1;  // no current journal (and other refusals)

constexpr std::int32_t JOURNAL_SLOTS = 3;
constexpr std::int32_t JOURNAL_STACK_SIZE = 32;
constexpr std::int32_t JOURNAL_DEFAULT_MAX_MARKS = 10;
constexpr std::int32_t JOURNAL_BLOCK_BUCKETS = 1024;

// ---- Kinds of operation --------------------------------------------------------------------
// What each kind does during a rollback and when it is given up by aging (the mark leaves by
// the limit, a lone mark is released, the journal is freed, the pending lists are settled).
constexpr std::int32_t JOURNAL_OP_UNDO = 0;           // rollback: callback, release; aging: release
constexpr std::int32_t JOURNAL_OP_TRANSACTIONAL = 1;  // waits in pending_ops until committed;
                                                      // callback runs in the transaction step
constexpr std::int32_t JOURNAL_OP_DEFERRED = 2;       // in deferred_ops; undone by abort_pending
constexpr std::int32_t JOURNAL_OP_DUE_ACTION = 3;     // rollback: release; aging: callback, release
constexpr std::int32_t JOURNAL_OP_VETO = 4;           // callback is a veto check
constexpr std::int32_t JOURNAL_OP_UNDO_KEPT = 5;      // undo; stays in a kept target mark
constexpr std::int32_t JOURNAL_OP_VETO_KEPT = 6;      // veto check; stays in a kept target mark

// An operation's callback takes the caller's data; its result matters for checks (non-null
// refuses) and transactional undos (non-null stops the rollback). The release function gives
// the data up; it may be null.
using journal_callback_fn = void* (*)(void* data);
using journal_release_fn = void (*)(void* data);

// ---- Records (in-memory, never stored: pointers keep their full width) ----------------------
struct journal_op {                // from pool 1 of the pooled heap
    journal_op* older;             // next older operation of the list, null at the end
    journal_op* newer;             // next newer operation, null at the head
    journal_callback_fn callback;  // role by kind (table above)
    journal_release_fn release;    // may be null
    void* data;                    // the caller's
    std::int32_t kind;             // JOURNAL_OP_*
    void* context;                 // null for every operation the recording routines make
};

struct journal_mark {     // from pool 1
    std::int32_t id;      // the mark number; -1 once a rollback undid it (node kept for reuse)
    char* label;          // the mark's own copy of its label, or null
    journal_op* ops;      // newest first
    journal_mark* older;  // next older mark of the ring (the oldest leads to the newest)
    journal_mark* newer;  // next newer mark of the ring (the newest leads to the oldest)
};

// A copy of a memory block taken before the block changed; the image follows the header.
struct saved_block {          // from pool 1
    void* address;            // the block
    saved_block* older_save;  // the save of the same block under an older mark, or null
    saved_block* next;        // next record of the bucket chain
    std::uint32_t length;     // bytes
    std::int32_t mark_id;     // the mark under which the copy was taken
};
inline unsigned char* saved_block_image(saved_block* save) {
    return reinterpret_cast<unsigned char*>(save + 1);
}

// What a journal run of callbacks hands to the guard hook. A hook that catches an error inside
// a callback returns control with journal_jump_back(buffer, value): value 1 counts as an error
// in the running callback, after which the run goes on; any other nonzero value ends the run.
struct journal_jump_buffer {
    guard_jump_buffer target;  // what the jump unwinds to
    std::int32_t value;        // set by journal_jump_back
};
// Called with the buffer before the journal runs callbacks, and with null when they are done or
// the run ends. A jump back uses the hook's guard up: the journal calls the hook with the buffer
// again before the next callback, and with null only while it is armed.
using journal_guard_hook_fn = void (*)(journal_jump_buffer* buffer);
using journal_message_hook_fn = void (*)(const char* text);
// The transactional undo step, which the transaction hook is asked to run; answers 1 for success.
using journal_step_fn = std::int32_t (*)();
// Runs the step (in a transaction of the caller's); the low byte of the answer is nonzero for
// success.
using journal_transaction_hook_fn = std::int32_t (*)(journal_step_fn step);

[[noreturn]] void journal_jump_back(journal_jump_buffer* buffer, std::int32_t value);

struct undo_journal {
    journal_mark* newest_mark;    // null when there is none; the marks form a ring
    std::int32_t max_marks;       // 10 for a new journal; -1 a free slot; 0 records nothing
    std::int32_t mark_count;      // marks in the ring, undone ones included
    std::int32_t last_mark_id;    // number of the most recent mark; rises from 1, never reused
    void* replay_result;          // non-null result that stopped a transactional undo
    std::int32_t target_mark_id;  // mark a rollback or check is heading for
    journal_mark* replay_mark;    // mark whose operations are being run
    journal_op* replay_op;        // operation whose callback runs (null otherwise)
    std::uint8_t replaying;       // 1 while the journal runs callbacks
    journal_op* pending_ops;      // kind-1 operations waiting for journal_commit_pending
    journal_op* deferred_ops;     // kind-2 operations
    journal_transaction_hook_fn transaction_hook;
    saved_block* block_buckets[JOURNAL_BLOCK_BUCKETS];  // by pointer_hash_mod of the address
};

// ---- Set-up and selection --------------------------------------------------------------------
std::int32_t journal_init();  // 0; 1 (and nothing done) when called again
// The slot number of a new journal; -1 (message) when all three are in use.
[[nodiscard]] std::int32_t journal_new();
void journal_free(std::int32_t number);
void journal_free_all();
void journal_push(std::int32_t number);
void journal_pop();
journal_message_hook_fn journal_set_message_hook(journal_message_hook_fn hook);
journal_guard_hook_fn journal_set_guard_hook(journal_guard_hook_fn hook);
journal_transaction_hook_fn journal_set_transaction_hook(journal_transaction_hook_fn hook);
void journal_is_replaying(std::uint8_t* flag_out);
// The current journal (null before journal_init) and its number (-1 then).
undo_journal* journal_current();
std::int32_t journal_current_number();

// ---- Marks -----------------------------------------------------------------------------------
[[nodiscard]] std::int32_t journal_mark_new();
std::int32_t journal_max_marks();
std::int32_t journal_set_max_marks(std::int32_t n);
[[nodiscard]] std::int32_t journal_release_mark(std::int32_t id);
std::int32_t journal_newest_mark_id();
bool journal_newest_mark_empty();  // also true when the journal has no mark at all
void journal_label_mark(const char* text);
void journal_label_mark_once(const char* text);
// Numbers and labels of the marks with positive numbers, newest first; both arrays come from
// mem_alloc and are the caller's to free (the label texts stay the journal's).
void journal_list_marks(std::int32_t* count_out, std::int32_t** numbers_out,
                        const char*** labels_out);
extern const char* const journal_default_label;  // the label listed for a mark without one

// ---- Recording -------------------------------------------------------------------------------
// Each returns the new operation, or null when nothing was recorded.
journal_op* journal_add_op(std::int32_t kind, void* data, journal_callback_fn callback,
                           journal_release_fn release, void* context);
// journal_record_opN records an operation of kind N: the number is the kind, the name under
// which the rest of the system records and finds that kind of operation.
// Kind 0, an undo: the callback undoes it in a rollback; the release runs when it is given up.
journal_op* journal_record_op(void* data, journal_callback_fn callback, journal_release_fn release);
// Kind 1, a transactional undo: waits among the pending operations until journal_commit_pending
// moves it to the newest mark; a rollback runs its callback before the main pass, and an answer
// that is not null stops the rollback.
journal_op* journal_record_op1(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Kind 2, a deferred undo (also recorded while replaying): kept in the deferred list, undone
// when journal_abort_pending runs.
journal_op* journal_record_op2(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Kind 3, an action that becomes due: a rollback only releases it; when it is given up by aging
// its callback runs, then the release.
journal_op* journal_record_op3(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Kind 4, a veto: the callback is asked before a rollback, and an answer that is not null
// refuses the rollback.
journal_op* journal_record_op4(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Kind 5, an undo that survives: undone in a rollback, and kept with its data in the target mark
// when the rollback keeps that mark.
journal_op* journal_record_op5(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Kind 6, a veto that survives: asked like kind 4, and kept in the target mark like kind 5.
journal_op* journal_record_op6(void* data, journal_callback_fn callback,
                               journal_release_fn release);
// Copies the block before it changes: once per block and mark.
void journal_save_block(void* address, std::uint32_t length);
// The restore callback of block saves, by which they are recognised among the operations.
void* journal_block_restore(void* save);

// ---- Rollback (journal_rollback.cpp) ---------------------------------------------------------
// keep 0 undoes the mark itself and drops it; keep 1 leaves it the newest mark, emptied of its
// operations but for kinds 5 and 6. Answers 0 or one of the codes above.
[[nodiscard]] std::int32_t journal_undo(std::int32_t id, journal_callback_fn* callback_out,
                                        void** result_out, std::int32_t keep);
[[nodiscard]] std::int32_t journal_undo_to_mark(std::int32_t id, journal_callback_fn* callback_out,
                                                void** result_out);
[[nodiscard]] std::int32_t journal_return_to_mark(std::int32_t id,
                                                  journal_callback_fn* callback_out,
                                                  void** result_out);
[[nodiscard]] std::int32_t journal_check_undo(std::int32_t id, journal_callback_fn* callback_out,
                                              void** result_out,
                                              std::uint8_t* has_transactional_out);
[[nodiscard]] std::int32_t journal_can_undo(std::int32_t id, journal_callback_fn* callback_out,
                                            void** result_out);
bool journal_plain_undo_possible(std::int32_t id);
void journal_commit_pending();
void journal_abort_pending();
void journal_warn_open_lists();
void journal_current_op_context(void** context_out);
// What out result holds when a rollback is asked for during a replay.
extern const char journal_replaying_reply;
