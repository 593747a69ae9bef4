// Objects of the object store: start-up, ids and validity, creation and deletion, deep copies,
// class changes, handles, ownership and roots, store contexts, stubs with their reference
// records and loading, and walks over the object graph. The write barrier and the marks are in
// journal.cpp; the arena that holds the objects in arena.cpp.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/large_pages.h"
#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
struct StubRecord {
    std::uint32_t holder;
    std::uint32_t word;
};
// Handles let go one after another (counting up or down) by objects a step apart, of one
// container: a closing model lets go of a handle for each of its handled objects, mostly in the
// order they were given or its reverse, and the list holds them until the container is gone.
struct LetGoRun {
    std::uint32_t handle;       // the first
    std::uint32_t handle_step;  // 1, or 0xFFFFFFFF counting down (modulo 2^32)
    std::uint32_t object;       // the id of the object that held it
    std::uint32_t object_step;  // words to the next member's object, modulo 2^32
    std::uint32_t count;
    std::uint32_t container;
};
// Handles given in a row: a restore makes the objects of a class one after another, each of
// one size, and gives them handles counted one after another. A run keeps such objects' handles
// as the first object's id, the words between ids, the first handle and how many, so that a
// model's handles need no map entries; the maps keep the rest.
struct HandleRun {
    std::uint32_t first_id;
    std::uint32_t stride;  // words from one member's id to the next (0 while it has one)
    std::uint32_t first_handle;
    std::uint32_t count;  // members, those that have let go of their handle included
    std::uint32_t held;   // members that hold their handle still: the run goes at 0
};
// Runs kept at a time; a run of fewer members than RUN_KEPT makes way for a new one (its
// members go to the maps), so that the few kept are the long runs of restores.
constexpr std::size_t HANDLE_RUNS = 16;
constexpr std::uint32_t RUN_KEPT = 256;
// Objects a restore notes in a row under owners in a row: the objects of one class made one
// after another, each owned by the next of a row of owners of one size (an entity's node, a
// node's value block). A run keeps the first owner and object, the steps from one to the next and
// how many, so that those owners need no entries in the owned-object index. A run's entries go
// stale as the index's do, and walks check them the same way.
struct OwnedRun {
    std::uint32_t first_owner;
    std::uint32_t owner_step;  // words from one member's owner to the next, modulo 2^32 (the
                               // owners may run down); 0 while the run has one member
    std::uint32_t first_id;
    std::uint32_t id_step;
    std::uint32_t count;
    class_id cls;  // the class of the members
};
// Runs kept at a time; when all are taken the shortest one, if shorter than OWNED_RUN_KEPT,
// makes way for a new one (its members go to the index's map).
constexpr std::size_t OWNED_RUNS = 16;
constexpr std::uint32_t OWNED_RUN_KEPT = 256;
struct ObjectState {
    bool started = false;
    // An object's handle is in a run or in the maps; the maps come first (an object that let go
    // of its run handle and took another has it there).
    std::vector<HandleRun> handle_runs;     // ordered by id, their ids apart
    U32Map handle_of{U32Keys::object_ids};  // object id -> handle
    U32Map object_of{U32Keys::counted};     // handle -> object id
    std::uint32_t handles_coming = 0;       // handles a restore is about to give (see reserve)
    std::uint32_t own_handles = 0;          // last handle counted without an allocator
    handle_alloc_fn handle_alloc = nullptr;
    handle_retarget_fn handle_retarget = nullptr;
    handle_release_fn handle_release = nullptr;
    // Handles let go for good, each with the object that held it and the newest container
    // loaded at the time: given back only once that container is removed, so that no tag that
    // a model still loaded keeps of a deleted object comes to name another object.
    std::vector<LetGoRun> handles_let_go;
    std::vector<std::pair<std::uint32_t, void*>> roots;  // object id, name object
    U32Map contexts;  // object id -> context other than the default
    std::uint32_t context_current = STORE_DEFAULT_CONTEXT;
    U32Map sequence;  // owner id -> sequence number
    std::uint32_t next_sequence = 0;
    U32Map stub_slot;  // stub id -> index in stub_records
    std::vector<std::vector<StubRecord>> stub_records;
    std::vector<std::uint32_t> free_stub_slots;
    stub_load_fn stub_loader = nullptr;
    std::uint8_t walk_flag = 0;
    std::int64_t created_total = 0;  // objects made (creations undone taken back)
    std::int64_t deleted_total = 0;  // objects deleted (deletions undone taken back)
    // The owned-object index: for each owner id the ids noted under it, so that a walk of an
    // owner's objects does not walk the arena. An entry may have gone stale (the object freed
    // or given to another owner); walks and compactions drop those.
    // owner id -> the one id noted under it, or OWNED_LIST with the index of its list in
    // owned_lists once it has more: most owners own a single object, which needs no list.
    U32Map owned_slot{U32Keys::object_ids};
    std::vector<std::vector<std::uint32_t>> owned_lists;
    std::vector<std::uint32_t> free_owned_slots;
    std::uint32_t last_owner = 0;        // the owner noted last when it has a list, and the
    std::uint32_t last_owned_slot = 0;   // list: restores note the objects of one owner in a row
    std::uint64_t owned_entries = 0;     // entries of all the lists
    std::uint64_t owned_compact_at = 0;  // entries at which every list is compacted next
    std::vector<OwnedRun> owned_runs;
    std::uint32_t owners_coming = 0;  // owners a restore may note (see owners_reserve)
};
// Marks an owner's entry of the owned-object index that names a list rather than a single id.
constexpr std::uint32_t OWNED_LIST = 0x80000000u;
}  // namespace
static constinit ObjectState object_state;

// ---- Start-up -------------------------------------------------------------------------------
namespace objstore_detail {
void handles_reserve(std::uint32_t count) {
    // Most of a restore's handles go to runs: the maps are sized for the count only once they
    // are seen to fill (handle_map_put).
    object_state.handles_coming = count;
}
void owners_reserve(std::uint32_t count) {
    // Most of a restore's owners go to runs: the map is sized for the count only once it is
    // seen to fill (owner_note).
    object_state.owners_coming = count;
}
}  // namespace objstore_detail

void store_init_once() {
    if (object_state.started) return;
    object_state = {};
    object_state.started = true;
    mem_messages_register();  // the arrays the store hands out come from the heap
    arena_start();
    classes_start();
    attrs_start();
    collections_start();
    containers_start();
    setup_start();
    modelfile_start();
    histories_start();
    messages_register();
}
void store_startup_step1() {
    store_init_once();
}
void store_startup_step2() {
    store_init_once();
}
void runtime_module_init() {
    store_init_once();
}
void model_files_init_step() {
    store_init_once();
}

