// Checkpoint marks over the undo journal with the snapshots of their participants. The marks form
// one list from the oldest to the newest; the current mark is the one a new mark is chained to.
// A participant's snapshot is recorded in the journal as an undo operation (its restore callback)
// and a veto check (its check callback), so that a journal rollback to the mark restores it.
#include "objdb/checkpoints.h"

#include <cstdio>
#include <cstring>

#include "entitydb/handles.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/msgcode.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace {

struct Participant {
    checkpoint_callbacks callbacks;
    std::int32_t keep = 0;
};

}  // namespace

// A snapshot one participant took at a mark; beside the mark, whose list it forms.
struct checkpoint_snapshot {  // from pool 1
    std::int32_t participant;
    std::int32_t snapshot;
    checkpoint_snapshot* next;
};

struct checkpoint_mark {  // from pool 1
    checkpoint_mark* older;
    std::int32_t id;  // the journal's mark number
    char* name;       // own copy, or null
    std::int32_t inactive;
    std::int32_t tag;
    checkpoint_snapshot* snapshots;  // in the order taken
    checkpoint_mark* newer;
};

namespace {

struct CheckpointState {
    Participant participants[CHECKPOINT_PARTICIPANTS];
    std::int32_t count = 0;
    std::int32_t role_first = -1;
    std::int32_t role_last = -1;
    std::uint8_t initialised = 0;
    std::uint8_t session_participants = 0;  // checkpoint_participants_start has run
    checkpoint_mark* oldest = nullptr;
    checkpoint_mark* newest = nullptr;
    checkpoint_mark* current = nullptr;
};
constinit CheckpointState cp;

constexpr message_table checkpoint_messages[] = {
    {CHECKPOINT_INIT_FAILED, "The checkpoint services could not be started."},
    {CHECKPOINT_PARTICIPANT_INIT, "A checkpoint participant refused its start."},
    {CHECKPOINT_CREATE_FAILED, "No checkpoint could be made."},
    {CHECKPOINT_ROLLBACK_FAILED, "The session could not be returned to the checkpoint."},
    {CHECKPOINT_RELEASE_NOT_FOUND, "No checkpoint to release has that id or name."},
    {CHECKPOINT_ROLE0_TAKEN, "A checkpoint participant already takes its snapshot first."},
    {CHECKPOINT_ROLE1_TAKEN, "A checkpoint participant already takes its snapshot last."},
    {CHECKPOINT_TAG_NOT_FOUND, "No checkpoint has that id or name."},
    {CHECKPOINT_NAME_IN_USE, "An active checkpoint already has that name."},
    {CHECKPOINT_NOT_INITIALISED, "The checkpoint services are not started."},
    {CHECKPOINT_TABLE_FULL, "No room for a further checkpoint participant."},
    {0, nullptr},
};

// What a journal operation of a snapshot carries: the participant's index and the snapshot.
void* snapshot_data(std::int32_t participant, std::int32_t snapshot) {
    const std::uint64_t word =
        (static_cast<std::uint64_t>(participant) << 32) | static_cast<std::uint32_t>(snapshot);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}
void snapshot_from_data(void* data, std::int32_t* participant, std::int32_t* snapshot) {
    const auto word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    *participant = static_cast<std::int32_t>(word >> 32);
    *snapshot = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

// Whether a mark still holds the snapshot. A released mark's journal operations join the older
// mark's while its snapshots are freed: a rollback across them must pass them over, the older
// mark's own snapshots bringing the participant back.
bool snapshot_held(std::int32_t participant, std::int32_t snapshot) {
    for (const checkpoint_mark* mark = cp.oldest; mark != nullptr; mark = mark->newer)
        for (const checkpoint_snapshot* node = mark->snapshots; node != nullptr; node = node->next)
            if (node->participant == participant && node->snapshot == snapshot) return true;
    return false;
}

void* snapshot_restore_op(void* data) {
    std::int32_t participant = 0;
    std::int32_t snapshot = 0;
    snapshot_from_data(data, &participant, &snapshot);
    if (!snapshot_held(participant, snapshot)) return nullptr;
    if (auto restore = cp.participants[participant].callbacks.restore) restore(snapshot);
    return nullptr;
}

// A veto: a snapshot that can no longer be restored refuses the rollback across it.
constexpr char snapshot_refusal = 0;
void* snapshot_check_op(void* data) {
    std::int32_t participant = 0;
    std::int32_t snapshot = 0;
    snapshot_from_data(data, &participant, &snapshot);
    if (!snapshot_held(participant, snapshot)) return nullptr;
    auto check = cp.participants[participant].callbacks.check;
    if (check == nullptr || check(snapshot) == 0) return nullptr;
    return const_cast<char*>(&snapshot_refusal);
}

void snapshot_journal(std::int32_t participant, std::int32_t snapshot) {
    const bool keep = cp.participants[participant].keep != 0;
    void* data = snapshot_data(participant, snapshot);
    journal_add_op(keep ? JOURNAL_OP_UNDO_KEPT : JOURNAL_OP_UNDO, data, snapshot_restore_op,
                   nullptr, nullptr);
    journal_add_op(keep ? JOURNAL_OP_VETO_KEPT : JOURNAL_OP_VETO, data, snapshot_check_op, nullptr,
                   nullptr);
}

// Frees a snapshot through its participant. Every snapshot with a free callback is freed, valid
// or not: a snapshot that can no longer be restored still holds its participant's memory.
void snapshot_release(const checkpoint_snapshot* node) {
    if (auto free_snapshot = cp.participants[node->participant].callbacks.free)
        free_snapshot(node->snapshot);
}

void snapshots_free(checkpoint_snapshot* node) {
    while (node != nullptr) {
        checkpoint_snapshot* next = node->next;
        snapshot_release(node);
        mem_free(node);
        node = next;
    }
}

// Calls veto callback number k (0 before create, 1 after the snapshots, 2 before and 3 after a
// rollback) of every participant in index order; the first nonzero answer, else 0.
std::int32_t participants_call(std::int32_t k) {
    for (std::int32_t i = 0; i < cp.count; ++i) {
        const checkpoint_callbacks& c = cp.participants[i].callbacks;
        std::int32_t (*const veto[4])(std::int32_t) = {c.before_create, c.after_snapshots,
                                                       c.before_rollback, c.after_rollback};
        if (veto[k] == nullptr) continue;
        if (const std::int32_t answer = veto[k](c.arguments[k]); answer != 0) return answer;
    }
    return 0;
}

bool mark_usable(const checkpoint_mark* mark) {
    for (const checkpoint_snapshot* node = mark->snapshots; node != nullptr; node = node->next) {
        auto check = cp.participants[node->participant].callbacks.check;
        if (check != nullptr && check(node->snapshot) != 0) return false;
    }
    return true;
}

checkpoint_mark* mark_find(std::int32_t id, const char* name) {
    if (id == -1 && name == nullptr) return nullptr;
    for (checkpoint_mark* mark = cp.oldest; mark != nullptr; mark = mark->newer) {
        if (mark->inactive) continue;
        const bool named = name != nullptr && mark->name != nullptr;
        if (id != -1 ? mark->id == id : named && std::strcmp(mark->name, name) == 0) return mark;
    }
    return nullptr;
}

// Frees a mark. remove 0 only flags it inactive; remove 1 releases its snapshots and takes it out
// of the list. Both drop the journal mark, whose operations join the older mark's.
void mark_free(checkpoint_mark* mark, bool remove) {
    if (mark == cp.current && remove) cp.current = mark->older;
    (void)journal_release_mark(mark->id);
    if (!remove) {
        mark->inactive = 1;
        return;
    }
    snapshots_free(mark->snapshots);
    mem_free(mark->name);
    if (mark == cp.oldest) cp.oldest = mark->newer;
    if (mark == cp.newest) cp.newest = mark->older;
    if (mark->older != nullptr) mark->older->newer = mark->newer;
    if (mark->newer != nullptr) mark->newer->older = mark->older;
    mem_free(mark);
    if (cp.oldest == nullptr || cp.newest == nullptr) cp.oldest = cp.newest = nullptr;
}

// Frees every mark newer than the given one (all marks for null).
void marks_free_newer(checkpoint_mark* mark) {
    while (cp.newest != nullptr && cp.newest != mark) mark_free(cp.newest, true);
}

void marks_free_all() {
    while (cp.oldest != nullptr) mark_free(cp.oldest, true);
    cp.oldest = cp.newest = cp.current = nullptr;
}

std::int32_t module_init() {
    if (cp.oldest != nullptr) marks_free_all();
    cp.oldest = cp.newest = cp.current = nullptr;
    cp.count = 0;
    journal_init();
    message_range_register(CHECKPOINT_FACILITY, 5000, message_table_lookup, checkpoint_messages);
    cp.initialised = 1;
    return 0;
}

// Takes one participant's snapshot and appends it to the chain; answers the callback's result.
std::int32_t snapshot_take(std::int32_t index, checkpoint_snapshot*** tail) {
    auto take = cp.participants[index].callbacks.snapshot;
    if (take == nullptr) return 0;
    std::int32_t cell = 0;
    const std::int32_t status = take(&cell);
    if (status == 1) return 1;
    snapshot_journal(index, cell);
    auto* node = static_cast<checkpoint_snapshot*>(mem_alloc_pool1(sizeof(checkpoint_snapshot)));
    *node = {index, cell, nullptr};
    **tail = node;
    *tail = &node->next;
    return status;
}

// Takes the snapshots in order: role 0, the ordinary participants by index, role 1.
bool snapshots_take(checkpoint_snapshot** chain) {
    checkpoint_snapshot** tail = chain;
    auto ok = [&](std::int32_t index) {
        const std::int32_t status = snapshot_take(index, &tail);
        return status == 0 || status == 1;
    };
    if (cp.role_first >= 0 && !ok(cp.role_first)) return false;
    for (std::int32_t i = 0; i < cp.count; ++i)
        if (i != cp.role_first && i != cp.role_last && !ok(i)) return false;
    return cp.role_last < 0 || ok(cp.role_last);
}

void mark_link(std::int32_t id, const char* name, std::int32_t tag, checkpoint_snapshot* chain) {
    auto* mark = static_cast<checkpoint_mark*>(mem_alloc_pool1(sizeof(checkpoint_mark)));
    *mark = {nullptr, id,     name != nullptr ? mem_strdup_pool1(name) : nullptr, 0, tag,
             chain,   nullptr};
    marks_free_newer(cp.current);
    if (cp.current != nullptr) {
        cp.current->newer = mark;
        mark->older = cp.current;
    }
    if (cp.oldest == nullptr) cp.oldest = mark;
    cp.newest = mark;
    cp.current = mark;
}

}  // namespace

message_code checkpoint_participant_register(const checkpoint_callbacks& callbacks,
                                             std::int32_t role, std::int32_t keep,
                                             std::int32_t* index_out) {
    if (cp.count == 0 && module_init() != 0) return CHECKPOINT_INIT_FAILED;
    if (role == CHECKPOINT_ROLE_FIRST && cp.role_first >= 0) return CHECKPOINT_ROLE0_TAKEN;
    if (role == CHECKPOINT_ROLE_LAST && cp.role_last >= 0) return CHECKPOINT_ROLE1_TAKEN;
    if (cp.count == CHECKPOINT_PARTICIPANTS) return CHECKPOINT_TABLE_FULL;
    const std::int32_t index = cp.count++;
    cp.participants[index] = {callbacks, keep};
    *index_out = index;
    if (role == CHECKPOINT_ROLE_FIRST) cp.role_first = index;
    if (role == CHECKPOINT_ROLE_LAST) cp.role_last = index;
    if (callbacks.init != nullptr && callbacks.init(0) != 0) return CHECKPOINT_PARTICIPANT_INIT;
    return 0;
}

// A participant of the session that only takes, checks, restores and frees snapshots.
static void snapshots_register(std::int32_t (*take)(std::int32_t*),
                               std::int32_t (*check)(std::int32_t), void (*restore)(std::int32_t),
                               void (*free)(std::int32_t), std::int32_t role) {
    checkpoint_callbacks callbacks;
    callbacks.snapshot = take;
    callbacks.check = check;
    callbacks.restore = restore;
    callbacks.free = free;
    std::int32_t index = 0;
    (void)checkpoint_participant_register(callbacks, role, 0, &index);
}

void checkpoint_participants_start() {
    if (cp.session_participants) return;
    cp.session_participants = 1;
    snapshots_register(store_snapshot_take, store_snapshot_check, store_snapshot_restore,
                       store_snapshot_free, CHECKPOINT_ROLE_FIRST);
    snapshots_register(kernel_snapshot_take, kernel_snapshot_check, kernel_snapshot_restore,
                       kernel_snapshot_free, CHECKPOINT_ROLE_ORDINARY);
    // The handle tables record a page, a name object or a name table once per mark, before its
    // first change: each new mark starts their record anew, so that a rollback to it finds the
    // state of every one it changes (a name table recorded under an older mark would keep a
    // bucket that names an object the rollback freed).
    checkpoint_callbacks handles;
    handles.after_snapshots = [](std::int32_t) {
        for (std::int32_t segment = 0; segment < segment_count_get(); ++segment)
            segment_saved_marks_reset(segment);
        return 0;
    };
    std::int32_t index = 0;
    (void)checkpoint_participant_register(handles, CHECKPOINT_ROLE_ORDINARY, 0, &index);
}

std::int32_t checkpoint_create(std::int32_t tag, const char* name, std::int32_t* status_out) {
    *status_out = 0;
    if (!cp.initialised) {
        *status_out = CHECKPOINT_NOT_INITIALISED;
        return 0;
    }
    if (name != nullptr && mark_find(-1, name) != nullptr) {
        *status_out = CHECKPOINT_NAME_IN_USE;
        return 0;
    }
    if (participants_call(0) != 0) {
        *status_out = CHECKPOINT_CREATE_FAILED;
        return 0;
    }
    const std::int32_t id = journal_mark_new();
    if (id == -1) {
        *status_out = CHECKPOINT_CREATE_FAILED;
        return 0;
    }
    checkpoint_snapshot* chain = nullptr;
    if (!snapshots_take(&chain) || participants_call(1) != 0) {
        // Nothing has changed since the journal mark: undoing it only drops the snapshot
        // records; then the snapshots already taken are given back.
        journal_callback_fn callback = nullptr;
        void* result = nullptr;
        (void)journal_undo_to_mark(id, &callback, &result);
        snapshots_free(chain);
        *status_out = CHECKPOINT_CREATE_FAILED;
        return 0;
    }
    mark_link(id, name, tag, chain);
    return id;
}

message_code checkpoint_rollback(std::int32_t id, const char* name) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    checkpoint_mark* target = mark_find(id, name);
    if (target == nullptr) return CHECKPOINT_ROLLBACK_FAILED;
    if (participants_call(2) != 0) return CHECKPOINT_ROLLBACK_FAILED;
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    if (journal_return_to_mark(target->id, &callback, &result) != 0) {
        snapshots_free(target->snapshots);
        target->snapshots = nullptr;
        target->inactive = 1;
        return CHECKPOINT_ROLLBACK_FAILED;
    }
    marks_free_newer(target);
    // The rollback used up the snapshot records of the participants that do not keep them: they
    // are recorded again, so that the mark can be returned to once more.
    for (const checkpoint_snapshot* node = target->snapshots; node != nullptr; node = node->next)
        if (cp.participants[node->participant].keep == 0)
            snapshot_journal(node->participant, node->snapshot);
    cp.current = target;
    return participants_call(3) != 0 ? CHECKPOINT_ROLLBACK_FAILED : 0;
}

