// Objects of the persistent object store: their header and 32-bit words, creation and deletion,
// the write barrier with the marks that roll store writes back, ownership and roots, handles,
// store contexts, stubs (objects whose data are not loaded yet) and walks over the object graph.
// Included through services/objstore/objstore.h; classes are in objstore_class.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"

using class_id = std::int16_t;

// Every stored object begins with this header; its 32-bit words follow it directly and are
// numbered from 0. A word that refers to another object holds that object's 32-bit object id
// (0 for none), never a pointer: object_at and object_id convert. The store places objects on
// 4-byte boundaries inside one reserved address range, so an object never moves while it lives.
struct persistent_object {
    std::int16_t class_id;     // the object's class (class tree of objstore_class.h)
    std::uint8_t flags;        // OBJECT_FLAG_* bits; the callers' byte
    std::uint8_t store_state;  // the store's own bits; callers only read STATE_STUB_HELD
    std::uint32_t owner;       // object id of the owner, 0 for none
    std::uint32_t word_count;  // 32-bit words that follow the header (the object's room)
};
static_assert(sizeof(persistent_object) == 12);

// A word value that is never an object id, for marks that callers keep in reference words
// (an entity being deleted, for example); walks and streams read it as no object.
constexpr std::uint32_t STORE_DELETION_MARK = 0xFFFFFFFFu;

// Bits of the flags byte.
constexpr std::uint8_t OBJECT_FLAG_WALK_MARK = 1;   // set and cleared by callers during walks
constexpr std::uint8_t OBJECT_FLAG_REGISTERED = 2;  // held or registered by the callers' layer
constexpr std::uint8_t OBJECT_FLAG_BARRIER = 4;     // write barrier taken since the last mark

// The bit of the byte after the flags byte that marks a value block holding recorded stub
// references: such a block is compacted element by element, so that the stub records follow.
constexpr std::uint8_t STATE_STUB_HELD = 1;

// ---- Start-up ---------------------------------------------------------------------------------
// Reserves the store's address range, defines the built-in classes and registers the messages;
// any number of further calls do nothing. The named steps are the start-up points of the
// libraries: each makes sure the store is started and is otherwise free of effect.
void store_init_once();
void store_startup_step1();
void store_startup_step2();
void runtime_module_init();
void model_files_init_step();

// ---- Ids and words ------------------------------------------------------------------------
namespace objstore_detail {
// Where the objects lie: the arena's reserved range and its top, and one bit per word where a
// chunk begins (the arena keeps them). Read inline by the id conversions and the validity test,
// which nearly every walk over stored objects calls for each object it reaches.
struct ArenaBounds {
    std::uint32_t* base = nullptr;       // word 0 is id 0
    std::uint32_t top = 2;               // first id past the last chunk (ids 0 and 1 are none)
    std::vector<std::uint64_t> starts;   // one bit per word: a chunk begins there
};
extern constinit ArenaBounds arena_bounds;
// The object state bits that make an object not live: freed, or deleted under a mark.
constexpr std::uint8_t STATE_NOT_LIVE = 128 | 2;
}  // namespace objstore_detail

inline std::uint32_t object_id(const persistent_object* object) {  // 0 for null
    if (object == nullptr) return 0;
    return static_cast<std::uint32_t>(reinterpret_cast<const std::uint32_t*>(object) -
                                      objstore_detail::arena_bounds.base);
}
// Null for 0; no validity test.
inline persistent_object* object_at(std::uint32_t id) {
    return id == 0 ? nullptr
                   : reinterpret_cast<persistent_object*>(objstore_detail::arena_bounds.base + id);
}
// 1 for a live stored object, 0 for anything else (null, a freed or deleted object, an address
// outside the store or inside an object).
inline std::uint8_t object_is_valid(const void* address) {
    const objstore_detail::ArenaBounds& arena = objstore_detail::arena_bounds;
    const auto* word = static_cast<const std::uint32_t*>(address);
    if (word == nullptr || arena.base == nullptr || word < arena.base + 2 ||
        word >= arena.base + arena.top)
        return 0;
    if (reinterpret_cast<std::uintptr_t>(address) % 4 != 0) return 0;
    const auto id = static_cast<std::uint32_t>(word - arena.base);
    const std::size_t slot = id / 64;
    if (slot >= arena.starts.size() || (arena.starts[slot] >> (id % 64) & 1) == 0) return 0;
    const auto* object = static_cast<const persistent_object*>(address);
    return (object->store_state & objstore_detail::STATE_NOT_LIVE) == 0 && object->class_id > 0
               ? 1
               : 0;
}
// Null unless a live stored object.
inline persistent_object* object_at_checked(std::uint32_t id) {
    if (id == 0 || objstore_detail::arena_bounds.base == nullptr) return nullptr;
    persistent_object* object = object_at(id);
    return object_is_valid(object) ? object : nullptr;
}