namespace objstore_detail {

persistent_object* require_live(const persistent_object* object, const char* file,
                                std::int32_t line) {
    if (!object_is_valid(object))
        report_error_code(file, line, STORE_INVALID_OBJECT, "%p is not a live stored object",
                          static_cast<const void*>(object));
    return const_cast<persistent_object*>(object);
}

persistent_object* object_new(class_id cls, std::uint32_t room_words, bool aligned8, bool fresh) {
    ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    def.frozen = true;
    const std::uint32_t id = arena_alloc(room_words, aligned8, fresh);
    persistent_object* object = arena_object(id);
    object->class_id = cls;
    ++def.live;
    ++def.created;
    ++object_state.created_total;
    if (journal_active()) {
        // Nothing needs an image of an object that a rollback removes.
        object->flags = OBJECT_FLAG_BARRIER;
        journal_creation(id);
    }
    return object;
}

}  // namespace objstore_detail

[[noreturn]] void object_word_range_report(const persistent_object* object, std::int32_t word) {
    report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE, "word %d of %s object %u of %u words",
                      word, class_name(object->class_id), object_id(object), object->word_count);
}

persistent_object* object_ref(const persistent_object* object, std::int32_t word) {
    return object_at(object_word(object, word));
}

void object_ref_set(persistent_object* object, std::int32_t word, persistent_object* target) {
    if (target != nullptr) require_live(target, __FILE__, __LINE__);
    object_word_set(object, word, object_id(target));
    if (target != nullptr && object_is_stub(target)) stub_reference_record(target, object, word);
}

double object_double(const persistent_object* object, std::int32_t word) {
    object_word(object, word + 1);
    double value;
    std::memcpy(&value, object_words(object) + word, sizeof value);
    return value;
}

void object_double_set(persistent_object* object, std::int32_t word, double value) {
    object_word(object, word + 1);
    object_barrier(object);
    std::memcpy(object_words(object) + word, &value, sizeof value);
}

// ---- Creation -------------------------------------------------------------------------------
persistent_object* object_create(class_id cls) {
    store_init_once();
    const ClassDef& def = class_def_checked(cls, __FILE__, __LINE__);
    switch (def.kind) {
        case KIND_BLOCK:
            return value_block_create(cls, 0);
        case KIND_TEXT: {
            persistent_object* record = object_new(cls, 1, false, false);
            object_words(record)[0] = 1;  // the empty text: its terminating zero alone
            return record;
        }
        case KIND_COLLECTION: {
            const std::uint8_t kind = def.collection_kind;
            if (kind == 0)
                report_error_code(__FILE__, __LINE__, STORE_NOT_A_COLLECTION,
                                  "objects of %s are not made directly", def.name.c_str());
            persistent_object* set = object_new(cls, 1, false, false);
            object_words(set)[0] = collection_new(kind);
            return set;
        }
        default:
            return object_new(cls, static_cast<std::uint32_t>(def.word_kinds.size()), false, false);
    }
}

static void context_put(persistent_object* object, std::uint32_t context) {
    const std::uint32_t id = object_id(object);
    const std::uint32_t* previous = object_state.contexts.find(id);
    if (journal_active()) journal_record(LOG_CONTEXT, id, previous == nullptr ? 0 : *previous);
    if (context == STORE_DEFAULT_CONTEXT || context == 0) {
        object_state.contexts.erase(id);
        object->store_state &= ~STATE_CONTEXT;
    } else {
        object_state.contexts.put(id, context);
        object->store_state |= STATE_CONTEXT;
    }
}

persistent_object* object_create_in(class_id cls, std::uint32_t context) {
    persistent_object* object = object_create(cls);
    if (context != STORE_DEFAULT_CONTEXT && context != 0) context_put(object, context);
    return object;
}

namespace objstore_detail {

// Copies one object, leaving its owned words pointing at the originals.
static persistent_object* copy_shallow(persistent_object* object) {
    const ClassDef& def = class_def_checked(object->class_id, __FILE__, __LINE__);
    persistent_object* copy = nullptr;
    switch (def.kind) {
        case KIND_BLOCK: {
            const std::int32_t count = value_block_count(object);
            copy = value_block_create(object->class_id, count);
            const std::size_t bytes = static_cast<std::size_t>(count) * def.element_words * 4;
            std::memcpy(value_block_elements(copy), value_block_elements(object), bytes);
            break;
        }
        case KIND_COLLECTION: {
            copy = object_new(object->class_id, 1, false, false);
            const std::uint32_t slot = collection_new(def.collection_kind);
            object_words(copy)[0] = slot;
            Collection& into = collection_slot(slot);
            const Collection& from = collection_of(object);
            into = from;
            break;
        }
        default:
            copy = object_new(object->class_id, object->word_count, false, false);
            std::memcpy(object_words(copy), object_words(object),
                        static_cast<std::size_t>(object_used_words(object)) * 4);
            break;
    }
    copy->owner = object->owner;
    owner_note(copy);
    copy->flags |= object->flags & ~OBJECT_FLAG_BARRIER;
    return copy;
}

persistent_object* object_copy_deep(persistent_object* object, std::uint32_t context) {
    require_live(object, __FILE__, __LINE__);
    persistent_object* top = copy_shallow(object);
    // Copies of owned objects, made breadth first: each copy replaces the original in its
    // holder's copy, and an owned object whose owner was the original's holder is owned by the
    // holder's copy.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending{
        {object_id(object), object_id(top)}};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        persistent_object* original = arena_object(pending[next].first);
        persistent_object* copy = arena_object(pending[next].second);
        const std::uint32_t words = object_used_words(copy);
        for (std::uint32_t word = 0; word < words; ++word) {
            if (object_word_kind(copy, word) != WORD_OWNED) continue;
            persistent_object* owned = object_at_checked(object_words(copy)[word]);
            if (owned == nullptr) continue;
            persistent_object* owned_copy = copy_shallow(owned);
            if (owned->owner == object_id(original)) {
                owned_copy->owner = object_id(copy);
                owner_note(owned_copy);
            }
            object_words(copy)[word] = object_id(owned_copy);
            pending.emplace_back(object_id(owned), object_id(owned_copy));
        }
    }
    if (context != STORE_DEFAULT_CONTEXT && context != 0) context_put(top, context);
    return top;
}

}  // namespace objstore_detail

persistent_object* object_copy(persistent_object* object) {
    return object_copy_deep(object, object_context_get(object));
}
persistent_object* object_clone(persistent_object* object) {
    return object_copy(object);
}
persistent_object* object_resolve(persistent_object* object) {
    return object_copy(object);
}
persistent_object* object_copy_in(persistent_object* object, std::uint32_t context) {
    return object_copy_deep(object, context);
}

// ---- Deletion -------------------------------------------------------------------------------
static void stub_records_drop(std::uint32_t stub);

// Takes away the handle, root, context and sequence number of an object being deleted.
static void side_entries_drop(persistent_object* object) {
    const std::uint32_t id = object_id(object);
    if (object->store_state & STATE_HANDLE) {
        const std::uint32_t handle = handle_association_clear(object);
        // Under a mark the handle waits for the mark's release (a rollback gives it back).
        if (handle != 0 && !journal_active()) handle_release_unheld(handle, object);
    }
    if (object->store_state & STATE_ROOT) object_root_release(object);
    if (object->store_state & STATE_CONTEXT) context_put(object, STORE_DEFAULT_CONTEXT);
    if (object->store_state & STATE_SEQUENCE) {
        object_state.sequence.erase(id);
        object->store_state &= ~STATE_SEQUENCE;
    }
    if (object_state.stub_slot.find(id) != nullptr) stub_records_drop(id);
}

