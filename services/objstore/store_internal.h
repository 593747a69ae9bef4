// Inner declarations shared by the object store's source files: the arena that holds the
// objects, the class table, the journal of store writes behind the marks, the side tables
// (handles, roots, contexts, stub records, set and map contents) and small helpers. Nothing
// outside services/objstore includes this file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/objstore/objstore.h"
#include "services/objstore/objstore_history.h"

namespace objstore_detail {

// ---- Side tables indexed by slot ------------------------------------------------------------
// A slot of `table` for a new entry: the one freed last when there is one, else a new entry at
// the end. The caller fills the entry.
template <typename Entry>
std::uint32_t slot_take(std::vector<Entry>& table, std::vector<std::uint32_t>& free_slots) {
    if (!free_slots.empty()) {
        const std::uint32_t slot = free_slots.back();
        free_slots.pop_back();
        return slot;
    }
    table.emplace_back();
    return static_cast<std::uint32_t>(table.size() - 1);
}

// ---- A map of 32-bit keys to 32-bit values (open addressing; key 0 is never stored) --------
// What a map's keys are, for where they are placed: object ids (arena offsets) are placed so that
// ids near each other in the arena share cache lines of the table, since the store walks objects
// in arena order; keys that are counted out from 1 (handles) in key order, side by side; other
// keys are spread over the whole table.
enum class U32Keys : std::uint8_t { any, object_ids, counted };

class U32Map {
public:
    constexpr U32Map() = default;
    constexpr explicit U32Map(U32Keys keys) : keys_(keys) {}
    std::uint32_t* find(std::uint32_t key);
    const std::uint32_t* find(std::uint32_t key) const;
    void put(std::uint32_t key, std::uint32_t value);
    bool erase(std::uint32_t key);
    // Erases the key and answers its value (0 when absent), in one walk of the table.
    std::uint32_t take(std::uint32_t key);
    // Erases the key only while it holds `value`.
    void erase_if_value(std::uint32_t key, std::uint32_t value);
    std::uint32_t size() const { return count_; }
    void clear();
    // Room for `more` keys beyond those held, so that putting them does not rebuild the table
    // again and again as it fills.
    void reserve(std::uint32_t more);
    // A table that holds few keys for its size (most of a model's keys erased when it closed)
    // is rebuilt at the size its keys need, so its memory goes back and its tombstones with it.
    void shrink_to_keys();
    // Visits every pair; the order is the table's.
    template <typename Visit>
    void each(Visit&& visit) const {
        for (const Slot& slot : slots_)
            if (slot.key != 0 && slot.key != TOMB) visit(slot.key, slot.value);
    }

private:
    static constexpr std::uint32_t TOMB = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t key;
        std::uint32_t value;
    };
    void grow();
    void rebuild(std::size_t size);
    void place(std::uint32_t key, std::uint32_t value);
    std::size_t home(std::uint32_t key, std::size_t mask) const;
    Slot* slot_of(std::uint32_t key);  // the key's slot, null when absent
    std::vector<Slot> slots_;
    std::uint32_t count_ = 0;
    std::uint32_t used_ = 0;       // live and tombstone slots
    U32Keys keys_ = U32Keys::any;  // how the keys are placed (see home)
};

// ---- Arena ------------------------------------------------------------------------------------
// Objects live in one reserved address range, addressed by their offset in 4-byte words from
// its base (the object id). A chunk is a header and its words; freed chunks are kept on lists by
// size and reused whole, never split, so the arena can be walked from chunk to chunk and a
// stale id always lands on a chunk header.
constexpr std::uint32_t HEADER_WORDS = 3;
constexpr std::uint8_t STATE_DELETED = 2;  // deleted while a mark holds its before-state
constexpr std::uint8_t STATE_ROOT = 4;
constexpr std::uint8_t STATE_HANDLE = 8;
constexpr std::uint8_t STATE_CONTEXT = 16;
constexpr std::uint8_t STATE_SEQUENCE = 32;
constexpr std::uint8_t STATE_COLLECTING = 64;  // a stream writer is collecting the object
constexpr std::uint8_t STATE_FREE = 128;
static_assert(STATE_NOT_LIVE == (STATE_FREE | STATE_DELETED));
constexpr std::int16_t FREE_CLASS = 0;

constexpr std::uint32_t FIRST_ID = 2;  // ids 0 (none) and 1 are never objects