message_code checkpoint_rollback_to_tag(std::int32_t tag, std::int32_t* id_out) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    for (checkpoint_mark* mark = cp.current; mark != nullptr; mark = mark->older) {
        if (mark->inactive || mark->tag != tag) continue;
        *id_out = mark->id;
        return checkpoint_rollback(mark->id, nullptr);
    }
    return CHECKPOINT_ROLLBACK_FAILED;
}

message_code checkpoint_rollback_before(std::int32_t tag, std::int32_t id, std::int32_t* id_out) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    std::int32_t remembered = 0;
    for (const checkpoint_mark* mark = cp.oldest; mark != nullptr; mark = mark->newer) {
        if (mark->id == id) {
            *id_out = remembered;
            if (remembered == 0) return CHECKPOINT_ROLLBACK_FAILED;
            return checkpoint_rollback(remembered, nullptr);
        }
        if (!mark->inactive && mark->tag == tag) remembered = mark->id;
    }
    *id_out = 0;
    return 1;
}

message_code checkpoint_release(std::int32_t id, const char* name) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    checkpoint_mark* mark = mark_find(id, name);
    if (mark == nullptr) return CHECKPOINT_RELEASE_NOT_FOUND;
    mark_free(mark, mark == cp.newest);
    return 0;
}

message_code checkpoint_release_through(std::int32_t id, const char* name) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    checkpoint_mark* target = mark_find(id, name);
    if (target == nullptr) return CHECKPOINT_RELEASE_NOT_FOUND;
    while (target->older != nullptr && target->older->inactive) target = target->older;
    checkpoint_mark* const survivor = target->older;
    for (bool done = false; !done;) {
        checkpoint_mark* const newest = cp.newest;
        done = newest == target;
        mark_free(newest, true);
    }
    if (survivor != nullptr) {
        cp.newest = survivor;
        cp.current = survivor;
        survivor->newer = nullptr;
    } else {
        cp.oldest = cp.newest = cp.current = nullptr;
    }
    return 0;
}