static void destroy(persistent_object* object) {
    const std::uint32_t id = object_id(object);
    side_entries_drop(object);
    ClassDef* def = class_def(object->class_id);
    --def->live;
    ++def->deleted;
    ++object_state.deleted_total;
    if (journal_active()) {
        // Kept in place for a rollback; with the barrier bit clear, a write through a stale
        // pointer reaches object_mark_modified and is reported there.
        object->store_state |= STATE_DELETED;
        object->flags &= ~OBJECT_FLAG_BARRIER;
        journal_record(LOG_DELETE, id);
    } else {
        object_release_side(id);
    }
}

void object_delete(persistent_object* object) {
    if (object == nullptr) return;
    require_live(object, __FILE__, __LINE__);
    std::vector<std::uint32_t> pending{object_id(object)};
    while (!pending.empty()) {
        persistent_object* next = object_at_checked(pending.back());
        pending.pop_back();
        if (next == nullptr) continue;
        if (store_routine hook = class_named_callback(next->class_id, CLASS_HOOK_DELETE)) {
            reinterpret_cast<object_hook_fn>(hook)(next);
            if (!object_is_valid(next)) continue;
        }
        const std::uint32_t words = object_used_words(next);
        for (std::uint32_t word = 0; word < words; ++word)
            if (object_word_kind(next, word) == WORD_OWNED && object_words(next)[word] != 0)
                pending.push_back(object_words(next)[word]);
        destroy(next);
    }
}

namespace objstore_detail {

void object_release_side(std::uint32_t id) {
    persistent_object* object = arena_object(id);
    if (class_def(object->class_id) != nullptr &&
        class_def(object->class_id)->kind == KIND_COLLECTION)
        collection_free(object_words(object)[0]);
    arena_free(id);
}

void object_revive(std::uint32_t id) {
    persistent_object* object = arena_object(id);
    object->store_state &= ~STATE_DELETED;
    ClassDef* def = class_def(object->class_id);
    ++def->live;
    --def->deleted;
    --object_state.deleted_total;
}

static std::uint32_t handle_unrecord(std::uint32_t id);

void object_unmake(std::uint32_t id) {
    persistent_object* object = arena_object(id);
    // A handle given to an object made after the newest mark has no entry of its own: it goes
    // with the object.
    if (object->store_state & STATE_HANDLE) {
        (void)handle_unrecord(id);
        object->store_state &= ~STATE_HANDLE;
    }
    ClassDef* def = class_def(object->class_id);
    --def->live;
    --def->created;
    --object_state.created_total;
    if (object_state.stub_slot.find(id) != nullptr) stub_records_drop(id);
    object_release_side(id);
}

}  // namespace objstore_detail

std::uint8_t object_is_stub(const persistent_object* object) {
    if (!object_is_valid(object)) return 0;
    return class_is_a(object->class_id, stub_class);
}

std::int32_t object_size(const persistent_object* object) {
    require_live(object, __FILE__, __LINE__);
    return static_cast<std::int32_t>(sizeof(persistent_object) + object_used_words(object) * 4);
}

void object_class_set(persistent_object* object, class_id cls) {
    require_live(object, __FILE__, __LINE__);
    ClassDef& to = class_def_checked(cls, __FILE__, __LINE__);
    ClassDef& from = *class_def(object->class_id);
    if (to.kind != KIND_PLAIN || from.kind != KIND_PLAIN ||
        to.word_kinds.size() > object->word_count)
        report_error_code(__FILE__, __LINE__, STORE_CLASS_CHANGE,
                          "object %u of %s (%u words) cannot become %s (%zu words)",
                          object_id(object), from.name.c_str(), object->word_count, to.name.c_str(),
                          to.word_kinds.size());
    if (cls == object->class_id) return;
    object_barrier(object);
    // Words the new class does not use are cleared, so that they read zero if it grows again.
    for (std::size_t word = to.word_kinds.size(); word < object->word_count; ++word)
        object_words(object)[word] = 0;
    --from.live;
    ++to.live;
    to.frozen = true;
    object->class_id = cls;
}

