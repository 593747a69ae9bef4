// The display records of each view (display_records.h).
#include "graphics/display/display_records.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "occurrence/coord_frames.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::uint32_t SLOT_EMPTY = 0;
// A removed entry leaves this word behind instead of the empty one. A probe stops at an empty
// slot, so emptying the slot would hide keys that were placed further along the same probe path.
constexpr std::uint32_t SLOT_DELETED = 1;
// The factor is odd, so the wrapping 32-bit product differs for any two different 32-bit keys.
// Collisions arise only when the hash is cut down to a slot number.
constexpr std::uint32_t HASH_FACTOR = 0x9E3779B7u;
// Deleted slots count towards this share as well. Slots must stay empty because the search in
// insert ends at nothing else.
constexpr std::int32_t LOAD_PERCENT_MOST = 80;
// Packed references: bit 27 a full record, bits 16-26 the group, 8-15 the chunk, 0-7 the record.
constexpr std::uint32_t REFERENCE_FULL = 1u << 27;
constexpr std::int32_t CHUNK_RECORDS = 256;
constexpr std::int32_t GROUP_CHUNKS = 64;
constexpr std::int32_t GROUP_RECORDS = CHUNK_RECORDS * GROUP_CHUNKS;  // 16384
constexpr std::int32_t GROUPS_MOST = 2048;
// Records 0 and 1 of the first short group stand behind the empty and deleted slot words.
constexpr std::int32_t RESERVED_RECORDS = 2;

// The form kept for entities recorded without a box. Reading one back fills in the empty box.
struct ShortRecord {
    entity_tag entity;
    std::int32_t flags;
    std::int32_t value;
};

// Up to 64 chunks of 256 records; a freed record's flags word links the free list.
template <typename Record>
struct Group {
    // Chunks are allocated singly and never moved, so a packed reference stays valid while its
    // record is in use, however much the group grows.
    std::array<std::unique_ptr<Record[]>, GROUP_CHUNKS> chunks;
    std::int32_t allocatable = 0;  // records the allocated chunks hold
    std::int32_t next = 0;         // the next record never used
    std::int32_t free_head = -1;

    // Released records count as room, so a group whose records have all been handed out once opens
    // again after a release.
    bool full() const { return next >= GROUP_RECORDS && free_head < 0; }
    Record& at(std::int32_t k) { return chunks[k / CHUNK_RECORDS][k % CHUNK_RECORDS]; }
    // A record of the group; the group must have room.
    std::int32_t take() {
        // The record released last is handed out first. Its flags word holds the number of the
        // next free record, or -1 at the end, and must be read before the caller overwrites the
        // record.
        if (free_head >= 0) {
            const std::int32_t k = free_head;
            free_head = at(k).flags;
            return k;
        }
        // This holds only on a chunk border: next 256 with 256 allocatable, for example, allocates
        // chunk 1 and raises allocatable to 512. In a full group the chunk index would be 64, past
        // the array, hence the need to check for room first.
        if (next == allocatable) {
            chunks[next / CHUNK_RECORDS] = std::make_unique<Record[]>(CHUNK_RECORDS);
            allocatable += CHUNK_RECORDS;
        }
        return next++;
    }
    // Overwrites the record's flags with the free-list link, so anything still wanted must be
    // copied out before. Releasing the same record twice would link it to itself, and take would
    // then hand it out again and again.
    void release(std::int32_t k) {
        at(k).entity = 0;
        at(k).flags = free_head;
        free_head = k;
    }
};

template <typename Record>
struct Pool {
    std::vector<std::unique_ptr<Group<Record>>> groups;

