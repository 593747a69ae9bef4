// The undo journal: the three journal slots and the stack of journal numbers, the ring of marks,
// the recording of operations and of block copies, and the giving up of operations when a mark
// ages out. Rollbacks and the pending lists are in journal_rollback.cpp.
//
// The ring of marks: newest_mark->older leads to ever older marks and from the oldest back to the
// newest; newest_mark->newer leads to the oldest mark. Marks that a rollback undid (number -1)
// sit just newer than the newest, where the next new marks reuse them; the live marks are the
// run that starts at the newest and goes older until it meets an undone mark or comes round.
#include "runtime/journal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/heap.h"
#include "runtime/journal_inner.h"
#include "runtime/machfmt.h"
#include "runtime/traceback.h"

namespace {
struct JournalState {
    undo_journal journal_slots[JOURNAL_SLOTS] = {};       // max_marks -1 marks a free slot
    std::int32_t journal_count = 0;                       // slots handed out, at most 3
    std::int32_t journal_stack[JOURNAL_STACK_SIZE] = {};  // journal numbers, the top is current
    std::int32_t journal_depth = 0;
    undo_journal* current_journal = nullptr;  // the journal on top of the stack
    journal_message_hook_fn journal_message_hook = nullptr;
    journal_guard_hook_fn journal_guard_hook = nullptr;
    bool journal_initialised = false;
    undo_journal* running_journal = nullptr;  // the journal whose callbacks run, null between runs
};
}  // namespace
static constinit JournalState journal_state;

const char* const journal_default_label = "(no label)";

// ---- Inner parts -----------------------------------------------------------------------------

namespace journal_detail {

void message(const char* format, ...) {
    if (journal_state.journal_message_hook == nullptr) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    journal_state.journal_message_hook(text);
}

journal_guard_hook_fn guard_hook() {
    return journal_state.journal_guard_hook;
}
undo_journal* current() {
    return journal_state.current_journal;
}

CallbackRun::CallbackRun(undo_journal* journal)
    : journal_(journal),
      hook_(journal_state.journal_guard_hook),
      old_replaying_(journal->replaying),
      old_running_(journal_state.running_journal) {
    journal_->replaying = 1;
    journal_state.running_journal = journal;
}

CallbackRun::~CallbackRun() {
    disarm();
    journal_->replaying = old_replaying_;
    journal_state.running_journal = old_running_;
}

void CallbackRun::arm() {
    if (hook_ == nullptr || armed_) return;
    jump_.value = 0;
    hook_(&jump_);
    armed_ = true;
}

void CallbackRun::disarm() {
    if (hook_ == nullptr || !armed_) return;
    armed_ = false;
    hook_(nullptr);
}

journal_op* ops_oldest(journal_op* newest) {
    journal_op* op = newest;
    while (op != nullptr && op->older != nullptr) op = op->older;
    return op;
}

void ops_give_up(undo_journal* journal, journal_op* newest) {
    if (newest == nullptr) return;
    newest->newer = nullptr;  // the list stands alone from here on
    CallbackRun run(journal);
    for (journal_op* op = ops_oldest(newest); op != nullptr;) {
        journal_op* const newer = op->newer;
        journal->replay_op = op;
        if (op->kind == JOURNAL_OP_DUE_ACTION && op->callback != nullptr)
            run.call([op] { op->callback(op->data); });
        if (op->release != nullptr) run.call([op] { op->release(op->data); });
        mem_free(op);
        op = newer;
    }
    journal->replay_op = nullptr;
}

void mark_free(journal_mark* mark) {
    mem_free(mark->label);
    mem_free(mark);
}

journal_mark* mark_find(undo_journal* journal, std::int32_t id) {
    journal_mark* mark = journal->newest_mark;
    for (std::int32_t k = 0; mark != nullptr && k < journal->mark_count; ++k) {
        if (mark->id == id) return mark;
        mark = mark->older;
    }
    return nullptr;
}

}  // namespace journal_detail

using namespace journal_detail;

void journal_jump_back(journal_jump_buffer* buffer, std::int32_t value) {
    buffer->value = value;
    guard_jump_to(&buffer->target);
}

// A mark to record into: the newest mark, unless there is none or a rollback undid it (then
// nothing newer than an undone mark is live either).
static journal_mark* recording_mark(const undo_journal* journal) {
    if (journal->mark_count == 0 || journal->newest_mark == nullptr) return nullptr;
    return journal->newest_mark->id > 0 ? journal->newest_mark : nullptr;
}

