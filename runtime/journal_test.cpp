// Undo journal: block saves under marks, rollbacks with and without keeping the target, vetoes,
// transactional undos, the turning ring of marks, releasing marks, the pending lists, the
// journal stack and the guard protocol.
#include "runtime/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/heap.h"
#include "runtime/report.h"
#include "testsupport/texts.h"

namespace {

// ---- Hooks and callbacks of the tests ------------------------------------------------------

std::vector<std::string> messages;  // texts given to the message hook
void collect_message(const char* text) {
    messages.emplace_back(text);
}

// A guard hook as a module installs it: a jump guard whose routine hands the error back to the
// journal as an error in the running callback.
std::int32_t hook_guard = 0;
// The jump does not come back, so hook_guard is zeroed before it. A later call of test_guard_hook
// with a null buffer then finds nothing left to pop.
void hand_back(message_code, void* buffer) {
    hook_guard = 0;
    journal_jump_back(static_cast<journal_jump_buffer*>(buffer), 1);
}
// One function serves both ends of the protocol: a buffer pushes a jump guard, null pops it again.
// Only one guard number is remembered, so the calls have to come in pairs unless hand_back has
// already cleared it.
void test_guard_hook(journal_jump_buffer* buffer) {
    if (buffer != nullptr) {
        hook_guard = guard_push_jump(hand_back, buffer);
    } else if (hook_guard != 0) {
        guard_pop(hook_guard);
        hook_guard = 0;
    }
}

// What the callbacks did, in order: "u<n>" undo, "r<n>" release, "c<n>" check, "t<n>"
// transactional undo, "a<n>" due action. The data of an operation is a Note.
std::vector<std::string> trace;
// The callbacks cast their data straight to Note, so an operation that may run or release through
// them must carry a Note.
struct Note {
    int number;
    // Null lets the rollback go on. Any other pointer refuses it and comes back to the caller as
    // the result.
    void* answer = nullptr;  // what a check or transactional undo answers
};
void* undo_cb(void* data) {
    trace.push_back(testsupport::numbered("u", static_cast<Note*>(data)->number));
    return nullptr;
}
// The trace entry is written before the error is raised, so the test can see that the callback
// ran. There is no return statement because report_error does not return here.
void* failing_undo_cb(void* data) {
    trace.push_back(testsupport::numbered("u", static_cast<Note*>(data)->number));
    report_error(__FILE__, __LINE__, "undo %d fails", static_cast<Note*>(data)->number);
}
void* check_cb(void* data) {
    trace.push_back(testsupport::numbered("c", static_cast<Note*>(data)->number));
    return static_cast<Note*>(data)->answer;
}
void* transactional_cb(void* data) {
    trace.push_back(testsupport::numbered("t", static_cast<Note*>(data)->number));
    return static_cast<Note*>(data)->answer;
}
void* action_cb(void* data) {
    trace.push_back(testsupport::numbered("a", static_cast<Note*>(data)->number));
    return nullptr;
}
void release_cb(void* data) {
    trace.push_back(testsupport::numbered("r", static_cast<Note*>(data)->number));
}
// The simplest transaction hook: it runs the step at once and passes its code back unchanged.
std::int32_t run_step(journal_step_fn step) {
    return step();
}

// Googletest builds a fresh fixture for each test, so block and the answers in notes start anew,
// while trace, messages and hook_guard are globals outside it.
class Journal : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(journal_init(), 0);
        mem_messages_register();
        journal_set_message_hook(collect_message);
        block = static_cast<char*>(mem_alloc_pool1(16));
        write("original");
    }
    // The journals go first, while the block whose address their saves hold still exists.
    void TearDown() override {
        journal_free_all();
        mem_free(block);
    }
    // The size 16 matches the allocation and the saved length, so longer texts are cut to 15
    // characters and a terminator.
    void write(const char* text) { std::snprintf(block, 16, "%s", text); }
    // The save has to come before the write, because it keeps the bytes the block holds at that
    // moment.
    void save_and_write(const char* text) {
        journal_save_block(block, 16);
        write(text);
    }
    // Numbers of the live marks, newest first.
    static std::vector<std::int32_t> live_marks() {
        // The listing hands over two arrays that the caller must free. The numbers are copied into
        // the vector before that happens.
        std::int32_t count = 0, *numbers = nullptr;
        const char** labels = nullptr;
        journal_list_marks(&count, &numbers, &labels);
        std::vector<std::int32_t> out(numbers, numbers + count);
        mem_free(numbers);
        mem_free(labels);
        return out;
    }
    // Saves of the test block standing in its bucket chain and the stack below it.
    std::int32_t saves_of_block() {
        const undo_journal* journal = journal_current();
        std::int32_t count = 0;
        // Saves hang in two directions: next links different entries of one bucket, older_save
        // leads down to earlier copies below an entry. A block saved under two marks therefore
        // counts 2, one in the chain and one beneath it.
        for (const saved_block* save : journal->block_buckets)
            for (; save != nullptr; save = save->next)
                for (const saved_block* s = save; s != nullptr; s = s->older_save)
                    if (s->address == block) ++count;
        return count;
    }

    char* block = nullptr;
    // Each note's number equals its index, so notes[3] shows up in the trace as "u3" or "r3".
    Note notes[12] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}};
};