    // Record 1000 of group 2 lies in chunk 3 at place 232, which packs to 0x203E8. The full-record
    // bit is not set here; the table adds it for records of its full pool.
    std::uint32_t reference(std::size_t group, std::int32_t k) const {
        return (static_cast<std::uint32_t>(group) << 16) |
               (static_cast<std::uint32_t>(k / CHUNK_RECORDS) << 8) |
               static_cast<std::uint32_t>(k % CHUNK_RECORDS);
    }
    // A record from the first group with room, a new group when every one is full.
    std::uint32_t take() {
        // Searching from the first group reuses released places in old groups before new memory is
        // taken. The cost is a pass over the full groups that come first.
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (!groups[g]->full()) return reference(g, groups[g]->take());
        // The group number has 11 bits in a reference, so group 2048 would run into the
        // full-record bit. The limit allows 2048 times 16384 records, 33554432 in one pool.
        if (groups.size() >= static_cast<std::size_t>(GROUPS_MOST))
            report_error(__FILE__, __LINE__, "a display record table holds at most %d groups",
                         GROUPS_MOST);
        groups.push_back(std::make_unique<Group<Record>>());
        return reference(groups.size() - 1, groups.back()->take());
    }
    // The mask keeps the 11 group bits, so the full-record bit does not disturb the group number.
    Group<Record>& group_of(std::uint32_t ref) { return *groups[(ref >> 16) & 0x7FF]; }
    static std::int32_t index_of(std::uint32_t ref) {
        return static_cast<std::int32_t>(((ref >> 8) & 0xFF) * CHUNK_RECORDS + (ref & 0xFF));
    }
    Record& at(std::uint32_t ref) { return group_of(ref).at(index_of(ref)); }
    void release(std::uint32_t ref) { group_of(ref).release(index_of(ref)); }
    std::int32_t allocatable() const {
        std::int32_t sum = 0;
        for (const auto& group : groups) sum += group->allocatable;
        return sum;
    }
};

// An open-addressed hash table from entity to packed reference. The slots hold references alone
// and the keys are read from the records, so a record's entity must not change while a slot refers
// to it.
struct Table {
    std::vector<std::uint32_t> slots;
    // used counts the slots that are no longer empty, deleted ones included, and live counts those
    // that refer to a record. The capacity must be a power of two, because capacity minus 1 serves
    // as the bit mask.
    std::uint32_t capacity = 0, used = 0, live = 0;
    Pool<display_record> full;
    Pool<ShortRecord> shorts;

    Table() {
        slots.assign(DISPLAY_RECORD_LEAST_CAPACITY, SLOT_EMPTY);
        capacity = DISPLAY_RECORD_LEAST_CAPACITY;
        full.groups.push_back(std::make_unique<Group<display_record>>());
        shorts.groups.push_back(std::make_unique<Group<ShortRecord>>());
        (void)full.groups[0]->take();  // the first chunk
        // Taking and releasing record 0 leaves its chunk allocated and the record on the free
        // list, so the first full record stored gets number 0. That is no clash with the empty
        // slot word, because its reference carries the full-record bit.
        full.groups[0]->release(0);
        // These two are never released. Without them the first short records would get references
        // 0 and 1, which a slot reads as empty and deleted.
        for (std::int32_t k = 0; k < RESERVED_RECORDS; ++k) (void)shorts.groups[0]->take();
    }
    static bool is_full(std::uint32_t ref) { return (ref & REFERENCE_FULL) != 0; }
    entity_tag key_of(std::uint32_t ref) {
        return is_full(ref) ? full.at(ref & ~REFERENCE_FULL).entity : shorts.at(ref).entity;
    }
    // Answers a copy, so changing it does not change the table.
    display_record read(std::uint32_t ref) {
        if (is_full(ref)) return full.at(ref & ~REFERENCE_FULL);
        const ShortRecord& s = shorts.at(ref);
        return display_record_empty(s.entity, s.flags, s.value);
    }
    // The slot of the key, or -1.
    std::int64_t find(entity_tag key) {
        const std::uint32_t h = key * HASH_FACTOR;
        const std::uint32_t mask = capacity - 1;
        // The slot comes from the low bits of the hash and the step from the bits above them. An
        // odd step in a power-of-two table visits all slots before repeating. Key 1 in a table of
        // 16 slots starts at slot 7 with step 11 and goes on to 2 and 13.
        const std::uint32_t step = ((h / capacity) & mask) | 1u;
        std::uint32_t slot = h & mask;
        // The probe count ends the search even when deleted and live slots leave no empty one.
        for (std::uint32_t probes = 0; probes < capacity; ++probes) {
            const std::uint32_t word = slots[slot];
            if (word == SLOT_EMPTY) return -1;
            // The deleted word must be tested first, since key_of would take it for a reference to
            // a reserved short record.
            if (word != SLOT_DELETED && key_of(word) == key) return slot;
            slot = (slot + step) & mask;
        }
        return -1;
    }
    // Puts the reference into the first deleted slot met or the empty slot that ends the probe.
    void insert(entity_tag key, std::uint32_t ref) {
        const std::uint32_t h = key * HASH_FACTOR;
        const std::uint32_t mask = capacity - 1;
        const std::uint32_t step = ((h / capacity) & mask) | 1u;
        std::uint32_t slot = h & mask;
        std::int64_t deleted = -1;
        while (slots[slot] != SLOT_EMPTY) {
            if (slots[slot] == SLOT_DELETED && deleted < 0) deleted = slot;
            slot = (slot + step) & mask;
        }
        // A reused deleted slot was already counted in used, so the count rises only when an empty
        // slot is filled.
        if (deleted >= 0) {
            slot = static_cast<std::uint32_t>(deleted);
        } else {
            ++used;
        }
        slots[slot] = ref;
        ++live;
    }
    // Rebuilds the slots at the least capacity, doubled until it covers both the live entries and
    // the wanted size; the table can grow or shrink. Deleted words are dropped on the way. The
    // records stay where they are and their references are inserted unchanged.
    void rehash(std::uint32_t wanted) {
        std::uint32_t size = DISPLAY_RECORD_LEAST_CAPACITY;
        const std::uint32_t least = std::max(live, wanted);
        while (size < least) size *= 2;
        std::vector<std::uint32_t> old(size, SLOT_EMPTY);
        old.swap(slots);
        capacity = size;
        // insert counts the entries again, so both counts must start from 0.
        used = live = 0;
        for (const std::uint32_t word : old)
            if (word != SLOT_EMPTY && word != SLOT_DELETED) insert(key_of(word), word);
    }
};