// ---- Handles --------------------------------------------------------------------------------
namespace objstore_detail {

// The run whose members' ids include `id`, with the member's handle; null when none does.
static HandleRun* run_of_id(std::uint32_t id, std::uint32_t* handle_out) {
    std::vector<HandleRun>& runs = object_state.handle_runs;
    auto after =
        std::upper_bound(runs.begin(), runs.end(), id,
                         [](std::uint32_t at, const HandleRun& run) { return at < run.first_id; });
    if (after == runs.begin()) return nullptr;
    HandleRun& run = *(after - 1);
    const std::uint32_t offset = id - run.first_id;
    const std::uint32_t index =
        run.stride == 0 ? (offset == 0 ? 0 : run.count) : offset / run.stride;
    if (index >= run.count || (run.stride != 0 && offset % run.stride != 0)) return nullptr;
    *handle_out = run.first_handle + index;
    return &run;
}

// The handle the object of `id` holds, 0 for none.
static std::uint32_t handle_held(std::uint32_t id) {
    if (const std::uint32_t* handle = object_state.handle_of.find(id)) return *handle;
    if (!(arena_object(id)->store_state & STATE_HANDLE)) return 0;
    std::uint32_t handle = 0;
    return run_of_id(id, &handle) != nullptr ? handle : 0;
}

// The id of the object that holds `handle`, 0 for none. A run's member that let go of the
// handle no longer holds it: it is asked.
static std::uint32_t handle_holder(std::uint32_t handle) {
    if (const std::uint32_t* id = object_state.object_of.find(handle)) return *id;
    const std::uint32_t top = arena_top();
    for (const HandleRun& run : object_state.handle_runs) {
        if (handle < run.first_handle || handle - run.first_handle >= run.count) continue;
        const std::uint32_t id = run.first_id + (handle - run.first_handle) * run.stride;
        if (id < top && arena_is_start(id) && (arena_object(id)->store_state & STATE_HANDLE) &&
            object_state.handle_of.find(id) == nullptr)
            return id;
    }
    return 0;
}

static void handle_map_put(std::uint32_t id, std::uint32_t handle) {
    ObjectState& s = object_state;
    // A restore whose handles do not run fills the maps: they are sized once for all it gives.
    constexpr std::uint32_t SEEN_TO_FILL = 1024;
    if (s.handles_coming > 0 && s.handle_of.size() >= SEEN_TO_FILL) {
        s.handle_of.reserve(s.handles_coming);
        s.object_of.reserve(s.handles_coming);
        s.handles_coming = 0;
    }
    s.handle_of.put(id, handle);
    s.object_of.put(handle, id);
}

// Moves the members of a run that hold their handle into the maps, and drops the run.
static void run_dissolve(std::size_t at) {
    const HandleRun run = object_state.handle_runs[at];
    object_state.handle_runs.erase(object_state.handle_runs.begin() +
                                   static_cast<std::ptrdiff_t>(at));
    const std::uint32_t top = arena_top();
    for (std::uint32_t index = 0; index < run.count; ++index) {
        const std::uint32_t id = run.first_id + index * run.stride;
        if (id < top && arena_is_start(id) && (arena_object(id)->store_state & STATE_HANDLE) &&
            object_state.handle_of.find(id) == nullptr)
            handle_map_put(id, run.first_handle + index);
    }
}

// Records the handle of an object that holds none: at the end of the newest run when it follows
// it, in a new run when it lies past every run, else in the maps.
static void handle_record(std::uint32_t id, std::uint32_t handle) {
    std::vector<HandleRun>& runs = object_state.handle_runs;
    if (!runs.empty()) {
        HandleRun& last = runs.back();
        const bool follows = handle == last.first_handle + last.count &&
                             (last.stride == 0 ? id > last.first_id
                                               : id == last.first_id + last.count * last.stride);
        if (follows) {
            if (last.stride == 0) last.stride = id - last.first_id;
            ++last.count;
            ++last.held;
            return;
        }
    }
    if (!runs.empty() && runs.back().count < RUN_KEPT) run_dissolve(runs.size() - 1);
    const bool past_every_run =
        runs.empty() || id > runs.back().first_id + (runs.back().count - 1) * runs.back().stride;
    if (runs.size() < HANDLE_RUNS && past_every_run) {
        runs.push_back({id, 0, handle, 1, 1});
        return;
    }
    handle_map_put(id, handle);
}

// Takes the object's handle away from the run or the maps; answers it (0 when it held none).
static std::uint32_t handle_unrecord(std::uint32_t id) {
    ObjectState& s = object_state;
    if (const std::uint32_t handle = s.handle_of.take(id)) {
        s.object_of.erase_if_value(handle, id);
        return handle;
    }
    if (!(arena_object(id)->store_state & STATE_HANDLE)) return 0;
    std::uint32_t handle = 0;
    HandleRun* run = run_of_id(id, &handle);
    if (run == nullptr) return 0;
    if (--run->held == 0) s.handle_runs.erase(s.handle_runs.begin() + (run - s.handle_runs.data()));
    return handle;
}

void handle_association_set(persistent_object* object, std::uint32_t handle) {
    const std::uint32_t id = object_id(object);
    if (object->store_state & STATE_HANDLE) (void)handle_unrecord(id);
    handle_record(id, handle);
    object->store_state |= STATE_HANDLE;
    if (journal_active() && !journal_made_since_newest_mark(id))
        journal_record(LOG_HANDLE_SET, id, handle);
}

std::uint32_t handle_association_clear(persistent_object* object) {
    const std::uint32_t id = object_id(object);
    const std::uint32_t handle = handle_unrecord(id);
    if (handle == 0) return 0;
    if (journal_active()) journal_record(LOG_HANDLE_CLEAR, id, handle);
    object->store_state &= ~STATE_HANDLE;
    return handle;
}

void undo_handle_set(std::uint32_t id, std::uint32_t handle) {
    if (handle_held(id) == handle) (void)handle_unrecord(id);
    arena_object(id)->store_state &= ~STATE_HANDLE;
}

void handle_release_unheld(std::uint32_t handle, persistent_object* object) {
    if (object_state.handle_release == nullptr) return;
    const std::uint32_t id = object_id(object);
    const std::uint32_t container = container_newest_loaded();
    std::vector<LetGoRun>& runs = object_state.handles_let_go;
    if (!runs.empty()) {
        LetGoRun& last = runs.back();
        const std::uint32_t step = handle - last.handle;
        if (last.container == container && last.count == 1 && id != last.object &&
            (step == 1 || step == 0xFFFFFFFFu)) {
            last.handle_step = step;
            last.object_step = id - last.object;
            last.count = 2;
            return;
        }
        if (last.container == container && last.count > 1 &&
            handle == last.handle + last.count * last.handle_step &&
            id == last.object + last.count * last.object_step) {
            ++last.count;
            return;
        }
    }
    runs.push_back({handle, 1, id, 0, 1, container});
}

void handles_let_go_release() {
    // The handles of a closed model have mostly left the map: without their tombstones each
    // look-up below stops at once.
    object_state.object_of.shrink_to_keys();
    std::vector<LetGoRun>& waiting = object_state.handles_let_go;
    std::size_t kept = 0;
    for (const LetGoRun& let_go : waiting) {
        if (container_is_loaded(let_go.container)) {
            waiting[kept++] = let_go;
            continue;
        }
        if (object_state.handle_release == nullptr) continue;
        for (std::uint32_t index = 0; index < let_go.count; ++index) {
            const std::uint32_t handle = let_go.handle + index * let_go.handle_step;
            if (handle_holder(handle) == 0)
                object_state.handle_release(
                    handle, arena_object(let_go.object + index * let_go.object_step));
        }
    }
    waiting.resize(kept);
    // The list of a model that closed goes back whole rather than waiting, empty, for the next.
    if (waiting.capacity() > 2 * kept + 1024) std::vector<LetGoRun>(waiting).swap(waiting);
}

// A rollback records nothing, so the undo of a removal is the association made again.
void undo_handle_clear(std::uint32_t id, std::uint32_t handle) {
    handle_association_set(arena_object(id), handle);
}

}  // namespace objstore_detail

void store_handle_callbacks_set(handle_alloc_fn alloc, handle_retarget_fn retarget) {
    object_state.handle_alloc = alloc;
    object_state.handle_retarget = retarget;
}

void store_handle_release_set(handle_release_fn release) {
    object_state.handle_release = release;
}

std::uint32_t object_to_handle(persistent_object* object) {
    if (object == nullptr) return 0;
    require_live(object, __FILE__, __LINE__);
    if (object->store_state & STATE_HANDLE) return handle_held(object_id(object));
    const std::uint32_t handle = object_state.handle_alloc != nullptr
                                     ? object_state.handle_alloc(object)
                                     : ++object_state.own_handles;
    if (handle != 0) handle_association_set(object, handle);
    return handle;
}

std::uint32_t object_handle_peek(const persistent_object* object) {
    // The object's state says whether it has a handle: most objects have none, and the map is
    // asked only for those that do.
    if (object == nullptr || !(object->store_state & STATE_HANDLE)) return 0;
    return handle_held(object_id(object));
}

persistent_object* store_handle_object(std::uint32_t handle) {
    const std::uint32_t id = handle_holder(handle);
    return id == 0 ? nullptr : object_at_checked(id);
}

std::uint8_t store_handle_is_live(std::uint32_t handle) {
    persistent_object* object = store_handle_object(handle);
    return object != nullptr && !object_is_stub(object) ? 1 : 0;
}

std::uint8_t store_handle_is_kept(std::uint32_t handle) {
    return store_handle_object(handle) != nullptr ? 1 : 0;
}