TEST_F(Journal, BlockSavedUnderTwoMarksIsRestoredByTarget) {
    // The block reads "original" when the first mark is set, "changed" when the second is.
    struct Case {
        std::int32_t target;  // 1 or 2: the first or the second mark of the case
        std::int32_t keep;
        const char* bytes;    // the block after the rollback
        std::int32_t newest;  // the newest mark afterwards (1 or 2), 0 for none
        std::vector<std::int32_t> live;
    };
    // The rows cross both targets with both values of keep. The bytes depend on the target alone:
    // target 2 brings back "changed", what the block held when the second mark was set. Keep only
    // decides whether the target itself stays live.
    const Case cases[] = {
        {1, 0, "original", 0, {}},
        {2, 0, "changed", 1, {1}},
        {1, 1, "original", 1, {1}},
        {2, 1, "changed", 2, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " keep " << c.keep);
        write("original");
        journal_set_max_marks(0);  // drops the marks of the case before
        journal_set_max_marks(10);
        // All expected numbers are counted from first, so a case does not depend on how many marks
        // earlier cases have set.
        const std::int32_t first = journal_mark_new();
        save_and_write("first");
        save_and_write("changed");  // a second save under one mark keeps one copy
        EXPECT_EQ(saves_of_block(), 1);
        const std::int32_t second = journal_mark_new();
        ASSERT_EQ(second, first + 1);
        save_and_write("second");
        EXPECT_EQ(saves_of_block(), 2);  // the newer hangs over the older

        journal_callback_fn callback = nullptr;
        void* result = nullptr;
        EXPECT_EQ(journal_undo(first + c.target - 1, &callback, &result, c.keep), 0);
        EXPECT_STREQ(block, c.bytes);
        // Rolling back to target 1 uses up both saves and leaves 0. Target 2 uses up the newer one
        // and leaves 1, the copy of the first mark. Keep makes no difference here.
        EXPECT_EQ(saves_of_block(), c.target - 1);
        // With no live mark the newest id is -1. Otherwise position 2 means first + 1, for
        // example.
        EXPECT_EQ(journal_newest_mark_id(), c.newest == 0 ? -1 : first + c.newest - 1);
        std::vector<std::int32_t> expected_live;
        for (std::int32_t id : c.live) expected_live.push_back(first + id - 1);
        EXPECT_EQ(live_marks(), expected_live);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Journal, VetoRefusesAndChangesNothing) {
    EXPECT_GE(journal_mark_new(), 0);
    save_and_write("first");
    journal_record_op(&notes[1], undo_cb, release_cb);
    EXPECT_GE(journal_mark_new(), 0);
    save_and_write("second");
    int refusal = 0;
    notes[2].answer = &refusal;
    // The check sits under mark 2 while the rollback aims at mark 1, so checks of newer marks on
    // the way to the target count as well.
    journal_record_op4(&notes[2], check_cb, release_cb);
    journal_record_op(&notes[3], undo_cb, release_cb);

    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), JOURNAL_VETOED);
    EXPECT_EQ(callback, check_cb);
    EXPECT_EQ(result, &refusal);
    // Operation 3 is newer than the check, yet "u3" is missing: checks are asked before the first
    // undo runs, which is what makes a veto free of side effects.
    EXPECT_EQ(trace, std::vector<std::string>{"c2"});
    EXPECT_STREQ(block, "second");
    EXPECT_EQ(live_marks(), (std::vector<std::int32_t>{2, 1}));
    // Starts at 1 so that the 0 expected below can only come from the call.
    std::uint8_t replaying = 1;
    journal_is_replaying(&replaying);
    EXPECT_EQ(replaying, 0);

    // Once the check lets it go, the same rollback runs: undo newest first, then release.
    notes[2].answer = nullptr;
    trace.clear();
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    // The check is asked once more, then the operations go newest first across both marks.
    // Operation 2 has nothing to undo and is just released in its turn.
    EXPECT_EQ(trace, (std::vector<std::string>{"c2", "u3", "r3", "r2", "u1", "r1"}));
    EXPECT_STREQ(block, "original");
}