// The state shared by all views: their tables, the record being drawn, and the box and hooks used
// to report changes.
struct Records {
    std::array<std::unique_ptr<Table>, DISPLAY_RECORD_TABLES> tables;
    display_record current{};
    // Kept as set by the caller; a commit compares against it but does not update it.
    double previous_box[4] = {};
    std::int32_t compare_mode = BOX_COMPARE_ALWAYS;
    display_change_hook change_hook = nullptr;
    display_second_hook second_hook = nullptr;
};
Records records;

// Answers null both for an index out of range and for a view without a table, so lookups can treat
// the two alike.
Table* table_of(std::int32_t index) {
    if (index < 0 || index >= DISPLAY_RECORD_TABLES) return nullptr;
    return records.tables[static_cast<std::size_t>(index)].get();
}
// The table of an operation that needs one.
Table& table_needed(std::int32_t index) {
    Table* table = table_of(index);
    if (table == nullptr)
        report_error(__FILE__, __LINE__, "view %d has no display record table", index);
    return *table;
}

// The box of a point mapped by the view: its minimum and maximum are the point.
void point_box(std::int32_t slot, const double point[3], double box[4]) {
    double mapped[3];
    view_slot_transform_point(&slot, point, mapped);
    box[0] = box[2] = mapped[0];
    box[1] = box[3] = mapped[1];
}
// The box as the record keeps it: values within the zero tolerance of 0 become 0, then floats.
void box_store(double box[4], float stored[4]) {
    for (int k = 0; k < 4; ++k) {
        if (std::fabs(box[k]) < display_record_constants.zero_tolerance) box[k] = 0.0;
        stored[k] = static_cast<float>(box[k]);
    }
}

}  // namespace

display_record display_record_empty(entity_tag entity, std::int32_t flags, std::int32_t value) {
    return {entity, flags, value, {DISPLAY_RECORD_EMPTY_X, 0.0f, 0.0f, 0.0f}};
}

// Drops the tables only. The current record, the previous box, the compare mode and the hooks keep
// their values.
void display_records_init() {
    for (auto& table : records.tables) table.reset();
}

void display_record_table_create(std::int32_t index) {
    if (index < 0 || index >= DISPLAY_RECORD_TABLES)
        report_error(__FILE__, __LINE__, "there is no view %d for display records", index);
    // A table already there is replaced, and its records are lost.
    records.tables[static_cast<std::size_t>(index)] = std::make_unique<Table>();
}
void display_record_table_create_ref(const std::int32_t* index) {
    display_record_table_create(*index);
}
void display_record_table_drop(std::int32_t index) {
    if (index >= 0 && index < DISPLAY_RECORD_TABLES)
        records.tables[static_cast<std::size_t>(index)].reset();
}
void display_record_table_drop_ref(const std::int32_t* index) {
    display_record_table_drop(*index);
}
// Dropping first frees the old table before the new one is allocated. An index out of range passes
// the drop unnoticed and is reported by the create.
void display_record_table_renew(const std::int32_t* index) {
    display_record_table_drop(*index);
    display_record_table_create(*index);
}

