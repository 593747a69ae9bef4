// Inner parts of the undo journal shared by journal.cpp (recording, marks) and
// journal_rollback.cpp (rollbacks, pending lists): the refusal messages, the protected run of
// callbacks and the giving up of operations. Not for other modules: they use runtime/journal.h.
#pragma once

#include <cstdint>

#include "runtime/journal.h"
#include "runtime/report.h"

namespace journal_detail {

// Formats a refusal and hands it to the message hook; nothing happens without a hook. The hook
// may raise, so callers leave the journal consistent before they call it.
void message(const char* format, ...) MDDXF_PRINTF(1, 2);

journal_guard_hook_fn guard_hook();
undo_journal* current();

// A run of callbacks of one journal: sets `replaying` for its life (the previous value comes
// back at the end), arms the guard hook before the first callback and disarms it at the end,
// also when an unwinding passes through.
class CallbackRun {
public:
    explicit CallbackRun(undo_journal* journal);
    ~CallbackRun();
    CallbackRun(const CallbackRun&) = delete;
    CallbackRun& operator=(const CallbackRun&) = delete;

    // Runs body(); answers 0 when it returned, else the value with which the guard hook handed
    // an error back (1: an error in this callback, others: the run ends). Any other unwinding
    // passes on.
    template <typename Body>
    std::int32_t call(Body&& body) {
        arm();
        if (guard_take(&jump_.target, std::forward<Body>(body))) return 0;
        armed_ = false;  // the hook's guard was used up by the jump
        return jump_.value != 0 ? jump_.value : 2;
    }
    void disarm();

private:
    void arm();

    undo_journal* journal_;
    journal_guard_hook_fn hook_;
    journal_jump_buffer jump_{};
    bool armed_ = false;
    std::uint8_t old_replaying_;
    undo_journal* old_running_;
};

// Gives up a list of operations (newest first) by aging: from the oldest to the newest, a
// kind-3 callback runs, then the release function, and the node is freed; an error raised by a
// callback ends that operation only.
void ops_give_up(undo_journal* journal, journal_op* newest);
// Frees a mark's label and node (its operations must be gone).
void mark_free(journal_mark* mark);
// The live mark with the number, searched from the newest towards older marks; null if none.
journal_mark* mark_find(undo_journal* journal, std::int32_t id);
// The last operation of a list (its oldest), null for an empty list.
journal_op* ops_oldest(journal_op* newest);

}  // namespace journal_detail