static bool slot_valid(std::int32_t number) {
    return number >= 0 && number < journal_state.journal_count &&
           journal_state.journal_slots[number].max_marks != -1;
}

// Takes a mark out of the ring (the journal's newest moves to its older neighbour).
static void mark_unlink(undo_journal* journal, journal_mark* mark) {
    if (journal->mark_count <= 1) {
        journal->newest_mark = nullptr;
    } else {
        mark->older->newer = mark->newer;
        mark->newer->older = mark->older;
        if (journal->newest_mark == mark) journal->newest_mark = mark->older;
    }
    --journal->mark_count;
}

// Gives up the mark just newer than the newest (an undone mark or the oldest live one).
static void mark_drop_oldest(undo_journal* journal) {
    journal_mark* const victim = journal->newest_mark->newer;
    mark_unlink(journal, victim);
    journal_op* const ops = victim->ops;
    victim->ops = nullptr;
    ops_give_up(journal, ops);
    mark_free(victim);
}

// Gives up every mark and both pending lists.
static void journal_contents_free(undo_journal* journal) {
    while (journal->mark_count > 0 && journal->newest_mark != nullptr) mark_drop_oldest(journal);
    journal->mark_count = 0;
    journal_op* const pending = journal->pending_ops;
    journal->pending_ops = nullptr;
    ops_give_up(journal, pending);
    journal_op* const deferred = journal->deferred_ops;
    journal->deferred_ops = nullptr;
    ops_give_up(journal, deferred);
}

// ---- Set-up and selection --------------------------------------------------------------------

std::int32_t journal_init() {
    if (journal_state.journal_initialised) return 1;
    mem_init(mem_error_report);  // false when the heap is already up, which is as good
    journal_state = {};
    for (undo_journal& slot : journal_state.journal_slots) slot.max_marks = -1;
    const std::int32_t first = journal_new();
    journal_state.journal_stack[0] = first;
    journal_state.journal_depth = 1;
    journal_state.current_journal = &journal_state.journal_slots[first];
    journal_state.journal_initialised = true;
    return 0;
}

std::int32_t journal_new() {
    std::int32_t slot = -1;
    if (journal_state.journal_count < JOURNAL_SLOTS) {
        slot = journal_state.journal_count++;
    } else {
        for (std::int32_t k = 0; k < JOURNAL_SLOTS && slot < 0; ++k)
            if (journal_state.journal_slots[k].max_marks == -1) slot = k;
    }
    if (slot < 0) {
        message("No journal can be set up: all %d journals are in use", JOURNAL_SLOTS);
        return -1;
    }
    undo_journal& journal = journal_state.journal_slots[slot];
    journal = {};
    journal.max_marks = JOURNAL_DEFAULT_MAX_MARKS;
    return slot;
}

static bool on_stack(std::int32_t number) {
    for (std::int32_t k = 0; k < journal_state.journal_depth; ++k)
        if (journal_state.journal_stack[k] == number) return true;
    return false;
}

void journal_free(std::int32_t number) {
    if (!slot_valid(number)) {
        message("Journal %d cannot be freed: no such journal", number);
        return;
    }
    if (number == 0) {
        message("Journal 0 lives for the whole run and cannot be freed");
        return;
    }
    undo_journal* const journal = &journal_state.journal_slots[number];
    if (journal->replaying) {
        message("Journal %d cannot be freed while it runs callbacks", number);
        return;
    }
    // A journal on the stack would stay current after its slot was freed.
    if (on_stack(number)) {
        message("Journal %d cannot be freed while it stands on the journal stack", number);
        return;
    }
    journal_contents_free(journal);
    journal->max_marks = -1;
}

void journal_free_all() {
    for (std::int32_t k = 0; k < journal_state.journal_count; ++k) {
        if (journal_state.journal_slots[k].replaying) {
            message("The journals cannot be freed while journal %d runs callbacks", k);
            return;
        }
    }
    for (std::int32_t k = 0; k < journal_state.journal_count; ++k) {
        undo_journal* const journal = &journal_state.journal_slots[k];
        if (journal->max_marks == -1) continue;
        journal_contents_free(journal);
        journal->max_marks = -1;
    }
}