display_record_table_size display_record_table_size_get(std::int32_t index) {
    const Table* table = table_of(index);
    if (table == nullptr) return {0, 0, 0, 0};
    // Counts the slots and the records in allocated chunks, whether in use or not, so a new table
    // already reports one chunk of each kind. The group objects themselves are left out.
    const std::int64_t bytes =
        static_cast<std::int64_t>(table->slots.size()) * 4 +
        static_cast<std::int64_t>(table->full.allocatable()) * sizeof(display_record) +
        static_cast<std::int64_t>(table->shorts.allocatable()) * sizeof(ShortRecord);
    return {static_cast<std::int32_t>(table->capacity), static_cast<std::int32_t>(table->used),
            static_cast<std::int32_t>(table->live), bytes};
}

// Answers 1 and fills the output when found; otherwise answers 0 and leaves the output untouched.
// A missing table is not an error here, unlike in the put and remove calls.
std::int32_t display_record_find(std::int32_t index, entity_tag entity, display_record* out) {
    Table* table = table_of(index);
    if (table == nullptr || entity == 0) return 0;
    const std::int64_t slot = table->find(entity);
    if (slot < 0) return 0;
    *out = table->read(table->slots[static_cast<std::size_t>(slot)]);
    return 1;
}
// 0 may mean a stored 0 or no record; display_record_exists tells the two apart.
std::int32_t display_record_value_get(std::int32_t index, entity_tag entity) {
    display_record record{};
    return display_record_find(index, entity, &record) != 0 ? record.value : 0;
}
std::int32_t display_record_exists(std::int32_t index, entity_tag entity) {
    display_record record{};
    return display_record_find(index, entity, &record);
}

// The first put of an entity decides whether its record is full or short, and later puts keep that
// kind. To change it, the record must be removed first.
void display_record_put(std::int32_t index, const display_record& record, std::int32_t full) {
    Table& table = table_needed(index);
    if (record.entity == 0) report_error(__FILE__, __LINE__, "a display record needs an entity");
    if ((table.used + 1) * 100 / table.capacity > LOAD_PERCENT_MOST)
        table.rehash(table.live * 2 - 1 > 0 ? table.live * 2 - 1 : 0);
    // The search must follow the rehash above, which moves references to other slots.
    const std::int64_t slot = table.find(record.entity);
    if (slot >= 0) {
        const std::uint32_t ref = table.slots[static_cast<std::size_t>(slot)];
        if (Table::is_full(ref)) {
            if (full != 0) {
                table.full.at(ref & ~REFERENCE_FULL) = record;
            } else {
                // A put without a box refreshes the two words and leaves the stored box as it was.
                display_record& kept = table.full.at(ref & ~REFERENCE_FULL);
                kept.flags = record.flags;
                kept.value = record.value;
            }
        } else {
            // A short record has no place for a box, so the one in the given record is not kept,
            // even when a full put was asked for.
            ShortRecord& kept = table.shorts.at(ref);
            kept.flags = record.flags | RECORD_FLAG_SHORT;
            kept.value = record.value;
        }
        return;
    }
    std::uint32_t ref = 0;
    if (full != 0) {
        ref = table.full.take();
        table.full.at(ref) = record;
        ref |= REFERENCE_FULL;
    } else {
        // The taken record may still hold an old free-list link or earlier values, so all its
        // fields are written before the slot refers to it.
        ref = table.shorts.take();
        table.shorts.at(ref) = {record.entity, record.flags | RECORD_FLAG_SHORT, record.value};
    }
    table.insert(record.entity, ref);
}