TEST_F(Journal, UnknownMarkNumbersAnswer420001) {
    EXPECT_GE(journal_mark_new(), 0);
    EXPECT_GE(journal_mark_new(), 0);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    // Marks 1 and 2 are live, so 0 and 3 lie just outside the range. The value -1 matters because
    // an undone mark node carries it as its id and must not be found by it.
    for (std::int32_t id : {0, -1, 3, 2147483647}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(journal_undo_to_mark(id, &callback, &result), JOURNAL_UNKNOWN_MARK);
        EXPECT_EQ(journal_release_mark(id), JOURNAL_UNKNOWN_MARK);
    }
    EXPECT_EQ(live_marks(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(Journal, TransactionalUndosNeedTheHookAndMayRefuse) {
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op(&notes[1], undo_cb, release_cb);
    journal_record_op1(&notes[2], transactional_cb, release_cb);
    // A kind 1 operation waits in a pending list until the commit moves it to the newest mark.
    // Without this call the rollback would not meet it among the mark's operations.
    journal_commit_pending();
    journal_callback_fn callback = nullptr;
    void* result = nullptr;

    // Without a transaction hook nothing runs and nothing changes.
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), JOURNAL_NO_TRANSACTION_HOOK);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(live_marks(), std::vector<std::int32_t>{1});
    // One transactional operation under the mark is enough to rule out a plain undo.
    EXPECT_FALSE(journal_plain_undo_possible(1));

    journal_set_transaction_hook(run_step);
    int refusal = 0;
    notes[2].answer = &refusal;
    // A non-null answer stops the rollback and is reported with its callback, much like a veto but
    // under its own code. The mark stays live, so the same rollback can be tried again below.
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), JOURNAL_TRANSACTION_REFUSED);
    EXPECT_EQ(callback, transactional_cb);
    EXPECT_EQ(result, &refusal);
    EXPECT_EQ(live_marks(), std::vector<std::int32_t>{1});

    notes[2].answer = nullptr;
    trace.clear();
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"t2", "r2", "u1", "r1"}));
}