message_code checkpoint_release_all() {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    marks_free_all();
    return 0;
}

message_code checkpoint_set_tag(std::int32_t id, const char* name, std::int32_t tag) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    checkpoint_mark* mark = mark_find(id, name);
    if (mark == nullptr) return CHECKPOINT_TAG_NOT_FOUND;
    mark->tag = tag;
    return 0;
}

message_code checkpoint_get_tag(std::int32_t id, const char* name, std::int32_t* tag_out) {
    if (!cp.initialised) return CHECKPOINT_NOT_INITIALISED;
    const checkpoint_mark* mark = mark_find(id, name);
    if (mark == nullptr) return CHECKPOINT_TAG_NOT_FOUND;
    *tag_out = mark->tag;
    return 0;
}

std::int32_t checkpoint_exists(std::int32_t id, const char* name) {
    if (!cp.initialised) return 0;
    const checkpoint_mark* mark = mark_find(id, name);
    return mark != nullptr && mark_usable(mark) ? 1 : 0;
}

std::int32_t checkpoint_tag_usable(std::int32_t tag) {
    if (!cp.initialised) return 0;
    for (const checkpoint_mark* mark = cp.oldest; mark != nullptr; mark = mark->newer)
        if (!mark->inactive && mark->tag == tag && mark_usable(mark)) return 1;
    return 0;
}