inline std::uint32_t* object_words(persistent_object* object) {
    return reinterpret_cast<std::uint32_t*>(object + 1);
}
inline const std::uint32_t* object_words(const persistent_object* object) {
    return reinterpret_cast<const std::uint32_t*>(object + 1);
}

// The write barrier: before the first change of an object since the last mark, the object's
// before-image is recorded (object_mark_modified). Every writer calls this first.
void object_mark_modified(persistent_object* object);
inline void object_barrier(persistent_object* object) {
    if (!(object->flags & OBJECT_FLAG_BARRIER)) object_mark_modified(object);
}

// Checked word access by word number; the setters take the barrier. A word number outside the
// object reports STORE_BAD_RANGE.
[[noreturn]] void object_word_range_report(const persistent_object* object, std::int32_t word);
inline std::uint32_t object_word(const persistent_object* object, std::int32_t word) {
    if (static_cast<std::uint32_t>(word) >= object->word_count)
        object_word_range_report(object, word);
    return object_words(object)[word];
}
inline void object_word_set(persistent_object* object, std::int32_t word, std::uint32_t value) {
    if (static_cast<std::uint32_t>(word) >= object->word_count)
        object_word_range_report(object, word);
    object_barrier(object);
    object_words(object)[word] = value;
}
// A reference word: the object whose id it holds (null for 0). Storing a stub records the
// holder's word with the stub, so that loading the stub later patches the word.
persistent_object* object_ref(const persistent_object* object, std::int32_t word);
void object_ref_set(persistent_object* object, std::int32_t word, persistent_object* target);
// A double spanning words word and word + 1 (machine order, no alignment needed).
double object_double(const persistent_object* object, std::int32_t word);
void object_double_set(persistent_object* object, std::int32_t word, double value);

// ---- Creation and deletion ----------------------------------------------------------------
persistent_object* object_create(class_id cls);  // words zero
persistent_object* object_create_in(class_id cls, std::uint32_t context);
// Deep copies: a new object of the same class and owner whose owned words (value blocks, text
// records, owned sub-objects, the contents of a set or map) are copies of their own. The four
// names are one service; the callers' layers name it differently.
persistent_object* object_copy(persistent_object* object);
persistent_object* object_clone(persistent_object* object);
persistent_object* object_resolve(persistent_object* object);
persistent_object* object_copy_in(persistent_object* object, std::uint32_t context);
// Deletes an object (null is ignored): runs its class's delete hook, deletes what its owned words
// hold, drops its handle, root and context. An object that is not live reports
// STORE_INVALID_OBJECT.
void object_delete(persistent_object* object);
std::uint8_t object_is_stub(const persistent_object* object);
// Bytes of the object's data: header and used words.
std::int32_t object_size(const persistent_object* object);
// Changes the class in place; the new class must fit the object's room (STORE_CLASS_CHANGE).
void object_class_set(persistent_object* object, class_id cls);
// The object to use for reading or writing: a stub is loaded first (once) and the loaded object
// returned; any other object is returned as it is. store_object_touch also takes the barrier.
persistent_object* object_refresh(persistent_object* object);
persistent_object* store_object_touch(persistent_object* object);