void arena_start();
inline std::uint32_t* arena_base() {
    return arena_bounds.base;
}
// First id past the last chunk.
inline std::uint32_t arena_top() {
    return arena_bounds.top;
}
// A zeroed chunk of room words; aligned8: the chunk's first word after word 1 that lies on an
// 8-byte boundary is word 2 or 3 as for every chunk, but double elements need the chunk to
// start on an 8-byte boundary. fresh: taken from the top, never from the free lists.
std::uint32_t arena_alloc(std::uint32_t room_words, bool aligned8, bool fresh);
void arena_free(std::uint32_t id);
// Lowers the top past the free chunks that lie at it, so that the next objects made from the
// top (a restore's) take their place instead of new memory; called when a model is closed.
void arena_trim();
inline persistent_object* arena_object(std::uint32_t id) {
    return reinterpret_cast<persistent_object*>(arena_base() + id);
}
inline std::uint32_t chunk_words(const persistent_object* object) {
    return HEADER_WORDS + object->word_count;
}
inline bool arena_holds(const void* address) {
    const auto* word = static_cast<const std::uint32_t*>(address);
    return arena_bounds.base != nullptr && word >= arena_bounds.base + FIRST_ID &&
           word < arena_bounds.base + arena_bounds.top;
}
// Whether a chunk begins at the id.
inline bool arena_is_start(std::uint32_t id) {
    const std::size_t slot = id / 64;
    return slot < arena_bounds.starts.size() && (arena_bounds.starts[slot] >> (id % 64) & 1) != 0;
}
store_memory_figures arena_figures();

inline bool object_live(const persistent_object* object) {
    return (object->store_state & STATE_NOT_LIVE) == 0 && object->class_id > 0;
}

// ---- Classes --------------------------------------------------------------------------------
constexpr std::uint8_t KIND_PLAIN = 0;
constexpr std::uint8_t KIND_BLOCK = 1;       // value block
constexpr std::uint8_t KIND_TEXT = 2;        // text record
constexpr std::uint8_t KIND_COLLECTION = 3;  // set or map; word 0 is its side-table slot

struct ClassDef {
    std::string name;
    class_id parent = CLASS_NONE;
    std::uint8_t kind = KIND_PLAIN;
    std::uint8_t element_kind = WORD_DATA;  // blocks: kind of each element word
    std::uint8_t element_words = 1;         // blocks: 2 for doubles
    std::uint8_t flags = 0;
    std::uint8_t collection_kind = 0;  // collections: COLL_*
    bool frozen = false;
    std::vector<std::uint8_t> word_kinds;   // one per word, inherited ones first
    std::vector<attr_key> keys;             // inherited ones first
    std::vector<store_routine> op_bodies;   // by op index
    std::vector<std::uint64_t> properties;  // by property index (size bytes used)
    std::vector<std::uint8_t> property_set;
    std::vector<std::pair<std::int32_t, std::string>> hooks;
    class_check_fn check = nullptr;
    std::int64_t created = 0;
    std::int64_t deleted = 0;
    std::int32_t live = 0;
};
ClassDef* class_def(class_id cls);  // null for an unknown class
ClassDef& class_def_checked(class_id cls, const char* file, std::int32_t line);
std::int32_t class_table_size();
class_id class_define_kind(const char* name, class_id parent, std::int32_t own_words,
                           std::uint8_t kind, std::uint8_t element_kind,
                           std::uint8_t element_words);
void classes_start();
void attrs_start();
void setup_start();

// Words an object of the class uses: the class's words (plain), the used part of a block or
// text record.
std::uint32_t object_used_words(const persistent_object* object);
// The kind of word w of the object (blocks: header words are data, elements the class's).
std::uint8_t object_word_kind(const persistent_object* object, std::uint32_t word);