std::int32_t checkpoint_count_tag(std::int32_t tag) {
    if (!cp.initialised) return 0;
    std::int32_t count = 0;
    for (const checkpoint_mark* mark = cp.oldest; mark != nullptr; mark = mark->newer)
        if (!mark->inactive && mark->tag == tag) ++count;
    return count;
}

message_code checkpoint_create_tag0_ref(std::int32_t* id_out, std::int32_t* status_out) {
    *id_out = checkpoint_create(0, nullptr, status_out);
    return *status_out;
}
message_code checkpoint_create_tag1_ref(std::int32_t* id_out, std::int32_t* status_out) {
    *id_out = checkpoint_create(1, nullptr, status_out);
    return *status_out;
}
message_code checkpoint_rollback_ref(const std::int32_t* id, std::int32_t* status_out) {
    *status_out = checkpoint_rollback(*id, nullptr);
    return *status_out;
}
message_code checkpoint_rollback_to_tag0_ref(std::int32_t* status_out) {
    std::int32_t id = 0;
    *status_out = checkpoint_rollback_to_tag(0, &id);
    return *status_out;
}

void checkpoint_dump() {
    std::printf("Checkpoints: %d participants, first %d, last %d\n", cp.count, cp.role_first,
                cp.role_last);
    for (std::int32_t i = 0; i < cp.count; ++i) {
        const checkpoint_callbacks& c = cp.participants[i].callbacks;
        std::printf("  participant %d: init %p snapshot %p check %p restore %p free %p keep %d\n",
                    i, reinterpret_cast<void*>(c.init), reinterpret_cast<void*>(c.snapshot),
                    reinterpret_cast<void*>(c.check), reinterpret_cast<void*>(c.restore),
                    reinterpret_cast<void*>(c.free), cp.participants[i].keep);
    }
    std::printf("  oldest %p newest %p current %p\n", static_cast<void*>(cp.oldest),
                static_cast<void*>(cp.newest), static_cast<void*>(cp.current));
    const checkpoint_mark* mark = cp.oldest;
    const checkpoint_mark* last = nullptr;
    for (; mark != nullptr; last = mark, mark = mark->newer) {
        std::printf("  mark %p (older %p, newer %p): id %d inactive %d tag %d%s%s\n",
                    static_cast<const void*>(mark), static_cast<void*>(mark->older),
                    static_cast<void*>(mark->newer), mark->id, mark->inactive, mark->tag,
                    mark->name != nullptr ? " name " : "", mark->name != nullptr ? mark->name : "");
        for (const checkpoint_snapshot* node = mark->snapshots; node != nullptr; node = node->next)
            std::printf("    snapshot of participant %d: %d (next %p)\n", node->participant,
                        node->snapshot, static_cast<void*>(node->next));
    }
    if (last != cp.newest)
        std::printf("  the walk ended at %p, the newest mark is %p\n",
                    static_cast<const void*>(last), static_cast<void*>(cp.newest));
}
