// The display records of each view: which entities the display has drawn in a view slot, each
// with its status flags, the value word of the pass that drew it and its extent box in the view's
// 2D coordinates. One table per view slot number 0 to 50, keyed by entity: open addressing over
// 32-bit slot words that hold packed references to records kept in pooled chunks, which never
// move, so a reference stays good across the table's growing and shrinking.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t DISPLAY_RECORD_TABLES = 51;  // view slot numbers 0 to 50
constexpr std::int32_t DISPLAY_RECORD_LEAST_CAPACITY = 16;
// Record flags: the drawable walk skips records with either of the first two; the two pending
// status bits come from the display driver; a record kept without a box has the last.
constexpr std::int32_t RECORD_FLAG_SKIP_A = 0x01;
constexpr std::int32_t RECORD_FLAG_SKIP_B = 0x02;
constexpr std::int32_t RECORD_FLAG_PENDING = 0x08 | 0x10;
constexpr std::int32_t RECORD_FLAG_SHORT = 0x40;
// The empty box: a minimum above the maximum.
constexpr float DISPLAY_RECORD_EMPTY_X = 1e20f;

struct display_record {
    entity_tag entity;  // never 0 in a table
    std::int32_t flags;
    std::int32_t value;
    float box[4];  // x minimum, y minimum, x maximum, y maximum
};
display_record display_record_empty(entity_tag entity, std::int32_t flags, std::int32_t value);

// Drops every table at once (before a complete redisplay).
void display_records_init();
// An empty table of 16 slots for the view slot number (one already there is dropped first).
void display_record_table_create(std::int32_t index);
void display_record_table_create_ref(const std::int32_t* index);
void display_record_table_drop(std::int32_t index);
void display_record_table_drop_ref(const std::int32_t* index);
void display_record_table_renew(const std::int32_t* index);
// Slots, slots in use (live and deleted) and live records of the table, and the bytes of its
// slot words and record chunks; zeros without a table.
struct display_record_table_size {
    std::int32_t capacity, used, live;
    std::int64_t bytes;
};
display_record_table_size display_record_table_size_get(std::int32_t index);

// The entity's record: 1 when found. A view without a table has none. A record kept short reads
// back with the empty box.
std::int32_t display_record_find(std::int32_t index, entity_tag entity, display_record* out);
std::int32_t display_record_value_get(std::int32_t index, entity_tag entity);
std::int32_t display_record_exists(std::int32_t index, entity_tag entity);
// Inserts or replaces; full keeps the box, short (full 0) only the entity, flags (with the short
// flag) and value. A record already kept short takes only the new flags and value.
void display_record_put(std::int32_t index, const display_record& record, std::int32_t full);
// Removes the entity's record: 1 and the record as it was, 0 when there is none.
std::int32_t display_record_remove(std::int32_t index, entity_tag entity, display_record* out);
std::int32_t display_record_count(std::int32_t index);
// Calls the walker with each record in slot order until it answers nonzero in its low byte.
using display_record_walker = std::int32_t (*)(const display_record& record, void* data);
void display_record_for_each(std::int32_t index, display_record_walker walker, void* data);
// The key after the given one in slot order (key 0: the first), with its packed reference; 0 and
// reference 0 when the key is not in the table or none follows.
entity_tag display_record_next_key(std::int32_t index, entity_tag key, std::uint32_t* reference);
// Prints a line per table of view slots 1 to 50: its number, slot bytes, capacity, live, used,
// the numbers of full and short groups and the records each kind can hold.
void display_record_stats_print();

// ---- The record being drawn and its commit ------------------------------------------------------
// Shared settings of the records' boxes: a coordinate moves the box when it moves by the compare
// tolerance; smaller magnitudes than the zero tolerance are stored as 0.
// An extent whose x minimum reaches the coordinate limit holds no point.
struct display_record_settings {
    double compare_tolerance;
    double zero_tolerance;
    double coordinate_limit;
};
inline constexpr display_record_settings display_record_constants = {1e-6, 1e-12, 1e10};
// Box compare modes of a commit: 1 calls the change hook when the box moved, 0 always (with the
// changed flag 0); any other mode calls nothing.
constexpr std::int32_t BOX_COMPARE_ALWAYS = 0;
constexpr std::int32_t BOX_COMPARE_MOVED = 1;
void display_record_compare_mode_set(std::int32_t mode);

// The record being drawn (display_record_begin of display.h starts it: flags 1, the value, the
// empty box).
void display_record_current_set(const display_record& record);
display_record display_record_current_get();
std::int32_t display_record_flags_add(std::int32_t bits);  // answers the new flags
void display_record_previous_box_set(const float box[4]);
// The entity drawn: its skip flags cleared and the pending status bits merged, it is put into
// the table of the current view, full with the box of the point (mapped by the view) when a box
// is asked for and the entity is no compound, else short; then the change hook is told as the
// compare mode says. Answers 0.
std::int32_t display_record_commit(const double point[3], std::int32_t with_box);

// Brings the record's box up to date in the view: the entity's extent in the view, else its
// anchor point mapped by the view (the origin when it has none, with a warning); the record is
// put full into the view's table and the change hook answers (view, entity, the value, the
// record's box before, the new box). A record with the empty box is left alone (result 0) unless
// its entity is a compound body; so is an extent beyond the coordinate limit (with a warning).
struct display_record_update {
    std::int32_t view;
    display_record* record;
    std::int32_t value;
    std::int32_t* result_out;
};
void display_record_update_entity(display_record_update request);

// The change hook (view, entity, changed flag, previous box, new box) and a second hook (a, b).
using display_change_hook = std::int32_t (*)(std::int32_t view, entity_tag entity,
                                             std::int32_t changed, const double previous[4],
                                             const double box[4]);
using display_second_hook = void (*)(std::int32_t a, std::int32_t b);
void display_change_hooks_set(display_change_hook change, display_second_hook second);
std::int32_t display_change_hook_call(std::int32_t view, entity_tag entity, std::int32_t changed,
                                      const double previous[4], const double box[4]);
void display_second_hook_call(std::int32_t a, std::int32_t b);