// ---- Handles --------------------------------------------------------------------------------
// A handle is the 32-bit name of an object across subsystems. The entity database hands them
// out from its handle pages through the allocator registered here; without one the store counts
// its own. The retarget routine is told when a loaded object takes over a stub's handle. The
// release routine is told of a handle that an object let go for good (its deletion no mark can
// undo any more, or a loaded object's own handle that gave way to its stub's) once the model
// loaded last at the time is removed, when no object holds the handle then: the entry can go
// back to its page, so that a long run of models made and closed reuses the same handles
// instead of taking new pages for each model, while no tag a loaded model keeps of a deleted
// object comes to name another one.
using handle_alloc_fn = std::uint32_t (*)(persistent_object* object);
using handle_retarget_fn = void (*)(std::uint32_t handle, persistent_object* object);
using handle_release_fn = void (*)(std::uint32_t handle, persistent_object* object);
void store_handle_callbacks_set(handle_alloc_fn alloc, handle_retarget_fn retarget);
void store_handle_release_set(handle_release_fn release);
std::uint32_t object_to_handle(
    persistent_object* object);  // gives one when it has none; 0 for null
std::uint32_t object_handle_peek(const persistent_object* object);  // 0 when it has none
persistent_object* store_handle_object(std::uint32_t handle);       // null when none
std::uint8_t store_handle_is_live(std::uint32_t handle);  // a live object stands behind it
std::uint8_t store_handle_is_kept(
    std::uint32_t handle);  // a live object or a stub stands behind it

// ---- Ownership and roots ------------------------------------------------------------------
persistent_object* object_owner(const persistent_object* object);
// The top of the owner chain: the first owner that has no owner or owns itself.
persistent_object* object_root_owner(const persistent_object* object);
// Sets the owner; an object of a class that carries handles (CLASS_FLAG_HANDLED) gets its
// handle here when it has none yet.
void object_owner_set(persistent_object* object, persistent_object* owner);
// Keeps the object alive as a root, named by the caller's name object (an opaque address) or
// unnamed. object_root_release takes the root and its name away again.
void object_make_root(persistent_object* object, void* name_object);
void object_root_release(persistent_object* object);
std::uint8_t object_is_root(const persistent_object* object);
void* object_root_name(const persistent_object* object);
// Moves the object under the target's owner (into the target's store).
void object_adopt(persistent_object* object, persistent_object* target);
// Merges two model stores: every object owned by the source owner is given to the target owner.
void owner_attach(persistent_object* target_owner, persistent_object* source_owner);
void owner_attach_finish(persistent_object* target_owner);
// Tells an owner that a member went away: runs its class's member-removed hook.
void owner_update_after_removal(persistent_object* owner);
// A number given to an owner the first time it is asked for, increasing from 1, so that owners
// compare in the order in which they were first numbered.
std::uint32_t owner_sequence_number(persistent_object* owner);

using owned_visit_fn = void (*)(persistent_object* object, void* user);
// Every live object whose owner is the given owner (the owner itself excluded), in id order.
void owned_objects_for_each(persistent_object* owner, owned_visit_fn visit, void* user);
// The same as a new array (mem_free) of count objects; null when there are none.
persistent_object** owned_objects_array(persistent_object* owner, std::int32_t* count_out);

// Visits the objects reachable from the start object through reference words, owned words and
// set members, each once, depth first in word order. A visit answering 1 ends that branch.
// An error unwinding out of a walk switches the walk flag off.
using graph_visit_fn = std::int32_t (*)(persistent_object* object, void* record);
void object_graph_walk(persistent_object* start, graph_visit_fn visit, void* record);
std::uint8_t object_walk_flag();
void object_walk_flag_set(std::uint8_t flag);

// ---- Store contexts ---------------------------------------------------------------------------
constexpr std::uint32_t STORE_DEFAULT_CONTEXT = 1;
std::uint32_t store_context_current();
void store_context_set(std::uint32_t context);
std::uint32_t object_context_get(const persistent_object* object);

// ---- Stubs ------------------------------------------------------------------------------------
// A stub stands for an object whose data are not loaded: an object of stub_class (or of a class
// derived from it). It records the class it stands for, its container and the handle it stands
// for. Loading (object_refresh) asks the store's own container image first and the registered
// loader otherwise, once; the loaded object then takes the stub's handle, and every recorded
// word that held the stub is patched to the loaded object.
persistent_object* stub_create(class_id stored_class, std::uint32_t container_id,
                               std::uint32_t handle);