// The output must be a valid pointer and is written only when a record was removed, which the
// answer 1 tells.
std::int32_t display_record_remove(std::int32_t index, entity_tag entity, display_record* out) {
    Table& table = table_needed(index);
    const std::int64_t slot = entity != 0 ? table.find(entity) : -1;
    if (slot < 0) return 0;
    const std::uint32_t ref = table.slots[static_cast<std::size_t>(slot)];
    *out = table.read(ref);
    // The copy above has to come before the release below, which clears the entity and reuses the
    // flags word.
    table.slots[static_cast<std::size_t>(slot)] = SLOT_DELETED;
    --table.live;
    if (Table::is_full(ref)) {
        table.full.release(ref & ~REFERENCE_FULL);
    } else {
        table.shorts.release(ref);
    }
    // Once fewer than half of the used slots are live, a larger table is rebuilt to shorten its
    // probes. With 100 used and 49 live, 97 slots are asked for, and the capacity is the least
    // size doubled until it reaches that.
    if (table.live * 2 < table.used && table.capacity > DISPLAY_RECORD_LEAST_CAPACITY)
        table.rehash(table.live * 2 > 0 ? table.live * 2 - 1 : 0);
    return 1;
}

std::int32_t display_record_count(std::int32_t index) {
    return static_cast<std::int32_t>(table_needed(index).live);
}

// Visits the records in slot order, not in order of entity. The walker should not put or remove
// records, because a rehash during the walk can make it skip some or meet them twice. It must not
// drop the table either.
void display_record_for_each(std::int32_t index, display_record_walker walker, void* data) {
    Table& table = table_needed(index);
    for (std::uint32_t slot = 0; slot < table.capacity; ++slot) {
        const std::uint32_t word = table.slots[slot];
        if (word == SLOT_EMPTY || word == SLOT_DELETED) continue;
        // The walk stops when the low byte of the answer is not 0, so an answer of 0x100 lets it
        // go on.
        if ((walker(table.read(word), data) & 0xFF) != 0) return;
    }
}

// Key 0 starts the walk, and passing each answered key back continues it until 0 comes back. The
// position is found again from the key, so removing that key ends the walk early, and a rehash
// between calls changes the order.
entity_tag display_record_next_key(std::int32_t index, entity_tag key, std::uint32_t* reference) {
    Table& table = table_needed(index);
    *reference = 0;
    std::uint32_t from = 0;
    if (key != 0) {
        const std::int64_t slot = table.find(key);
        if (slot < 0) return 0;
        from = static_cast<std::uint32_t>(slot) + 1;
    }
    for (std::uint32_t slot = from; slot < table.capacity; ++slot) {
        const std::uint32_t word = table.slots[slot];
        if (word == SLOT_EMPTY || word == SLOT_DELETED) continue;
        *reference = word;
        return table.key_of(word);
    }
    return 0;
}

void display_record_stats_print() {
    // Starts at 1, so a table at index 0 is not printed.
    for (std::int32_t index = 1; index < DISPLAY_RECORD_TABLES; ++index) {
        const Table* table = table_of(index);
        if (table == nullptr) continue;
        char line[200];
        std::snprintf(line, sizeof line,
                      "display records of view %d: %zu slot bytes, capacity %u, live %u, used %u, "
                      "%zu full groups holding %d, %zu short groups holding %d\n",
                      index, table->slots.size() * sizeof(std::uint32_t), table->capacity,
                      table->live, table->used, table->full.groups.size(),
                      table->full.allocatable(), table->shorts.groups.size(),
                      table->shorts.allocatable());
        std::fputs(line, stdout);
        msg_printf("%s", line);
    }
}

// ---- The record being drawn ---------------------------------------------------------------------

void display_records_reset() {
    display_records_init();
}

// Starts the record with the empty box and the first skip flag, which a commit takes off again.
void display_record_begin(entity_tag entity, std::int32_t value_word) {
    records.current = display_record_empty(entity, RECORD_FLAG_SKIP_A, value_word);
}
void display_record_current_set(const display_record& record) {
    records.current = record;
}
display_record display_record_current_get() {
    return records.current;
}
std::int32_t display_record_flags_add(std::int32_t bits) {
    records.current.flags |= bits;
    return records.current.flags;
}
void display_record_previous_box_set(const float box[4]) {
    for (int k = 0; k < 4; ++k) records.previous_box[k] = box[k];
}
void display_record_compare_mode_set(std::int32_t mode) {
    records.compare_mode = mode;
}