TEST_F(Journal, EleventhMarkTurnsTheRingOnce) {
    for (int k = 1; k <= 10; ++k) {
        ASSERT_EQ(journal_mark_new(), k);
        // Each mark gets one due action bearing its own number, so the trace tells which mark has
        // aged out.
        journal_record_op3(&notes[k], action_cb, release_cb);
    }
    EXPECT_TRUE(trace.empty());
    // The marks form a closed ring, so the newer link of the newest mark leads round to the
    // oldest, here the node of mark 1.
    const journal_mark* oldest = journal_current()->newest_mark->newer;
    EXPECT_EQ(journal_mark_new(), 11);
    // Mark 1 can no longer be reached by a rollback once its node is taken, so its action falls
    // due and runs before its data is released.
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "r1"}));
    EXPECT_EQ(journal_current()->newest_mark, oldest);  // the node is reused
    EXPECT_EQ(journal_current()->mark_count, 10);
    EXPECT_EQ(live_marks(), (std::vector<std::int32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    trace.clear();
    EXPECT_EQ(journal_mark_new(), 12);
    EXPECT_EQ(trace, (std::vector<std::string>{"a2", "r2"}));
}

TEST_F(Journal, DueActionsRunOnlyWhenTheStepCanNoLongerBeUndone) {
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op3(&notes[1], action_cb, release_cb);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    EXPECT_EQ(trace, std::vector<std::string>{"r1"});  // undone: the action never falls due

    trace.clear();
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op3(&notes[2], action_cb, release_cb);
    // Lowering the limit to 0 pushes the mark out without undoing it, so this time the action
    // runs.
    journal_set_max_marks(0);  // the mark ages out
    EXPECT_EQ(trace, (std::vector<std::string>{"a2", "r2"}));
}

TEST_F(Journal, UndoneMarkNodeIsReusedByTheNextMark) {
    EXPECT_GE(journal_mark_new(), 0);
    EXPECT_GE(journal_mark_new(), 0);
    const journal_mark* second = journal_current()->newest_mark;
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    ASSERT_EQ(journal_undo_to_mark(2, &callback, &result), 0);
    // Undoing leaves the node in the ring and only sets its id to -1.
    EXPECT_EQ(second->id, -1);
    EXPECT_EQ(journal_newest_mark_id(), 1);
    // Numbers are not handed out twice: the node of mark 2 is used again, but as mark 3. The count
    // of nodes stays at 2.
    EXPECT_EQ(journal_mark_new(), 3);
    EXPECT_EQ(journal_current()->newest_mark, second);
    EXPECT_EQ(journal_current()->mark_count, 2);
}

TEST_F(Journal, KeptTargetKeepsKinds5And6) {
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op5(&notes[1], undo_cb, release_cb);
    journal_record_op6(&notes[2], check_cb, release_cb);
    journal_record_op(&notes[3], undo_cb, release_cb);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    ASSERT_EQ(journal_return_to_mark(1, &callback, &result), 0);
    // Operation 3 is undone, released and gone. Operations 1 and 2 have no "r" entry because they
    // stay under the kept mark, and releasing them would leave it with data already given up.
    EXPECT_EQ(trace, (std::vector<std::string>{"c2", "u3", "r3", "u1"}));
    EXPECT_EQ(journal_newest_mark_id(), 1);
    const journal_op* ops = journal_current()->newest_mark->ops;
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->data, &notes[2]);
    ASSERT_NE(ops->older, nullptr);
    EXPECT_EQ(ops->older->data, &notes[1]);
    EXPECT_EQ(ops->older->older, nullptr);

    // Without keep the mark is undone and every operation released.
    trace.clear();
    ASSERT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    // The two kept operations run a second time here, and now their data is released too.
    EXPECT_EQ(trace, (std::vector<std::string>{"c2", "r2", "u1", "r1"}));
    EXPECT_EQ(journal_newest_mark_id(), -1);
}

TEST_F(Journal, ErrorInOneUndoLeavesTheOthersUndone) {
    journal_set_guard_hook(test_guard_hook);
    // Taken before the rollback, to show afterwards that the guards set around the callbacks have
    // been taken off, including the one the error went through.
    const std::int32_t depth = guard_depth();
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op(&notes[1], undo_cb, release_cb);
    journal_record_op(&notes[2], failing_undo_cb, release_cb);
    journal_record_op(&notes[3], undo_cb, release_cb);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    // The rollback still answers 0. The error of operation 2 costs neither its own release nor the
    // undo of operation 1, and shows only in the last error code.
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"u3", "r3", "u2", "r2", "u1", "r1"}));
    EXPECT_EQ(guard_depth(), depth);
    EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE);
}

TEST_F(Journal, ReleasedMarkJoinsItsOlderNeighbour) {
    char* other = static_cast<char*>(mem_alloc_pool1(16));
    std::snprintf(other, 16, "other");
    EXPECT_GE(journal_mark_new(), 0);
    save_and_write("first");
    EXPECT_GE(journal_mark_new(), 0);
    save_and_write("second");
    // The two blocks cover both ways of joining. The test block has a save under each mark, so the
    // newer one is dropped. This one has no older save, so its copy has to move to mark 1.
    journal_save_block(other, 16);  // saved under the second mark only
    std::snprintf(other, 16, "other changed");
    journal_record_op5(&notes[5], undo_cb, release_cb);
    EXPECT_EQ(saves_of_block(), 2);

    EXPECT_EQ(journal_release_mark(2), 0);
    // Operation 5 is released without its undo being run.
    EXPECT_EQ(trace, std::vector<std::string>{"r5"});  // kinds 5 and 6 are given up
    EXPECT_EQ(saves_of_block(), 1);                    // only the older copy stays
    EXPECT_EQ(live_marks(), std::vector<std::int32_t>{1});

    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    // The block returns to "original" and not to "first", the bytes of the save that was dropped.
    EXPECT_STREQ(block, "original");
    EXPECT_STREQ(other, "other");  // the renumbered save now belongs to mark 1
    mem_free(other);
}