// ---- Ownership and roots --------------------------------------------------------------------
persistent_object* object_owner(const persistent_object* object) {
    if (object == nullptr) return nullptr;
    return object_at(object->owner);
}

persistent_object* object_root_owner(const persistent_object* object) {
    if (object == nullptr || object->owner == 0) return nullptr;
    const persistent_object* at = object;
    // object_owner_set refuses cycles, so the chain ends.
    while (at->owner != 0 && at->owner != object_id(at)) at = arena_object(at->owner);
    return const_cast<persistent_object*>(at);
}

void object_owner_set(persistent_object* object, persistent_object* owner) {
    require_live(object, __FILE__, __LINE__);
    if (owner != nullptr) {
        require_live(owner, __FILE__, __LINE__);
        for (const persistent_object* at = owner; at != object;) {
            if (at->owner == 0 || at->owner == object_id(at)) break;
            at = arena_object(at->owner);
            if (at == object)
                report_error_code(__FILE__, __LINE__, STORE_BAD_DEFINITION,
                                  "owning object %u by %u would close an owner cycle",
                                  object_id(object), object_id(owner));
        }
    }
    object_barrier(object);
    object->owner = object_id(owner);
    owner_note(object);
    if ((class_flags(object->class_id) & CLASS_FLAG_HANDLED) &&
        !(object->store_state & STATE_HANDLE))
        object_to_handle(object);
}

void object_make_root(persistent_object* object, void* name_object) {
    require_live(object, __FILE__, __LINE__);
    if (object->store_state & STATE_ROOT) object_root_release(object);
    object_state.roots.emplace_back(object_id(object), name_object);
    object->store_state |= STATE_ROOT;
    if (journal_active()) journal_record(LOG_ROOT_ADD, object_id(object));
}

void object_root_release(persistent_object* object) {
    if (object == nullptr || !(object->store_state & STATE_ROOT)) return;
    const std::uint32_t id = object_id(object);
    auto& roots = object_state.roots;
    const auto at = std::find_if(roots.begin(), roots.end(),
                                 [id](const auto& root) { return root.first == id; });
    if (at == roots.end()) return;
    if (journal_active()) {
        std::uint32_t words[2] = {0, 0};
        std::memcpy(words, &at->second, sizeof at->second);
        journal_record(LOG_ROOT_REMOVE, id, journal_image(words, 2));
    }
    roots.erase(at);
    object->store_state &= ~STATE_ROOT;
}

std::uint8_t object_is_root(const persistent_object* object) {
    return object != nullptr && (object->store_state & STATE_ROOT) ? 1 : 0;
}

void* object_root_name(const persistent_object* object) {
    const std::uint32_t id = object_id(object);
    for (const auto& root : object_state.roots)
        if (root.first == id) return root.second;
    return nullptr;
}

namespace objstore_detail {

// A rollback records nothing, so the undo of a new root is its release.
void undo_root_add(std::uint32_t id) {
    object_root_release(arena_object(id));
}

void undo_root_remove(std::uint32_t id, void* name) {
    object_state.roots.emplace_back(id, name);
    arena_object(id)->store_state |= STATE_ROOT;
}

void roots_each(void (*visit)(std::uint32_t id, void* name, void* user), void* user) {
    for (const auto& root : object_state.roots) visit(root.first, root.second, user);
}

}  // namespace objstore_detail

void object_adopt(persistent_object* object, persistent_object* target) {
    require_live(target, __FILE__, __LINE__);
    persistent_object* root = object_root_owner(target);
    object_owner_set(object, root != nullptr ? root : target);
    const std::uint32_t context = object_context_get(target);
    if (context != object_context_get(object)) context_put(object, context);
}

namespace objstore_detail {

// Entries of the index at which every list is compacted: twice the live objects, so that the
// index stays proportional to what the store holds however many models come and go.
static std::uint64_t owned_compact_limit() {
    const std::int64_t live = object_state.created_total - object_state.deleted_total;
    return 2 * static_cast<std::uint64_t>(live > 0 ? live : 0) + 4096;
}

// Whether a noted id is still an object of the owner.
static bool still_owned(std::uint32_t owner_id, std::uint32_t id, std::uint32_t top) {
    // A noted id may since lie inside another chunk: the top comes down when a model closes.
    if (id >= top || id == owner_id || !arena_is_start(id)) return false;
    const persistent_object* object = arena_object(id);
    return object_live(object) && object->owner == owner_id;
}

// The ids of a list that the owner still owns, in id order (the order of the arena, in which
// walks have always visited them), each once.
static void owned_list_compact(std::uint32_t owner_id, std::vector<std::uint32_t>& list) {
    const std::uint32_t top = arena_top();
    std::size_t kept = 0;
    for (std::uint32_t id : list)
        if (still_owned(owner_id, id, top)) list[kept++] = id;
    list.resize(kept);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Drops the index entry of an owner that owns nothing any more.
static void owned_entry_drop(std::uint32_t owner_id, std::uint32_t value) {
    ObjectState& s = object_state;
    if (value & OWNED_LIST) {
        std::vector<std::uint32_t>().swap(s.owned_lists[value & ~OWNED_LIST]);
        s.free_owned_slots.push_back(value & ~OWNED_LIST);
    }
    s.owned_slot.erase(owner_id);
    if (s.last_owner == owner_id) s.last_owner = 0;
}

static void owned_index_compact() {
    ObjectState& s = object_state;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // owner id, entry
    s.owned_slot.each(
        [&](std::uint32_t owner, std::uint32_t value) { entries.emplace_back(owner, value); });
    s.owned_entries = 0;
    const std::uint32_t top = arena_top();
    for (const auto& [owner, value] : entries) {
        std::size_t kept = 1;
        if (value & OWNED_LIST) {
            std::vector<std::uint32_t>& list = s.owned_lists[value & ~OWNED_LIST];
            owned_list_compact(owner, list);
            kept = list.size();
        } else if (!still_owned(owner, value, top)) {
            kept = 0;
        }
        if (kept == 0) owned_entry_drop(owner, value);
        s.owned_entries += kept;
    }
    s.last_owner = 0;
    s.owned_compact_at = s.owned_entries + owned_compact_limit();
}

// The list of an owner noted under it before, made from its single id when it has none yet.
static std::uint32_t owned_list_of(std::uint32_t* entry) {
    ObjectState& s = object_state;
    if (*entry & OWNED_LIST) return *entry & ~OWNED_LIST;
    const std::uint32_t slot = slot_take(s.owned_lists, s.free_owned_slots);
    s.owned_lists[slot].assign(1, *entry);
    *entry = slot | OWNED_LIST;
    return slot;
}

static void owned_note(std::uint32_t owner, std::uint32_t id) {
    ObjectState& s = object_state;
    if (owner != s.last_owner) {
        // A restore whose owners do not run fills the map: it is sized once for all it brings.
        constexpr std::uint32_t SEEN_TO_FILL = 1024;
        if (s.owners_coming > 0 && s.owned_slot.size() >= SEEN_TO_FILL) {
            s.owned_slot.reserve(s.owners_coming);
            s.owners_coming = 0;
        }
        std::uint32_t* entry = s.owned_slot.find(owner);
        if (entry == nullptr && id < OWNED_LIST) {
            s.owned_slot.put(owner, id);
            if (++s.owned_entries > s.owned_compact_at) owned_index_compact();
            return;
        }
        if (entry != nullptr && !(*entry & OWNED_LIST) && *entry == id) return;
        std::uint32_t slot = 0;
        if (entry != nullptr) {
            slot = owned_list_of(entry);
        } else {
            slot = slot_take(s.owned_lists, s.free_owned_slots);
            s.owned_slot.put(owner, slot | OWNED_LIST);
        }
        s.last_owner = owner;
        s.last_owned_slot = slot;
    }
    std::vector<std::uint32_t>& list = s.owned_lists[s.last_owned_slot];
    if (!list.empty() && list.back() == id) return;
    list.push_back(id);
    if (++s.owned_entries > s.owned_compact_at) owned_index_compact();
}

void owner_note(const persistent_object* object) {
    if (object->owner != 0) owned_note(object->owner, object_id(object));
}

// Whether `count` owners `step` apart (a signed step modulo 2^32) span less than 2^31 words,
// so that an owner's offset from the first reads as a signed 32-bit number.
static bool owned_run_spans(std::uint32_t step, std::uint32_t count) {
    const std::int64_t size = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(step)));
    return size * count < (std::int64_t{1} << 31);
}