// Stores the current record in the table of the current view and tells the change hook about its
// box. The point is used only when a box is wanted and the entity has no extent in the view.
std::int32_t display_record_commit(const double point[3], std::int32_t with_box) {
    display_record& current = records.current;
    current.flags &= ~(RECORD_FLAG_SKIP_A | RECORD_FLAG_SKIP_B);
    // Old chord and dash bits in the flags are replaced by those noted since the pending bits were
    // last cleared, and the pending ones are then cleared. It must follow the drawing whose
    // approximations it records.
    pending_status_merge(&current.flags);
    // The entity given to display_record_begin is overridden by the one being displayed now.
    current.entity = display_current_entity();
    std::int32_t slot = 0;
    view_get_current(&slot);
    std::int32_t type = 0, subtype = 0;
    entity_tag entity = current.entity;
    if (entity != 0) entity_type_subtype(&entity, &type, &subtype);
    const bool boxed = with_box != 0 && type != CLASS_COMPOUND.value;
    double box[4] = {};
    if (boxed) {
        std::int32_t found = 0;
        entity_extent_2d_get(&slot, &entity, &type, &subtype, box, &found);
        if (found == 0) point_box(slot, point, box);
        box_store(box, current.box);
    }
    // Compounds take this path without a new box: with_box still makes a full record, which stores
    // whatever box the current record already had.
    display_record_put(slot, current, with_box);
    if (!boxed) return 0;
    // The previous box was set from floats and the new one is in doubles, so an edge that stayed
    // put can differ by rounding: 0.1 kept as a float is off by about 1.5e-9. A difference equal
    // to the tolerance already counts as moved.
    if (records.compare_mode == BOX_COMPARE_MOVED) {
        bool moved = false;
        for (int k = 0; k < 4; ++k)
            moved = moved || std::fabs(box[k] - records.previous_box[k]) >=
                                 display_record_constants.compare_tolerance;
        if (moved)
            (void)display_change_hook_call(slot, current.entity, 1, records.previous_box, box);
    } else if (records.compare_mode == BOX_COMPARE_ALWAYS) {
        (void)display_change_hook_call(slot, current.entity, 0, records.previous_box, box);
    }
    return 0;
}

// Works out the box of an existing record again, in the caller's record and in the view's table.
// The result stays 0 on the early returns; otherwise it is the change hook's answer.
void display_record_update_entity(display_record_update request) {
    display_record& record = *request.record;
    *request.result_out = 0;
    entity_tag entity = record.entity;
    std::int32_t type = 0, subtype = 0;
    if (entity != 0) entity_type_subtype(&entity, &type, &subtype);
    const bool body = type == CLASS_COMPOUND.value && subtype == COMPOUND_GROUP;
    // A minimum x above the maximum x marks a box that was never filled. Such records are left
    // alone, except those of group compounds, which get a box here.
    if (record.box[0] > record.box[2] && !body) return;  // the empty box
    double box[4] = {};
    std::int32_t found = 0;
    entity_extent_2d_get(&request.view, &entity, &type, &subtype, box, &found);
    // Leaves before anything is stored, so the record and the table keep the old box.
    if (found != 0 && box[0] >= display_record_constants.coordinate_limit) {
        report_warning(__FILE__, __LINE__, "entity %u lies beyond the coordinate limit in view %d",
                       entity, request.view);
        return;
    }
    if (found == 0) {
        double anchor[3];
        const std::int32_t status =
            entity_display_anchor_get(entity, request.view, /*flag=*/0, anchor);
        if (status != DISPLAY_ANCHOR_FOUND)
            report_warning(__FILE__, __LINE__, "entity %u has no anchor point in view %d", entity,
                           request.view);
        point_box(request.view, anchor, box);
    }
    // The old box must be copied before box_store overwrites it, since the hook is given both.
    const double before[4] = {record.box[0], record.box[1], record.box[2], record.box[3]};
    box_store(box, record.box);
    display_record_put(request.view, record, 1);
    *request.result_out =
        display_change_hook_call(request.view, entity, request.value, before, box);
}

void display_change_hooks_set(display_change_hook change, display_second_hook second) {
    records.change_hook = change;
    records.second_hook = second;
}
// Without a hook the answer is 0, the same as from a hook that answers 0.
std::int32_t display_change_hook_call(std::int32_t view, entity_tag entity, std::int32_t changed,
                                      const double previous[4], const double box[4]) {
    return records.change_hook != nullptr
               ? records.change_hook(view, entity, changed, previous, box)
               : 0;
}
void display_second_hook_call(std::int32_t a, std::int32_t b) {
    if (records.second_hook != nullptr) records.second_hook(a, b);
}
