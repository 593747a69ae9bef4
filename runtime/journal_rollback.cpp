// Rollbacks of the undo journal: the check pass in which veto operations may refuse, the
// transactional undo step run inside the journal's transaction hook, and the main pass that
// undoes the marks from the newest down to the target; also the settling of the two pending
// lists. Records, marks and recording are in journal.cpp.
#include "runtime/journal.h"

#include "runtime/heap.h"
#include "runtime/journal_inner.h"

using namespace journal_detail;

namespace {
// The transaction hook takes a step without parameters, so the journal reaches transaction_step
// through this static. journal_undo sets the pointer just before it calls the hook and clears it
// once the hook has returned; outside that call the step finds null and answers 0.
struct RollbackState {
    undo_journal* step_journal = nullptr;  // the journal whose transactional step runs
};

// Keeps `replaying` set from its construction to its end, then gives the old value back.
class ReplayingScope {
public:
    // Covers the whole call of the transaction hook, including the hook's own code before and
    // after the step. The CallbackRun inside the step then finds 1 as the previous value and gives
    // 1 back, so the flag does not drop while the hook is still working.
    explicit ReplayingScope(undo_journal* journal) : journal_(journal), old_(journal->replaying) {
        journal_->replaying = 1;
    }
    ~ReplayingScope() { journal_->replaying = old_; }
    ReplayingScope(const ReplayingScope&) = delete;
    ReplayingScope& operator=(const ReplayingScope&) = delete;

private:
    undo_journal* journal_;
    std::uint8_t old_;
};
}  // namespace
static constinit RollbackState rollback_state;

// Callers recognise this reply by its address, not by the character. It separates a rollback
// refused during a replay from a run that ended early, since both answer JOURNAL_RUN_ENDED and the
// second leaves the result null.
const char journal_replaying_reply = 'R';

// Sorts the answers of CallbackRun::call: 0 is a normal return and 1 an error confined to one
// callback, so the pass goes on after both. Any other value, such as the 2 that call gives for a
// jump with value 0, stops the pass.
static bool run_ends(std::int32_t status) {
    return status != 0 && status != 1;
}

// ---- Check pass ------------------------------------------------------------------------------

// Runs the veto checks of the marks from the newest down to the target; 0, 420002 or 420004.
static std::int32_t check_marks(undo_journal* journal, std::int32_t id,
                                journal_callback_fn* callback_out, void** result_out,
                                std::uint8_t* has_transactional_out) {
    CallbackRun run(journal);
    journal->replay_mark = nullptr;
    journal->replay_op = nullptr;
    journal->target_mark_id = id;
    std::int32_t code = 0;
    journal_mark* const newest = journal->newest_mark;
    journal_mark* mark = newest;
    do {
        // Numbers fall towards older marks, and an undone mark has -1, so this one test stops at
        // both. With marks 7, 5, 3 and id 5, the walk visits 7 and 5 and stops at 3.
        if (mark->id < id) break;
        journal->replay_mark = mark;
        for (journal_op* op = mark->ops; op != nullptr && code == 0; op = op->older) {
            if (op->kind == JOURNAL_OP_TRANSACTIONAL) *has_transactional_out = 1;
            if (op->kind != JOURNAL_OP_VETO && op->kind != JOURNAL_OP_VETO_KEPT) continue;
            journal->replay_op = op;
            void* result = nullptr;
            const std::int32_t status =
                run.call([op, &result] { result = op->callback(op->data); });
            // Status 1 falls through both branches: a check that raised an error counts as no
            // objection, and the next one is asked.
            if (run_ends(status)) {
                *callback_out = op->callback;
                code = JOURNAL_RUN_ENDED;
            } else if (status == 0 && result != nullptr) {
                *callback_out = op->callback;
                *result_out = result;
                code = JOURNAL_VETOED;
            }
        }
        mark = mark->older;
    } while (code == 0 && mark != newest);
    // Cleared after a refusal too, so journal_undo does not later take a veto for the
    // transactional operation that failed.
    journal->replay_mark = nullptr;
    journal->replay_op = nullptr;
    return code;
}

// Runs the veto callbacks but undoes nothing. It does not look at the replaying flag itself;
// journal_undo and journal_can_undo test that before they call it.
std::int32_t journal_check_undo(std::int32_t id, journal_callback_fn* callback_out,
                                void** result_out, std::uint8_t* has_transactional_out) {
    *callback_out = nullptr;
    *result_out = nullptr;
    *has_transactional_out = 0;
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to check mark %d in", id);
        return JOURNAL_NONE;
    }
    // A number within the range can still be unknown, because its mark was undone or has left the
    // ring. This refusal is told by the code alone, without a message.
    if (id < 1 || id > journal->last_mark_id || mark_find(journal, id) == nullptr)
        return JOURNAL_UNKNOWN_MARK;
    const std::int32_t code =
        check_marks(journal, id, callback_out, result_out, has_transactional_out);
    if (code != 0) return code;
    // Thanks to this test journal_undo can call the transaction hook without a null check of its
    // own.
    if (*has_transactional_out && journal->transaction_hook == nullptr) {
        message("Transactional undos are due before mark %d but the journal has no hook", id);
        return JOURNAL_NO_TRANSACTION_HOOK;
    }
    return 0;
}