// The member of the run owned by `owner`, 0 when the run has none.
static std::uint32_t owned_run_member(const OwnedRun& run, std::uint32_t owner) {
    const std::uint32_t offset = owner - run.first_owner;
    if (offset == 0) return run.first_id;
    if (run.count < 2) return 0;
    // The owners step by a signed amount: offset / step counted the same way.
    const auto step = static_cast<std::int32_t>(run.owner_step);
    const auto signed_offset = static_cast<std::int32_t>(offset);
    if (signed_offset % step != 0) return 0;
    const std::int32_t index = signed_offset / step;
    if (index <= 0 || static_cast<std::uint32_t>(index) >= run.count) return 0;
    return run.first_id + static_cast<std::uint32_t>(index) * run.id_step;
}

// Moves the members of a run into the map and drops the run.
static void owned_run_dissolve(std::size_t at) {
    const OwnedRun run = object_state.owned_runs[at];
    object_state.owned_runs.erase(object_state.owned_runs.begin() +
                                  static_cast<std::ptrdiff_t>(at));
    for (std::uint32_t index = 0; index < run.count; ++index)
        owned_note(run.first_owner + index * run.owner_step, run.first_id + index * run.id_step);
}

void owner_note_in_row(const persistent_object* object) {
    ObjectState& s = object_state;
    const std::uint32_t owner = object->owner;
    const std::uint32_t id = object_id(object);
    if (owner == 0 || owner == s.last_owner || id >= OWNED_LIST) {
        owner_note(object);
        return;
    }
    std::vector<OwnedRun>& runs = s.owned_runs;
    for (std::size_t at = runs.size(); at-- > 0;) {
        OwnedRun& run = runs[at];
        if (run.cls != object->class_id) continue;
        if (run.count == 1) {
            if (owner == run.first_owner) {
                // An owner of several objects: its objects go to a list of the map.
                owned_run_dissolve(at);
                owner_note(object);
                return;
            }
            if (id <= run.first_id || !owned_run_spans(owner - run.first_owner, 2)) continue;
            run.owner_step = owner - run.first_owner;
            run.id_step = id - run.first_id;
            run.count = 2;
            return;
        }
        if (id == run.first_id + run.count * run.id_step &&
            owner == run.first_owner + run.count * run.owner_step &&
            owned_run_spans(run.owner_step, run.count + 1)) {
            ++run.count;
            return;
        }
    }
    if (runs.size() == OWNED_RUNS) {
        const auto shortest = std::min_element(
            runs.begin(), runs.end(),
            [](const OwnedRun& a, const OwnedRun& b) { return a.count < b.count; });
        if (shortest->count >= OWNED_RUN_KEPT) {
            owner_note(object);
            return;
        }
        owned_run_dissolve(static_cast<std::size_t>(shortest - runs.begin()));
    }
    runs.push_back({owner, 0, id, 0, 1, object->class_id});
}

}  // namespace objstore_detail

void store_owned_index_compact() {
    owned_index_compact();
}

namespace objstore_detail {

void side_tables_trim() {
    ObjectState& s = object_state;
    // The lists of owners that went with the model are dropped first, so that their slots and
    // the owner map's keys go too.
    owned_index_compact();
    if (s.free_owned_slots.size() == s.owned_lists.size()) {
        std::vector<std::vector<std::uint32_t>>().swap(s.owned_lists);
        std::vector<std::uint32_t>().swap(s.free_owned_slots);
    }
    s.owned_slot.shrink_to_keys();
    // Runs whose members all lay above the arena's top went with the model.
    std::erase_if(s.owned_runs, [](const OwnedRun& run) { return run.first_id >= arena_top(); });
    s.handle_of.shrink_to_keys();
    s.object_of.shrink_to_keys();
    s.contexts.shrink_to_keys();
    s.sequence.shrink_to_keys();
    s.stub_slot.shrink_to_keys();
    heap_free_pages_release();
}

}  // namespace objstore_detail

static std::vector<std::uint32_t> owned_ids_noted(std::uint32_t owner_id);

// The objects the owner owns directly, in id order: those the map notes and those of runs.
static std::vector<std::uint32_t> owned_ids(const persistent_object* owner) {
    const std::uint32_t owner_id = object_id(owner);
    std::vector<std::uint32_t> ids = owned_ids_noted(owner_id);
    const std::size_t noted = ids.size();
    const std::uint32_t top = arena_top();
    for (const OwnedRun& run : object_state.owned_runs) {
        const std::uint32_t id = owned_run_member(run, owner_id);
        if (id != 0 && still_owned(owner_id, id, top)) ids.push_back(id);
    }
    if (ids.size() > noted) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return ids;
}

// The objects the map notes under the owner, in id order.
static std::vector<std::uint32_t> owned_ids_noted(std::uint32_t owner_id) {
    const std::uint32_t* entry = object_state.owned_slot.find(owner_id);
    if (entry == nullptr) return {};
    const std::uint32_t value = *entry;
    if (!(value & OWNED_LIST)) {
        if (still_owned(owner_id, value, arena_top())) return {value};
        owned_entry_drop(owner_id, value);
        --object_state.owned_entries;
        return {};
    }
    std::vector<std::uint32_t>& list = object_state.owned_lists[value & ~OWNED_LIST];
    const std::size_t before = list.size();
    owned_list_compact(owner_id, list);
    object_state.owned_entries -= before - list.size();
    return list;
}