class_id stub_stored_class(const persistent_object* stub);
std::uint32_t stub_container(const persistent_object* stub);
persistent_object* stub_loaded_object(const persistent_object* stub);  // null until loaded
using stub_load_fn = persistent_object* (*)(persistent_object* stub);
void stub_loader_set(stub_load_fn loader);
// The holder's word (word number; for a value block, the block's word, see value_block_word)
// holds the stub.
void stub_reference_record(persistent_object* stub, persistent_object* holder, std::int32_t word);
// The same, taking the stub from the holder's word.
void stub_reference_record_at(persistent_object* holder, std::int32_t word);
// A reference to a stub moved from one word to another (compaction, single to array).
void stub_reference_move(persistent_object* old_holder, std::int32_t old_word,
                         persistent_object* new_holder, std::int32_t new_word);
std::int32_t stub_reference_count(const persistent_object* stub);

// ---- Marks: rolling store writes back -----------------------------------------------------
// A mark is a point to which every store write since can be undone exactly: creations,
// deletions, word writes (through the barrier), owner and class changes, handles, roots, set
// and map membership, stub records. Taking a mark clears the barrier bit of every object
// written since the mark before, so that the next write records its before-image again.
// Marks nest; rolling back to a mark drops the newer marks and keeps the mark itself, so that
// it can be rolled back to again. Releasing a mark keeps its writes.
std::uint32_t store_mark_take();
[[nodiscard]] message_code store_mark_rollback(std::uint32_t mark);  // 0 or STORE_UNKNOWN_MARK
[[nodiscard]] message_code store_mark_release(std::uint32_t mark);   // 0 or STORE_UNKNOWN_MARK
std::uint8_t store_mark_exists(std::uint32_t mark);
std::int32_t store_mark_count();

// The store as a checkpoint participant of the object-database services: the snapshot is a
// mark (stored in the cell); restore rolls back to it, free releases it, check answers 0 while
// the mark can still be rolled back to.
[[nodiscard]] std::int32_t store_snapshot_take(std::int32_t* cell);
[[nodiscard]] std::int32_t store_snapshot_check(std::int32_t snapshot);
void store_snapshot_restore(std::int32_t snapshot);
void store_snapshot_free(std::int32_t snapshot);

// ---- Dumps and counts ---------------------------------------------------------------------
// A text of every live object (id, class, flags, owner, words), handle, root, context, set and
// map contents and stub record, in id order: two dumps are equal exactly when the store holds
// the same data.
std::string store_dump();
// Prints an object through a routine called like fprintf with the stream first.
using store_print_fn = int (*)(void* stream, const char* format, ...);
void object_print(persistent_object* object, void* stream, store_print_fn print);
void object_print_deep(persistent_object* object, void* stream, store_print_fn print);
// Per-class live counts (indexed by class id, counts_out holds class_count_limit() entries, may
// be null) and the two running counters whose difference is the number of live objects.
void store_class_counts(std::int32_t* counts_out, std::int64_t* created_out,
                        std::int64_t* deleted_out);
// Drops from the index of each owner's objects every entry of an object that is gone, as the
// store does by itself once the index outgrows what the store holds: a run that returns the
// store to one mark over and over (the fuzz targets) keeps the index at what the store holds.
void store_owned_index_compact();
// Arena figures for statistics and benchmarks.
struct store_memory_figures {
    std::uint64_t live_objects;
    std::uint64_t live_bytes;     // bytes of live objects, headers included
    std::uint64_t used_bytes;     // bytes of the address range in use (live, free, deleted)
    std::uint64_t free_bytes;     // bytes of freed objects kept for reuse
    std::uint64_t journal_bytes;  // bytes held by the marks' records
};
store_memory_figures store_memory();
void store_statistics_a();
void store_statistics_b();
void store_report_a(std::int32_t unused, store_print_fn print, persistent_object* object);
void store_report_b(std::int32_t unused, store_print_fn print, persistent_object* object);