// ---- Journal ------------------------------------------------------------------------------
enum LogKind : std::uint8_t {
    LOG_IMAGE,         // a = image offset, b = image words: class|flags, owner, words
    LOG_CREATE,        // objects made since the mark: id the first, a the last of a row of
                       // chunks side by side, each made right after the one before it
    LOG_DELETE,        // object deleted since the mark (kept in place)
    LOG_HANDLE_SET,    // a = handle given
    LOG_HANDLE_CLEAR,  // a = handle taken away
    LOG_ROOT_ADD,
    LOG_ROOT_REMOVE,  // a = image offset of the name (two words)
    LOG_CONTEXT,      // a = previous context (0: none)
    LOG_STUBREF_ADD,  // id: stub, a: holder, b: word
    LOG_STUBREF_REMOVE,
    LOG_COLL_APPEND,       // a = position appended
    LOG_COLL_ERASE,        // a = position, b = image offset of the entry (key, value, hash)
    LOG_COLL_VALUE,        // a = position, b = previous value
    LOG_COLL_ENTRIES,      // a = image offset, b = entry count: every entry before a reshaping
    LOG_CONTAINER_ADD,     // a = container id appended
    LOG_CONTAINER_REMOVE,  // a = container id, b = its entry's object id
};
struct LogEntry {
    LogKind kind;
    std::uint32_t id;
    std::uint32_t a;
    std::uint32_t b;
};
bool journal_active();  // a mark exists: writes are recorded
void journal_record(LogKind kind, std::uint32_t id, std::uint32_t a = 0, std::uint32_t b = 0);
// Records an object just made: a restore makes its objects one after another from the top of the
// arena, so the entry of the one made before it grows to take it in instead of a new entry.
void journal_creation(std::uint32_t id);
// Whether an object was made after the newest mark: a rollback to any mark unmakes it then, and
// with it whatever side entries it holds, so those need no entries of their own.
bool journal_made_since_newest_mark(std::uint32_t id);
std::uint32_t journal_image(const std::uint32_t* words, std::uint32_t count);  // offset
const std::uint32_t* journal_image_at(std::uint32_t offset);
std::uint64_t journal_bytes();

// ---- Objects (object.cpp) -----------------------------------------------------------------
// Words of a stub object.
constexpr std::int32_t STUB_STORED_CLASS = 0;
constexpr std::int32_t STUB_CONTAINER = 1;
constexpr std::int32_t STUB_HANDLE = 2;
constexpr std::int32_t STUB_LOADED = 3;
constexpr std::int32_t STUB_STREAM_INDEX = 4;  // its object in the kept stream of its container

persistent_object* object_new(class_id cls, std::uint32_t room_words, bool aligned8, bool fresh);
persistent_object* require_live(const persistent_object* object, const char* file,
                                std::int32_t line);
void handle_association_set(persistent_object* object, std::uint32_t handle);
// Takes the object's handle away and answers it (0 when it had none).
std::uint32_t handle_association_clear(persistent_object* object);
// The handles a restore is about to give (one to each object it makes of a handled class; 0
// once given): room for them in the handle maps when they do not go to runs.
void handles_reserve(std::uint32_t count);
// Room in the owned-object index for `count` more owners (a restore notes each object it makes
// under its owner).
void owners_reserve(std::uint32_t count);
// Undo and finalisation of the side tables kept in object.cpp.
void undo_handle_set(std::uint32_t id, std::uint32_t handle);
// Shrinks the side tables that a closed model left mostly empty and gives the C heap's free pages
// back; called when a container has been removed.
void side_tables_trim();
// Notes that the object let the handle go for good; handles_let_go_release tells the registered
// release routine of each noted handle whose newest container of the time is no longer loaded
// and that no object holds now (the store calls it when it removes a container).
void handle_release_unheld(std::uint32_t handle, persistent_object* object);
void handles_let_go_release();
// The container loaded last of those loaded now (0 for none), and whether an id is loaded.
std::uint32_t container_newest_loaded();
bool container_is_loaded(std::uint32_t container_id);
void undo_handle_clear(std::uint32_t id, std::uint32_t handle);
void undo_root_add(std::uint32_t id);
void undo_root_remove(std::uint32_t id, void* name);
void undo_context(std::uint32_t id, std::uint32_t previous);
void undo_stubref_add(std::uint32_t stub, std::uint32_t holder, std::uint32_t word);
void undo_stubref_remove(std::uint32_t stub, std::uint32_t holder, std::uint32_t word);
void object_release_side(std::uint32_t id);  // frees a chunk and its side entries for good
void object_revive(std::uint32_t id);
void object_unmake(std::uint32_t id);  // undo of a creation
void stub_records_each(void (*visit)(std::uint32_t stub, std::uint32_t holder, std::uint32_t word,
                                     void* user),
                       void* user);