void journal_push(std::int32_t number) {
    if (journal_state.journal_depth >= JOURNAL_STACK_SIZE) {
        message("The journal stack is full (%d journals)", JOURNAL_STACK_SIZE);
        return;
    }
    if (!slot_valid(number)) {
        message("Journal %d cannot be made current: no such journal", number);
        return;
    }
    journal_state.journal_stack[journal_state.journal_depth++] = number;
    journal_state.current_journal = &journal_state.journal_slots[number];
}

void journal_pop() {
    if (journal_state.journal_depth <= 1) {
        message("The last journal of the journal stack cannot be taken off");
        return;
    }
    --journal_state.journal_depth;
    const std::int32_t number = journal_state.journal_stack[journal_state.journal_depth - 1];
    journal_state.current_journal = &journal_state.journal_slots[number];
}

static bool refused_while_replaying(const char* what) {
    const undo_journal* const journal = current();
    if (journal == nullptr || !journal->replaying) return false;
    message("The %s cannot be changed while the journal runs callbacks", what);
    return true;
}

journal_message_hook_fn journal_set_message_hook(journal_message_hook_fn hook) {
    if (refused_while_replaying("message hook")) return nullptr;
    const journal_message_hook_fn previous = journal_state.journal_message_hook;
    journal_state.journal_message_hook = hook;
    return previous;
}

journal_guard_hook_fn journal_set_guard_hook(journal_guard_hook_fn hook) {
    if (refused_while_replaying("guard hook")) return nullptr;
    const journal_guard_hook_fn previous = journal_state.journal_guard_hook;
    journal_state.journal_guard_hook = hook;
    return previous;
}

journal_transaction_hook_fn journal_set_transaction_hook(journal_transaction_hook_fn hook) {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal for a transaction hook");
        return nullptr;
    }
    if (refused_while_replaying("transaction hook")) return nullptr;
    const journal_transaction_hook_fn previous = journal->transaction_hook;
    journal->transaction_hook = hook;
    return previous;
}

void journal_is_replaying(std::uint8_t* flag_out) {
    const undo_journal* const journal = current();
    *flag_out = journal != nullptr ? journal->replaying : 0;
}

undo_journal* journal_current() {
    return current();
}

std::int32_t journal_current_number() {
    if (journal_state.journal_depth == 0) return -1;
    return journal_state.journal_stack[journal_state.journal_depth - 1];
}

// ---- Marks -----------------------------------------------------------------------------------

// A mark to take the next number: an undone mark, or, when the ring is full, the oldest mark,
// whose operations are given up first. Null when a new node is wanted.
static journal_mark* mark_for_reuse(undo_journal* journal) {
    journal_mark* const newest = journal->newest_mark;
    if (newest == nullptr) return nullptr;
    if (newest->id == -1) return newest;
    if (newest->newer->id == -1) return newest->newer;
    if (journal->max_marks == journal->mark_count) return newest->newer;
    return nullptr;
}

std::int32_t journal_mark_new() {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal for a new mark");
        return -1;
    }
    if (journal->replaying) {
        message("No new mark while the journal runs callbacks");
        return -1;
    }
    if (journal->max_marks == 0) return 0;
    if (journal->last_mark_id == INT32_MAX) {
        message("The journal has used up its mark numbers");
        return -1;
    }
    if ((journal->mark_count == 0) != (journal->newest_mark == nullptr)) {
        message("The journal's mark count %d disagrees with its ring", journal->mark_count);
        return -1;
    }
    if (journal->max_marks < journal->mark_count) {
        message("The journal holds %d marks, more than its limit of %d", journal->mark_count,
                journal->max_marks);
        return -1;
    }
    if (journal_mark* const reused = mark_for_reuse(journal); reused != nullptr) {
        journal_op* const ops = reused->ops;
        reused->ops = nullptr;
        mem_free(reused->label);
        reused->label = nullptr;
        journal->newest_mark = reused;
        reused->id = ++journal->last_mark_id;
        ops_give_up(journal, ops);
        return reused->id;
    }
    auto* const mark = static_cast<journal_mark*>(mem_alloc_pool1(sizeof(journal_mark)));
    if (mark == nullptr) {
        message("No memory for a new mark");
        return -1;
    }
    *mark = {};
    journal_mark* const newest = journal->newest_mark;
    if (newest == nullptr) {
        mark->older = mark->newer = mark;
    } else {
        mark->older = newest;
        mark->newer = newest->newer;
        newest->newer->older = mark;
        newest->newer = mark;
    }
    journal->newest_mark = mark;
    mark->id = ++journal->last_mark_id;
    ++journal->mark_count;
    return mark->id;
}