TEST_F(Journal, ReleasingTheOnlyLiveMarkGivesItsOperationsUp) {
    EXPECT_GE(journal_mark_new(), 0);
    save_and_write("first");
    journal_record_op3(&notes[1], action_cb, release_cb);
    EXPECT_EQ(journal_release_mark(1), 0);
    // With no older mark to take them over, the operations are treated as final: the action runs
    // and the data is released.
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "r1"}));
    EXPECT_EQ(saves_of_block(), 0);
    EXPECT_EQ(journal_newest_mark_id(), -1);
    // The save is discarded without being copied back, so the block keeps its current bytes.
    EXPECT_STREQ(block, "first");
}

TEST_F(Journal, WithoutAMarkNothingIsRecorded) {
    EXPECT_EQ(journal_record_op(&notes[1], undo_cb, release_cb), nullptr);
    EXPECT_EQ(journal_record_op3(&notes[2], action_cb, release_cb), nullptr);
    journal_save_block(block, 16);
    // A plain operation is released at once, since no rollback could reach it. A due action runs
    // immediately for the same reason, then its data is released.
    EXPECT_EQ(trace, (std::vector<std::string>{"r1", "a2", "r2"}));
    EXPECT_EQ(saves_of_block(), 0);
    EXPECT_TRUE(journal_newest_mark_empty());
}

TEST_F(Journal, PendingListsAreCommittedOrAborted) {
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op1(&notes[1], transactional_cb, release_cb);
    journal_record_op2(&notes[2], undo_cb, release_cb);
    EXPECT_FALSE(journal_newest_mark_empty());  // pending operations wait
    journal_warn_open_lists();
    // One message for each of the two lists that still hold an operation.
    EXPECT_EQ(messages.size(), 2u);
    journal_abort_pending();
    // An abort drops the kind 1 operation without running it and carries out the kind 2 operation
    // before releasing it.
    EXPECT_EQ(trace, (std::vector<std::string>{"r1", "u2", "r2"}));
    EXPECT_TRUE(journal_newest_mark_empty());

    trace.clear();
    journal_record_op1(&notes[3], transactional_cb, release_cb);
    journal_record_op2(&notes[4], undo_cb, release_cb);
    journal_commit_pending();
    // A commit does the reverse: the kind 2 operation is released without being run, while the
    // kind 1 operation passes to the newest mark.
    EXPECT_EQ(trace, std::vector<std::string>{"r4"});
    ASSERT_NE(journal_current()->newest_mark->ops, nullptr);
    EXPECT_EQ(journal_current()->newest_mark->ops->data, &notes[3]);
}

// An undo callback that defers more work, as a module does while a rollback replays it.
Note* deferred_from_undo = nullptr;
// The note in deferred_from_undo must be set before the rollback starts, as it is recorded from
// inside the replay.
void* deferring_undo_cb(void* data) {
    trace.push_back(testsupport::numbered("u", static_cast<Note*>(data)->number));
    journal_record_op2(deferred_from_undo, undo_cb, release_cb);
    return nullptr;
}

TEST_F(Journal, DeferredOperationsAreKeptWithoutALiveMark) {
    // Kind 2 was released at once when the newest mark was one a rollback had undone: inside
    // the undo callbacks of a rollback that does not keep its mark, and after that rollback.
    EXPECT_GE(journal_mark_new(), 0);
    deferred_from_undo = &notes[2];
    journal_record_op(&notes[1], deferring_undo_cb, release_cb);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    ASSERT_EQ(journal_undo(1, &callback, &result, /*keep=*/0), 0);
    // Note 2 was deferred during "u1" but has left no entry, so it is still waiting.
    EXPECT_EQ(trace, (std::vector<std::string>{"u1", "r1"}));
    EXPECT_EQ(journal_newest_mark_id(), -1);  // no live mark is left
    journal_record_op2(&notes[3], undo_cb, release_cb);
    EXPECT_EQ(trace.size(), 2u);  // kept, not released
    journal_abort_pending();
    // The pending list runs newest first, so note 3, added after the rollback, comes before note
    // 2.
    EXPECT_EQ(trace, (std::vector<std::string>{"u1", "r1", "u3", "r3", "u2", "r2"}));
}