std::int32_t journal_can_undo(std::int32_t id, journal_callback_fn* callback_out,
                              void** result_out) {
    const undo_journal* const journal = current();
    // A missing journal is left to journal_check_undo, which reports it and sets the outputs to
    // null.
    if (journal != nullptr && journal->replaying) {
        *callback_out = nullptr;
        *result_out = nullptr;
        message("Mark %d cannot be checked while the journal runs callbacks", id);
        return JOURNAL_NONE;
    }
    std::uint8_t has_transactional = 0;
    return journal_check_undo(id, callback_out, result_out, &has_transactional);
}

// Tells whether a rollback would consist of the main pass alone, with nothing that can veto or
// needs a transaction. It only reads the operation kinds and runs no callback, so kinds 0, 2, 3
// and 5 leave the answer true.
bool journal_plain_undo_possible(std::int32_t id) {
    const undo_journal* const journal = current();
    if (journal == nullptr || journal->replaying) {
        message("Mark %d cannot be examined now (no journal, or callbacks run)", id);
        return false;
    }
    if (id < 1 || id > journal->last_mark_id || journal->newest_mark == nullptr ||
        mark_find(const_cast<undo_journal*>(journal), id) == nullptr) {
        message("No mark %d to examine", id);
        return false;
    }
    const journal_mark* mark = journal->newest_mark;
    do {
        if (mark->id < id) break;
        for (const journal_op* op = mark->ops; op != nullptr; op = op->older)
            if (op->kind == JOURNAL_OP_TRANSACTIONAL || op->kind == JOURNAL_OP_VETO ||
                op->kind == JOURNAL_OP_VETO_KEPT)
                return false;
        mark = mark->older;
    } while (mark != journal->newest_mark);
    return true;
}

// ---- Transaction step ------------------------------------------------------------------------

// Runs the transactional undos of the marks down to the target; answers 1, or 0 when one
// refused (its result kept in replay_result) or the run ended.
static std::int32_t transaction_step() {
    undo_journal* const journal = rollback_state.step_journal;
    if (journal == nullptr) return 0;
    CallbackRun run(journal);
    journal_mark* const newest = journal->newest_mark;
    journal_mark* mark = newest;
    do {
        if (mark->id < journal->target_mark_id) break;
        journal->replay_mark = mark;
        for (journal_op* op = mark->ops; op != nullptr; op = op->older) {
            if (op->kind != JOURNAL_OP_TRANSACTIONAL) continue;
            journal->replay_op = op;
            void* result = nullptr;
            const std::int32_t status =
                run.call([op, &result] { result = op->callback(op->data); });
            // Both failing returns leave replay_op set, because journal_undo reads from it which
            // callback stopped the step. Only the successful end clears it.
            if (run_ends(status)) return 0;
            if (status == 0 && result != nullptr) {
                journal->replay_result = result;
                return 0;
            }
        }
        mark = mark->older;
    } while (mark != newest);
    journal->replay_op = nullptr;
    journal->replay_mark = nullptr;
    return 1;
}

// ---- Main pass -------------------------------------------------------------------------------

namespace {
// The progress of a main pass. When the pass does not finish (the run ended, or an unwinding
// passes through), the mark in progress becomes the newest live mark again with the operations
// not yet undone, so that the journal stays whole.
struct MainPass {
    undo_journal* journal;
    journal_mark* mark = nullptr;       // the mark being undone
    std::int32_t mark_id = 0;           // its number before the pass
    journal_op* kept_newest = nullptr;  // operations that stay in a kept target, in order
    journal_op* kept_oldest = nullptr;
    journal_op* running = nullptr;  // taken off its mark, its work not finished
    bool finished = false;