std::int32_t journal_max_marks() {
    const undo_journal* const journal = current();
    if (journal == nullptr || journal->replaying) {
        message("The mark limit cannot be read now (no journal, or callbacks run)");
        return 0;
    }
    return journal->max_marks;
}

std::int32_t journal_set_max_marks(std::int32_t n) {
    undo_journal* const journal = current();
    if (journal == nullptr || journal->replaying) {
        message("The mark limit cannot be set now (no journal, or callbacks run)");
        return 0;
    }
    if (n < 0) {
        message("A mark limit of %d is refused", n);
        return journal->max_marks;
    }
    const std::int32_t previous = journal->max_marks;
    while (journal->mark_count > n && journal->newest_mark != nullptr) mark_drop_oldest(journal);
    journal->max_marks = n;
    return previous;
}

// The next older live mark of a mark, null when the mark is the oldest live one.
static journal_mark* older_live_mark(const undo_journal* journal, const journal_mark* mark) {
    journal_mark* const older = mark->older;
    if (older == mark || older == journal->newest_mark || older->id <= 0) return nullptr;
    return older;
}

// Moves the operations of a released mark into the next older mark: kinds 5 and 6 are given
// up, a block save whose block also has a save under the older mark gives way to that copy,
// every other block save is renumbered, and the rest go in front of the older mark's
// operations in their order.
static void mark_ops_join_older(undo_journal* journal, journal_op* ops, journal_mark* older) {
    journal_op* kept_newest = nullptr;  // the operations that move, in their order
    journal_op* kept_oldest = nullptr;
    journal_op* dropped = nullptr;      // given up, newest first
    journal_op* kept_blocks = nullptr;  // block saves that give way to the older copy
    for (journal_op* op = ops; op != nullptr;) {
        journal_op* const older_op = op->older;
        op->older = op->newer = nullptr;
        journal_op** into = nullptr;
        if (op->kind == JOURNAL_OP_UNDO_KEPT || op->kind == JOURNAL_OP_VETO_KEPT) {
            into = &dropped;
        } else if (op->callback == journal_block_restore) {
            auto* const save = static_cast<saved_block*>(op->data);
            if (save->older_save != nullptr && save->older_save->mark_id == older->id)
                into = &kept_blocks;
            else
                save->mark_id = older->id;
        }
        if (into != nullptr) {
            // Appending at the oldest end keeps each list newest first.
            journal_op* tail = ops_oldest(*into);
            if (tail == nullptr) {
                *into = op;
            } else {
                tail->older = op;
                op->newer = tail;
            }
        } else if (kept_oldest == nullptr) {
            kept_newest = kept_oldest = op;
        } else {
            kept_oldest->older = op;
            op->newer = kept_oldest;
            kept_oldest = op;
        }
        op = older_op;
    }
    ops_give_up(journal, dropped);
    ops_give_up(journal, kept_blocks);
    if (kept_newest == nullptr) return;
    kept_oldest->older = older->ops;
    if (older->ops != nullptr) older->ops->newer = kept_oldest;
    older->ops = kept_newest;
}

std::int32_t journal_release_mark(std::int32_t id) {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to release mark %d in", id);
        return -1;
    }
    if (journal->replaying) {
        message("Mark %d cannot be released while the journal runs callbacks", id);
        return -1;
    }
    if (journal->mark_count == 0 || id < 1 || id > journal->last_mark_id)
        return JOURNAL_UNKNOWN_MARK;
    journal_mark* const mark = mark_find(journal, id);
    if (mark == nullptr) return JOURNAL_UNKNOWN_MARK;
    journal_mark* const older = older_live_mark(journal, mark);
    journal_op* const ops = mark->ops;
    mark->ops = nullptr;
    mark_unlink(journal, mark);
    // Without an older live mark (a lone mark, or the oldest one) nothing can take the
    // operations over: they can no longer be undone and are given up as by aging.
    if (older == nullptr)
        ops_give_up(journal, ops);
    else
        mark_ops_join_older(journal, ops, older);
    mark_free(mark);
    return 0;
}

std::int32_t journal_newest_mark_id() {
    const undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal for the newest mark");
        return -1;
    }
    if (journal->max_marks == 0 || journal->newest_mark == nullptr) return -1;
    return journal->newest_mark->id;
}