void owner_attach(persistent_object* target_owner, persistent_object* source_owner) {
    require_live(target_owner, __FILE__, __LINE__);
    require_live(source_owner, __FILE__, __LINE__);
    for (std::uint32_t id : owned_ids(source_owner)) {
        persistent_object* object = object_at_checked(id);
        if (object == nullptr) continue;
        object_owner_set(object, target_owner);
        load_attach_notify(object, target_owner);
    }
}

void owner_attach_finish(persistent_object* target_owner) {
    require_live(target_owner, __FILE__, __LINE__);
    owner_update_after_removal(target_owner);
}

void owner_update_after_removal(persistent_object* owner) {
    if (owner == nullptr) return;
    require_live(owner, __FILE__, __LINE__);
    if (store_routine hook = class_named_callback(owner->class_id, CLASS_HOOK_MEMBER_REMOVED))
        reinterpret_cast<object_hook_fn>(hook)(owner);
}

std::uint32_t owner_sequence_number(persistent_object* owner) {
    require_live(owner, __FILE__, __LINE__);
    const std::uint32_t id = object_id(owner);
    if (const std::uint32_t* number = object_state.sequence.find(id)) return *number;
    const std::uint32_t number = ++object_state.next_sequence;
    object_state.sequence.put(id, number);
    owner->store_state |= STATE_SEQUENCE;
    return number;
}

void owned_objects_for_each(persistent_object* owner, owned_visit_fn visit, void* user) {
    require_live(owner, __FILE__, __LINE__);
    for (std::uint32_t id : owned_ids(owner))
        if (persistent_object* object = object_at_checked(id)) visit(object, user);
}

persistent_object** owned_objects_array(persistent_object* owner, std::int32_t* count_out) {
    require_live(owner, __FILE__, __LINE__);
    const std::vector<std::uint32_t> ids = owned_ids(owner);
    *count_out = static_cast<std::int32_t>(ids.size());
    if (ids.empty()) return nullptr;
    auto** array = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(ids.size() * sizeof(persistent_object*))));
    for (std::size_t at = 0; at < ids.size(); ++at) array[at] = arena_object(ids[at]);
    return array;
}