    // Puts the lists together again in their old order, newest first. Take operations A, B, C
    // where A was kept and B was running when the run ended: the mark still holds C, then B goes
    // before it and A before B, giving A, B, C.
    ~MainPass() {
        if (finished || mark == nullptr) return;
        journal_op* list = mark->ops;
        if (running != nullptr) {
            running->newer = nullptr;
            running->older = list;
            if (list != nullptr) list->newer = running;
            list = running;
        }
        if (kept_newest != nullptr) {
            kept_oldest->older = list;
            if (list != nullptr) list->newer = kept_oldest;
            list = kept_newest;
        }
        mark->ops = list;
        // The number was set to -1 when the mark was begun. Marks newer than this one are
        // completely undone, so the next rollback has to start here.
        mark->id = mark_id;
        journal->newest_mark = mark;
        journal->replay_mark = nullptr;
        journal->replay_op = nullptr;
    }
    // Operations arrive newest first, so each is appended at the old end and the order is
    // preserved. The caller has already set both links of the operation to null, which also ends
    // the list.
    void keep(journal_op* op) {
        if (kept_oldest == nullptr) {
            kept_newest = kept_oldest = op;
            return;
        }
        kept_oldest->older = op;
        op->newer = kept_oldest;
        kept_oldest = op;
    }
};
}  // namespace

// The callbacks of the other kinds have no place in the main pass: kind 1 ran in the transaction
// step, kinds 4 and 6 were asked in the check pass, and kind 3 is only released by a rollback.
static bool undoes(std::int32_t kind) {
    return kind == JOURNAL_OP_UNDO || kind == JOURNAL_OP_DEFERRED || kind == JOURNAL_OP_UNDO_KEPT;
}

static std::int32_t main_pass(undo_journal* journal, journal_mark* target, std::int32_t keep,
                              journal_callback_fn* callback_out) {
    // Declared outside the block of the CallbackRun, so on an early exit the guard is disarmed
    // first and the mark is repaired afterwards.
    MainPass pass{journal};
    const std::int32_t target_id = target->id;
    journal_mark* const newest = journal->newest_mark;
    journal_mark* mark = newest;
    journal_mark* last_visited = newest;
    {
        CallbackRun run(journal);
        do {
            last_visited = mark;
            if (mark->id < target_id) break;
            const bool kept_mark = keep != 0 && mark == target;
            pass.mark = mark;
            pass.mark_id = mark->id;
            pass.kept_newest = pass.kept_oldest = nullptr;
            // The mark loses its number before its callbacks run, while the node stays in the
            // ring.
            if (!kept_mark) mark->id = -1;
            journal->replay_mark = mark;
            while (mark->ops != nullptr) {
                journal_op* const op = mark->ops;
                // The operation leaves the list before its callback runs. From here until its work
                // is done only pass.running holds it, and the destructor puts it back from there.
                mark->ops = op->older;
                if (mark->ops != nullptr) mark->ops->newer = nullptr;
                op->older = op->newer = nullptr;
                pass.running = op;
                journal->replay_op = op;
                const bool stays = kept_mark && (op->kind == JOURNAL_OP_UNDO_KEPT ||
                                                 op->kind == JOURNAL_OP_VETO_KEPT);
                std::int32_t status = 0;
                if (undoes(op->kind) && op->callback != nullptr)
                    status = run.call([op] { op->callback(op->data); });
                // A callback that failed with status 1 still has its data released. A value that
                // ends the run skips the release, because the operation returns to its mark and
                // needs the data again. Operations that stay keep their data for the same reason.
                if (!run_ends(status) && !stays && op->release != nullptr)
                    status = run.call([op] { op->release(op->data); });
                // The callback reported is the operation's own, even when it was the release
                // function that ended the run.
                if (run_ends(status)) {
                    *callback_out = op->callback;
                    return JOURNAL_RUN_ENDED;
                }
                // The node is about to be kept or freed, so the destructor must not link it in
                // again.
                pass.running = nullptr;
                if (stays)
                    pass.keep(op);
                else
                    mem_free(op);
            }
            // Null for a mark that is dropped; for a kept target, the operations of kinds 5 and 6.
            mark->ops = pass.kept_newest;
            pass.mark = nullptr;
            mark = mark->older;
            last_visited = mark;
        } while (mark != newest);
        // Come round the ring: every mark was undone, the target (the oldest) is the last.
        if (mark == newest) last_visited = target;
    }
    journal->replay_mark = nullptr;
    journal->replay_op = nullptr;
    // With marks 7, 5, 3 and target 5, keep 0 makes 3 the newest mark and keep 1 makes it 5. When
    // no live mark is left, newest_mark points at an undone one with number -1, so code that uses
    // it must test the number as well as the pointer.
    journal->newest_mark = keep != 0 ? target : last_visited;
    pass.finished = true;
    return 0;
}