bool journal_newest_mark_empty() {
    const undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal for the newest mark");
        return false;
    }
    if (journal->max_marks == 0) return false;
    if (journal->pending_ops != nullptr) {
        message("Operations wait to be committed to the newest mark");
        return false;
    }
    const journal_mark* const mark = recording_mark(journal);
    return mark == nullptr || mark->ops == nullptr;
}

static void label_newest(const char* text, bool only_when_unlabelled) {
    const undo_journal* const journal = current();
    journal_mark* const mark =
        journal != nullptr && journal->max_marks != 0 ? recording_mark(journal) : nullptr;
    if (mark == nullptr) {
        message("No mark to label");
        return;
    }
    if (only_when_unlabelled && mark->label != nullptr) return;
    char* const copy = text != nullptr ? mem_strdup_pool1(text) : nullptr;
    if (text != nullptr && copy == nullptr) {
        message("No memory for a mark label");
        return;
    }
    mem_free(mark->label);
    mark->label = copy;
}

void journal_label_mark(const char* text) {
    label_newest(text, false);
}
void journal_label_mark_once(const char* text) {
    label_newest(text, true);
}

void journal_list_marks(std::int32_t* count_out, std::int32_t** numbers_out,
                        const char*** labels_out) {
    *count_out = 0;
    *numbers_out = nullptr;
    *labels_out = nullptr;
    const undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to list marks of");
        return;
    }
    if (journal->max_marks == 0 || journal->newest_mark == nullptr) return;
    std::int32_t live = 0;
    const journal_mark* mark = journal->newest_mark;
    for (std::int32_t k = 0; k < journal->mark_count; ++k, mark = mark->older)
        if (mark->id > 0) ++live;
    if (live == 0) return;
    auto* const numbers = static_cast<std::int32_t*>(mem_alloc(live * 4));
    auto* const labels =
        static_cast<const char**>(mem_alloc(live * static_cast<std::int32_t>(sizeof(char*))));
    if (numbers == nullptr || labels == nullptr) {
        mem_free(numbers);
        mem_free(labels);
        message("No memory for the list of %d marks", live);
        return;
    }
    std::int32_t n = 0;
    mark = journal->newest_mark;
    for (std::int32_t k = 0; k < journal->mark_count; ++k, mark = mark->older) {
        if (mark->id <= 0) continue;
        numbers[n] = mark->id;
        labels[n] = mark->label != nullptr ? mark->label : journal_default_label;
        ++n;
    }
    *count_out = live;
    *numbers_out = numbers;
    *labels_out = labels;
}

// ---- Recording -------------------------------------------------------------------------------

journal_op* journal_add_op(std::int32_t kind, void* data, journal_callback_fn callback,
                           journal_release_fn release, void* context) {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to record into");
        return nullptr;
    }
    // Data released with mem_free must be a live block of a pool that no memory tag frees.
    const char* suspicious = nullptr;
    if (journal_state.journal_message_hook != nullptr && release == mem_free) {
        const std::int32_t block_kind = mem_block_kind(data);
        if (block_kind < 0)
            suspicious = "is no live heap block";
        else if (block_kind == 0)
            suspicious = "is a block of the default pool";
    }
    if (journal->replaying && kind != JOURNAL_OP_DEFERRED) {
        message("No operation of kind %d can be recorded while the journal runs callbacks", kind);
        return nullptr;
    }
    // The deferred list belongs to no mark: a kind-2 operation is kept whenever a journal
    // exists, also inside the callbacks of a rollback that undid the newest mark.
    journal_op* op = nullptr;
    journal_mark* const mark = recording_mark(journal);
    const bool kept = mark != nullptr || kind == JOURNAL_OP_DEFERRED;
    if (kept) op = static_cast<journal_op*>(mem_alloc_pool1(sizeof(journal_op)));
    if (op == nullptr) {
        // Nothing is recorded: an action due at once runs now, and the data are given up.
        if (kind == JOURNAL_OP_DUE_ACTION && callback != nullptr) callback(data);
        if (release != nullptr) release(data);
        if (kept) message("No memory to record an operation of kind %d", kind);
        return nullptr;
    }
    *op = {nullptr, nullptr, callback, release, data, kind, context};
    journal_op** const head = kind == JOURNAL_OP_TRANSACTIONAL ? &journal->pending_ops
                              : kind == JOURNAL_OP_DEFERRED    ? &journal->deferred_ops
                                                               : &mark->ops;
    op->older = *head;
    if (*head != nullptr) (*head)->newer = op;
    *head = op;
    if (suspicious != nullptr) message("The data %p of a journal operation %s", data, suspicious);
    return op;
}