TEST_F(Journal, StackRefusesOverflowAndTheLastPop) {
    const std::int32_t second = journal_new();
    ASSERT_EQ(second, 1);
    // Journal 0 already takes the bottom entry, so one push fewer than the stack size fills it.
    // The pushes alternate between 1 and 0 and end on 1.
    for (int k = 1; k < JOURNAL_STACK_SIZE; ++k) journal_push(k % 2);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(journal_current_number(), 1);
    // Journal 0 is pushed while 1 is current, so a push that got through would change the current
    // number.
    journal_push(0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(journal_current_number(), 1);
    for (int k = 1; k < JOURNAL_STACK_SIZE; ++k) journal_pop();
    EXPECT_EQ(journal_current_number(), 0);
    // Only the bottom entry is left, and it must stay so that there is a current journal.
    journal_pop();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(journal_current_number(), 0);
    journal_push(7);  // never handed out
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(Journal, SlotsAreHandedOutAndFreed) {
    EXPECT_EQ(journal_new(), 1);
    EXPECT_EQ(journal_new(), 2);
    // Together with journal 0 all slots are now taken, and -1 says so.
    EXPECT_EQ(journal_new(), -1);
    journal_free(0);  // journal 0 lives for the whole run
    journal_push(2);
    journal_free(2);  // current: refused
    journal_pop();
    // Three calls have been refused by now: the third journal_new and the two frees.
    EXPECT_EQ(messages.size(), 3u);
    journal_push(1);
    EXPECT_GE(journal_mark_new(), 0);
    journal_record_op3(&notes[1], action_cb, release_cb);
    journal_pop();
    // Journal 1 is no longer current, so it may be freed. Its mark goes with it, which makes the
    // action fall due as when a mark ages out.
    journal_free(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "r1"}));
    // Slot 2 is still in use, so the slot just freed is the one handed out.
    EXPECT_EQ(journal_new(), 1);
}

TEST_F(Journal, ListsOnlyLiveMarksWithTheirLabels) {
    EXPECT_GE(journal_mark_new(), 0);
    journal_label_mark("one");
    // The mark already has the label "one", and this call does not replace it.
    journal_label_mark_once("not taken");
    EXPECT_GE(journal_mark_new(), 0);
    EXPECT_GE(journal_mark_new(), 0);
    journal_label_mark("three");
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    // Undoing mark 3 leaves a labelled node behind that the list must skip.
    ASSERT_EQ(journal_undo_to_mark(3, &callback, &result), 0);
    std::int32_t count = 0, *numbers = nullptr;
    const char** labels = nullptr;
    journal_list_marks(&count, &numbers, &labels);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(numbers[0], 2);
    EXPECT_STREQ(labels[0], journal_default_label);
    EXPECT_EQ(numbers[1], 1);
    EXPECT_STREQ(labels[1], "one");
    // Only the two arrays belong to the caller. The label texts are not freed.
    mem_free(numbers);
    mem_free(labels);
}

TEST_F(Journal, RollbackDuringReplayIsRefused) {
    // These are static because a member function of a local class cannot use the automatic
    // variables of the function around it.
    static journal_callback_fn inner_callback;
    static void* inner_result;
    static std::int32_t inner_code;
    struct Inner {
        static void* undo(void*) {
            inner_code = journal_undo_to_mark(1, &inner_callback, &inner_result);
            return nullptr;
        }
    };
    EXPECT_GE(journal_mark_new(), 0);
    // This operation has neither data nor a release callback, and the rollback must cope with both
    // being null.
    journal_record_op(nullptr, Inner::undo, nullptr);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    EXPECT_EQ(journal_undo_to_mark(1, &callback, &result), 0);
    // The inner call is turned away while the outer rollback carries on to its end. Its result
    // points to a fixed reply, so a caller can tell why it was refused.
    EXPECT_EQ(inner_code, JOURNAL_RUN_ENDED);
    EXPECT_EQ(inner_result, &journal_replaying_reply);
}

TEST_F(Journal, DataReleasedWithMemFreeMustBeALivePoolBlock) {
    EXPECT_GE(journal_mark_new(), 0);
    void* pool1_block = mem_alloc_pool1(8);
    void* default_block = mem_alloc(8);
    // The operations are only recorded here and no rollback follows, because undo_cb would read
    // these blocks as Notes.
    journal_record_op(pool1_block, undo_cb, mem_free);
    EXPECT_TRUE(messages.empty());
    journal_record_op(default_block, undo_cb, mem_free);
    EXPECT_EQ(messages.size(), 1u);
    static int not_heap;
    // The address of a static variable is no heap block at all, yet it is accepted without a
    // message because no release callback is given.
    EXPECT_NE(journal_record_op(&not_heap, undo_cb, nullptr), nullptr);
    EXPECT_EQ(messages.size(), 1u);  // only mem_free is checked
}

}  // namespace