// Works in three stages: the vetoes are asked, the transactional undos run inside the hook, and
// the main pass undoes the rest. A refusal in the first two leaves marks and operations in place,
// so the rollback can be asked for again.
std::int32_t journal_undo(std::int32_t id, journal_callback_fn* callback_out, void** result_out,
                          std::int32_t keep) {
    *callback_out = nullptr;
    *result_out = nullptr;
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to undo mark %d in", id);
        return JOURNAL_NONE;
    }
    if (journal->replaying) {
        *result_out = const_cast<char*>(&journal_replaying_reply);
        message("No rollback to mark %d while the journal runs callbacks", id);
        return JOURNAL_RUN_ENDED;
    }
    std::uint8_t has_transactional = 0;
    const std::int32_t checked =
        journal_check_undo(id, callback_out, result_out, &has_transactional);
    if (checked != 0) return checked;
    journal_mark* const target = mark_find(journal, id);
    if (has_transactional) {
        // Cleared so that a hook that fails without running the step does not report the result of
        // an earlier rollback.
        journal->replay_result = nullptr;
        journal->target_mark_id = id;
        rollback_state.step_journal = journal;
        std::int32_t answer = 0;
        {
            ReplayingScope replaying(journal);
            answer = journal->transaction_hook(transaction_step);
        }
        rollback_state.step_journal = nullptr;
        // Only the low byte counts: an answer of 0x100 is a refusal, 1 a success.
        if ((answer & 0xFF) == 0) {
            *result_out = journal->replay_result;
            *callback_out = journal->replay_op != nullptr ? journal->replay_op->callback : nullptr;
            journal->replay_op = nullptr;
            journal->replay_mark = nullptr;
            return JOURNAL_TRANSACTION_REFUSED;
        }
    }
    return main_pass(journal, target, keep, callback_out);
}

std::int32_t journal_undo_to_mark(std::int32_t id, journal_callback_fn* callback_out,
                                  void** result_out) {
    return journal_undo(id, callback_out, result_out, 0);
}

std::int32_t journal_return_to_mark(std::int32_t id, journal_callback_fn* callback_out,
                                    void** result_out) {
    return journal_undo(id, callback_out, result_out, 1);
}

// ---- Pending lists ---------------------------------------------------------------------------

void journal_commit_pending() {
    undo_journal* const journal = current();
    if (journal == nullptr || journal->replaying) {
        message("The pending operations cannot be committed now (no journal, or callbacks run)");
        return;
    }
    journal_op* const deferred = journal->deferred_ops;
    // The list is detached first, so the journal does not point at nodes that are being freed.
    journal->deferred_ops = nullptr;
    ops_give_up(journal, deferred);
    journal_op* const pending = journal->pending_ops;
    journal->pending_ops = nullptr;
    if (pending == nullptr) return;
    journal_mark* const mark = journal->newest_mark;
    // After a rollback of every mark the newest one is still there, but with number -1.
    if (mark == nullptr || mark->id <= 0) {
        // No live mark to take them: they can no longer be undone.
        ops_give_up(journal, pending);
        return;
    }
    // The pending operations go in front as the newer ones: P2, P1 joined to B, A gives P2, P1, B,
    // A, and a rollback meets P2 first.
    journal_op* const oldest = ops_oldest(pending);
    oldest->older = mark->ops;
    if (mark->ops != nullptr) mark->ops->newer = oldest;
    mark->ops = pending;
}

// The opposite of the commit: pending operations are given up without their callbacks, then the
// deferred ones are undone from the newest to the oldest.
void journal_abort_pending() {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal whose pending operations could be aborted");
        return;
    }
    journal_op* const pending = journal->pending_ops;
    journal->pending_ops = nullptr;
    ops_give_up(journal, pending);
    journal_op* deferred = journal->deferred_ops;
    journal->deferred_ops = nullptr;
    if (deferred == nullptr) return;
    CallbackRun run(journal);
    while (deferred != nullptr) {
        journal_op* const op = deferred;
        // Read before the callbacks, since the node is freed at the end of the turn.
        deferred = op->older;
        journal->replay_op = op;
        // The statuses are ignored, even those that would end a rollback. The list has already
        // left the journal, so no later call could finish it; each operation still gets its
        // release and its node is freed.
        if (op->callback != nullptr) run.call([op] { op->callback(op->data); });
        if (op->release != nullptr) run.call([op] { op->release(op->data); });
        mem_free(op);
    }
    journal->replay_op = nullptr;
}

// Only reports: both lists stay as they are, and one open list is enough for the message.
void journal_warn_open_lists() {
    const undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal whose pending lists could be examined");
        return;
    }
    if (journal->pending_ops != nullptr || journal->deferred_ops != nullptr)
        message("Operations of the journal are still pending (committed or aborted neither)");
}

// A null context does not prove that no operation runs: operations from the recording routines
// carry null, and the transaction hook's own code runs with replaying set but no current
// operation.
void journal_current_op_context(void** context_out) {
    const undo_journal* const journal = current();
    if (journal == nullptr || !journal->replaying) {
        *context_out = nullptr;
        message("No operation runs: the journal does not replay");
        return;
    }
    *context_out = journal->replay_op != nullptr ? journal->replay_op->context : nullptr;
}