void roots_each(void (*visit)(std::uint32_t id, void* name, void* user), void* user);
std::uint32_t object_context_raw(std::uint32_t id);  // 0 when the object has none
bool stub_record_add(std::uint32_t stub, std::uint32_t holder, std::uint32_t word);
void objects_start();
// Notes an object under the owner its owner word names, for the owned-object walks; called
// wherever an owner word is written. The index may keep ids that no longer belong to the owner:
// a walk checks each against its owner word.
void owner_note(const persistent_object* object);
// The same for the objects a restore makes, noted in the order made: objects noted in a row
// under owners in a row are kept as runs instead of entries.
void owner_note_in_row(const persistent_object* object);
persistent_object* object_copy_deep(persistent_object* object, std::uint32_t context);
// The objects an object refers to (reference, owned and handle words; set and map members).
void object_children(const persistent_object* object, std::vector<std::uint32_t>& out);

// ---- Collections (set.cpp) ------------------------------------------------------------------
constexpr std::uint8_t COLL_PLAIN = 1;
constexpr std::uint8_t COLL_CUSTOM = 2;
constexpr std::uint8_t COLL_ORDERED = 3;
constexpr std::uint8_t COLL_IDSET = 4;
constexpr std::uint8_t COLL_INTMAP = 5;
constexpr std::uint8_t COLL_OBJMAP = 6;
struct CollEntry {
    std::uint32_t key;    // member id, id, int key (as bits) or key object id
    std::uint32_t value;  // map value
    std::uint32_t hash;
    std::uint32_t live;  // 0 for a removed entry (insertion-ordered kinds)
};
struct Collection {
    std::uint8_t kind = 0;
    bool in_use = false;
    std::vector<CollEntry> entries;
    std::uint32_t live_count = 0;
    std::unordered_multimap<std::uint32_t, std::uint32_t> by_hash;  // hash -> position
    objset_key_compare_fn key_compare = nullptr;
    objset_member_compare_fn member_compare = nullptr;  // ordered sets: the order
    objset_key_hash_fn key_hash = nullptr;
    objset_member_hash_fn member_hash = nullptr;
    ordered_set_error_fn ordered_error = nullptr;
    std::string names[4];  // callback names kept for saving ("" when unnamed)
};
std::uint32_t collection_new(std::uint8_t kind);  // slot
void collection_free(std::uint32_t slot);
Collection& collection_of(const persistent_object* object);  // reports a non-collection
Collection& collection_slot(std::uint32_t slot);
void collection_rebuild_index(Collection& coll);
void collections_start();
void undo_coll_append(std::uint32_t id, std::uint32_t position);
void undo_coll_erase(std::uint32_t id, std::uint32_t position, const std::uint32_t* entry);
void undo_coll_value(std::uint32_t id, std::uint32_t position, std::uint32_t value);
void undo_coll_entries(std::uint32_t id, const std::uint32_t* image, std::uint32_t count);
// Appends an entry as it was saved (no dedupe; the hash is computed as insert does).
void collection_restore_entry(persistent_object* object, std::uint32_t key, std::uint32_t value);

// ---- Containers (container.cpp) -----------------------------------------------------------
void undo_container_add(std::uint32_t container_id);
void undo_container_remove(std::uint32_t container_id, std::uint32_t entry_id);
void containers_start();
// Loads a stub from the stream image kept with its container; null when none holds it.
persistent_object* container_image_load(persistent_object* stub);
void container_image_drop(std::uint32_t container_id);
void container_restored_note(std::uint32_t container_id);
std::uint32_t container_entry_id(std::uint32_t container_id);  // 0 for an unknown container
// The loaded object takes over the stub (handle, recorded words); object.cpp.
void stub_take_over(persistent_object* stub, persistent_object* loaded);
// A block of count zero elements; fresh: from the top of the arena (attr.cpp).
persistent_object* block_create(class_id cls, std::uint32_t count, bool fresh);
// The attach load callback for an object given to an owner.
void load_attach_notify(persistent_object* object, persistent_object* owner);

// ---- Model files (modelfile.cpp) ------------------------------------------------------------
void modelfile_start();
// Deletes the model-file record of a container being removed, with every object it owns (its
// header, directory, stored name and the records other modules keep with the model file).
void model_file_record_drop(std::uint32_t container_id);

// ---- Histories (history.cpp) --------------------------------------------------------------
void histories_start();
// Defines the class of histories (before a stream that may hold one is read) and forgets where
// the histories were found (objects streaming in may bring new ones).
void histories_before_read();
void histories_class_define();
class_id history_class();

// ---- Messages -------------------------------------------------------------------------------
void messages_register();

}  // namespace objstore_detail