journal_op* journal_record_op(void* data, journal_callback_fn callback,
                              journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_UNDO, data, callback, release, nullptr);
}
journal_op* journal_record_op1(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_TRANSACTIONAL, data, callback, release, nullptr);
}
journal_op* journal_record_op2(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_DEFERRED, data, callback, release, nullptr);
}
journal_op* journal_record_op3(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_DUE_ACTION, data, callback, release, nullptr);
}
journal_op* journal_record_op4(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_VETO, data, callback, release, nullptr);
}
journal_op* journal_record_op5(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_UNDO_KEPT, data, callback, release, nullptr);
}
journal_op* journal_record_op6(void* data, journal_callback_fn callback,
                               journal_release_fn release) {
    return journal_add_op(JOURNAL_OP_VETO_KEPT, data, callback, release, nullptr);
}

// ---- Block saves -----------------------------------------------------------------------------

static saved_block** bucket_of(undo_journal* journal, const void* address) {
    return &journal->block_buckets[pointer_hash_mod(address, JOURNAL_BLOCK_BUCKETS)];
}

void* journal_block_restore(void* save_data) {
    auto* const save = static_cast<saved_block*>(save_data);
    std::memcpy(save->address, saved_block_image(save), save->length);
    return nullptr;
}

// Takes a save out: from its chain, where the older save of the block takes its place again,
// or from below a newer save of the same block. Then frees it.
static void save_block_release(void* save_data) {
    auto* const save = static_cast<saved_block*>(save_data);
    undo_journal* const journal =
        journal_state.running_journal != nullptr ? journal_state.running_journal : current();
    bool found = false;
    if (journal != nullptr) {
        saved_block** link = bucket_of(journal, save->address);
        for (; *link != nullptr && !found; link = &(*link)->next) {
            if (*link == save) {
                saved_block* const older = save->older_save;
                if (older != nullptr) older->next = save->next;
                *link = older != nullptr ? older : save->next;
                found = true;
                break;
            }
            for (saved_block* above = *link; above->older_save != nullptr;
                 above = above->older_save) {
                if (above->older_save == save) {
                    above->older_save = save->older_save;
                    found = true;
                    break;
                }
            }
        }
    }
    void* const address = save->address;
    mem_free(save);
    if (!found) message("The saved copy of block %p was in no chain of the journal", address);
}

void journal_save_block(void* address, std::uint32_t length) {
    undo_journal* const journal = current();
    if (journal == nullptr) {
        message("No current journal to save block %p in", address);
        return;
    }
    if (journal->replaying) {
        message("Block %p cannot be saved while the journal runs callbacks", address);
        return;
    }
    const journal_mark* const mark = recording_mark(journal);
    if (mark == nullptr) return;
    if (stack_address_test(address)) {
        message("Block %p lies on the stack and is not saved", address);
        return;
    }
    if (length > static_cast<std::uint32_t>(INT32_MAX) - sizeof(saved_block)) {
        message("Block %p of %u bytes is too long to save", address, length);
        return;
    }
    saved_block** link = bucket_of(journal, address);
    saved_block* older = nullptr;
    for (; *link != nullptr; link = &(*link)->next) {
        if ((*link)->address == address && (*link)->length == length) {
            older = *link;
            break;
        }
    }
    if (older != nullptr && older->mark_id == mark->id) return;  // one copy per block and mark
    auto* const save = static_cast<saved_block*>(
        mem_alloc_pool1(static_cast<std::int32_t>(sizeof(saved_block) + length)));
    if (save == nullptr) {
        message("No memory to save block %p of %u bytes", address, length);
        return;
    }
    *save = {address, older, nullptr, length, mark->id};
    std::memcpy(saved_block_image(save), address, length);
    if (older == nullptr) {
        save->next = *bucket_of(journal, address);
        *bucket_of(journal, address) = save;
    } else {
        // The new save takes the older one's place in the chain; the older hangs below it.
        save->next = older->next;
        older->next = nullptr;
        *link = save;
    }
    journal_add_op(JOURNAL_OP_UNDO, save, journal_block_restore, save_block_release, nullptr);
}