// ---- Walks ----------------------------------------------------------------------------------
namespace objstore_detail {

void object_children(const persistent_object* object, std::vector<std::uint32_t>& out) {
    const ClassDef* def = class_def(object->class_id);
    if (def->kind == KIND_COLLECTION) {
        const Collection& coll = collection_of(object);
        for (const CollEntry& entry : coll.entries) {
            if (!entry.live) continue;
            if (coll.kind == COLL_PLAIN || coll.kind == COLL_CUSTOM || coll.kind == COLL_ORDERED ||
                coll.kind == COLL_OBJMAP)
                out.push_back(entry.key);
            if (coll.kind == COLL_OBJMAP) out.push_back(entry.value);
        }
        return;
    }
    const std::uint32_t words = object_used_words(object);
    for (std::uint32_t word = 0; word < words; ++word) {
        const std::uint32_t value = object_words(object)[word];
        if (value == 0) continue;
        switch (object_word_kind(object, word)) {
            case WORD_REF:
            case WORD_OWNED:
                out.push_back(value);
                break;
            case WORD_HANDLE: {
                if (const std::uint32_t id = handle_holder(value)) out.push_back(id);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace objstore_detail

void object_graph_walk(persistent_object* start, graph_visit_fn visit, void* record) {
    require_live(start, __FILE__, __LINE__);
    const bool finished = guard_cleanup([&] {
        U32Map seen;
        std::vector<std::uint32_t> pending{object_id(start)};
        std::vector<std::uint32_t> children;
        while (!pending.empty()) {
            const std::uint32_t id = pending.back();
            pending.pop_back();
            if (seen.find(id) != nullptr) continue;
            seen.put(id, 1);
            persistent_object* object = object_at_checked(id);
            if (object == nullptr) continue;
            if (visit(object, record) == 1 || object_is_stub(object)) continue;
            children.clear();
            object_children(object, children);
            // Pushed in reverse, so that the first word is visited first.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (seen.find(*child) == nullptr) pending.push_back(*child);
        }
    });
    if (!finished) {
        object_state.walk_flag = 0;
        error_reraise();
    }
}

std::uint8_t object_walk_flag() {
    return object_state.walk_flag;
}
void object_walk_flag_set(std::uint8_t flag) {
    object_state.walk_flag = flag;
}

// ---- Contexts -------------------------------------------------------------------------------
std::uint32_t store_context_current() {
    return object_state.context_current;
}
void store_context_set(std::uint32_t context) {
    object_state.context_current = context;
}

std::uint32_t object_context_get(const persistent_object* object) {
    if (object == nullptr || !(object->store_state & STATE_CONTEXT)) return STORE_DEFAULT_CONTEXT;
    return *object_state.contexts.find(object_id(object));
}

namespace objstore_detail {

std::uint32_t object_context_raw(std::uint32_t id) {
    const std::uint32_t* context = object_state.contexts.find(id);
    return context == nullptr ? 0 : *context;
}

void undo_context(std::uint32_t id, std::uint32_t previous) {
    persistent_object* object = arena_object(id);
    if (previous == 0) {
        object_state.contexts.erase(id);
        object->store_state &= ~STATE_CONTEXT;
    } else {
        object_state.contexts.put(id, previous);
        object->store_state |= STATE_CONTEXT;
    }
}

}  // namespace objstore_detail

// ---- Stubs ----------------------------------------------------------------------------------
persistent_object* stub_create(class_id stored_class, std::uint32_t container_id,
                               std::uint32_t handle) {
    store_init_once();
    persistent_object* stub = object_create(stub_class);
    std::uint32_t* words = object_words(stub);
    words[STUB_STORED_CLASS] = static_cast<std::uint16_t>(stored_class);
    words[STUB_CONTAINER] = container_id;
    words[STUB_HANDLE] = handle;
    if (handle != 0 && handle_holder(handle) == 0) handle_association_set(stub, handle);
    return stub;
}

class_id stub_stored_class(const persistent_object* stub) {
    if (!object_is_stub(stub)) return CLASS_NONE;
    return static_cast<class_id>(object_words(stub)[STUB_STORED_CLASS]);
}

std::uint32_t stub_container(const persistent_object* stub) {
    return object_is_stub(stub) ? object_words(stub)[STUB_CONTAINER] : 0;
}

persistent_object* stub_loaded_object(const persistent_object* stub) {
    if (!object_is_stub(stub)) return nullptr;
    return object_at_checked(object_words(stub)[STUB_LOADED]);
}

void stub_loader_set(stub_load_fn loader) {
    object_state.stub_loader = loader;
}

namespace objstore_detail {

static std::vector<StubRecord>* stub_records_of(std::uint32_t stub, bool make) {
    if (const std::uint32_t* slot = object_state.stub_slot.find(stub))
        return &object_state.stub_records[*slot];
    if (!make) return nullptr;
    const std::uint32_t slot = slot_take(object_state.stub_records, object_state.free_stub_slots);
    object_state.stub_slot.put(stub, slot);
    return &object_state.stub_records[slot];
}

static void stub_slot_release_if_empty(std::uint32_t stub) {
    const std::uint32_t* slot = object_state.stub_slot.find(stub);
    if (slot == nullptr || !object_state.stub_records[*slot].empty()) return;
    object_state.free_stub_slots.push_back(*slot);
    object_state.stub_slot.erase(stub);
}

bool stub_record_add(std::uint32_t stub, std::uint32_t holder, std::uint32_t word) {
    std::vector<StubRecord>* records = stub_records_of(stub, true);
    for (const StubRecord& record : *records)
        if (record.holder == holder && record.word == word) return false;
    records->push_back({holder, word});
    if (journal_active()) journal_record(LOG_STUBREF_ADD, stub, holder, word);
    return true;
}

static bool stub_record_remove(std::uint32_t stub, std::uint32_t holder, std::uint32_t word) {
    std::vector<StubRecord>* records = stub_records_of(stub, false);
    if (records == nullptr) return false;
    for (auto at = records->begin(); at != records->end(); ++at) {
        if (at->holder != holder || at->word != word) continue;
        records->erase(at);
        if (journal_active()) journal_record(LOG_STUBREF_REMOVE, stub, holder, word);
        stub_slot_release_if_empty(stub);
        return true;
    }
    return false;
}

void undo_stubref_add(std::uint32_t stub, std::uint32_t holder, std::uint32_t word) {
    stub_record_remove(stub, holder, word);
}
void undo_stubref_remove(std::uint32_t stub, std::uint32_t holder, std::uint32_t word) {
    stub_record_add(stub, holder, word);
}

void stub_records_each(void (*visit)(std::uint32_t stub, std::uint32_t holder, std::uint32_t word,
                                     void* user),
                       void* user) {
    object_state.stub_slot.each([&](std::uint32_t stub, std::uint32_t slot) {
        for (const StubRecord& record : object_state.stub_records[slot])
            visit(stub, record.holder, record.word, user);
    });
}

}  // namespace objstore_detail

static void stub_records_drop(std::uint32_t stub) {
    std::vector<StubRecord>* records = stub_records_of(stub, false);
    if (records == nullptr) return;
    while (!records->empty()) {
        const StubRecord last = records->back();
        stub_record_remove(stub, last.holder, last.word);
        records = stub_records_of(stub, false);
        if (records == nullptr) return;
    }
}

static void holder_word_check(const persistent_object* holder, std::int32_t word) {
    require_live(holder, __FILE__, __LINE__);
    if (word < 0 || static_cast<std::uint32_t>(word) >= holder->word_count)
        object_word_range_report(holder, word);
}

void stub_reference_record(persistent_object* stub, persistent_object* holder, std::int32_t word) {
    if (!object_is_stub(stub)) return;
    holder_word_check(holder, word);
    stub_record_add(object_id(stub), object_id(holder), static_cast<std::uint32_t>(word));
    if (class_def(holder->class_id)->kind == KIND_BLOCK) holder->store_state |= STATE_STUB_HELD;
}

void stub_reference_record_at(persistent_object* holder, std::int32_t word) {
    holder_word_check(holder, word);
    persistent_object* stub = object_at_checked(object_words(holder)[word]);
    if (stub != nullptr) stub_reference_record(stub, holder, word);
}

void stub_reference_move(persistent_object* old_holder, std::int32_t old_word,
                         persistent_object* new_holder, std::int32_t new_word) {
    holder_word_check(old_holder, old_word);
    holder_word_check(new_holder, new_word);
    // The stub is the one the new place holds, or, before the caller moved it, the old place's.
    persistent_object* stub = object_at_checked(object_words(new_holder)[new_word]);
    if (!object_is_stub(stub)) stub = object_at_checked(object_words(old_holder)[old_word]);
    if (!object_is_stub(stub)) return;
    stub_record_remove(object_id(stub), object_id(old_holder),
                       static_cast<std::uint32_t>(old_word));
    stub_reference_record(stub, new_holder, new_word);
}

std::int32_t stub_reference_count(const persistent_object* stub) {
    const std::vector<StubRecord>* records = stub_records_of(object_id(stub), false);
    return records == nullptr ? 0 : static_cast<std::int32_t>(records->size());
}

// The loaded object takes over the stub: its handle, and every recorded word that still holds
// the stub.
void objstore_detail::stub_take_over(persistent_object* stub, persistent_object* loaded) {
    const std::uint32_t stub_id = object_id(stub);
    object_word_set(stub, STUB_LOADED, object_id(loaded));
    std::uint32_t handle = object_words(stub)[STUB_HANDLE];
    // A stub of a container read in part gets its handle only when someone asks for it.
    if (handle == 0) handle = object_handle_peek(stub);
    if (handle != 0) {
        handle_association_clear(stub);
        if (loaded->store_state & STATE_HANDLE) handle_association_clear(loaded);
        handle_association_set(loaded, handle);
        if (object_state.handle_retarget != nullptr) object_state.handle_retarget(handle, loaded);
    }
    std::vector<StubRecord>* records = stub_records_of(stub_id, false);
    if (records == nullptr) return;
    const std::vector<StubRecord> holders = *records;
    for (const StubRecord& record : holders) {
        persistent_object* holder = object_at_checked(record.holder);
        if (holder != nullptr && record.word < holder->word_count &&
            object_words(holder)[record.word] == stub_id)
            object_word_set(holder, static_cast<std::int32_t>(record.word), object_id(loaded));
        stub_record_remove(stub_id, record.holder, record.word);
    }
}

persistent_object* object_refresh(persistent_object* object) {
    if (object == nullptr || !object_is_stub(object)) return object;
    if (persistent_object* loaded = stub_loaded_object(object)) return loaded;
    persistent_object* loaded = container_image_load(object);
    if (loaded == nullptr && object_state.stub_loader != nullptr)
        loaded = object_state.stub_loader(object);
    if (loaded == nullptr || !object_is_valid(loaded))
        report_error_code(__FILE__, __LINE__, STORE_STUB_NOT_LOADED,
                          "stub %u for a %s of container %u cannot be loaded", object_id(object),
                          class_name(stub_stored_class(object)), stub_container(object));
    if (stub_loaded_object(object) != loaded) stub_take_over(object, loaded);
    return loaded;
}

persistent_object* store_object_touch(persistent_object* object) {
    persistent_object* target = object_refresh(object);
    if (target != nullptr) object_barrier(target);
    return target;
}

// ---- Counts ---------------------------------------------------------------------------------
void store_class_counts(std::int32_t* counts_out, std::int64_t* created_out,
                        std::int64_t* deleted_out) {
    if (counts_out != nullptr)
        for (std::int32_t cls = 0; cls < class_table_size(); ++cls) {
            const ClassDef* def = class_def(static_cast<class_id>(cls));
            counts_out[cls] = def == nullptr ? 0 : def->live;
        }
    if (created_out != nullptr) *created_out = object_state.created_total;
    if (deleted_out != nullptr) *deleted_out = object_state.deleted_total;
}
