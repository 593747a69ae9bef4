// Six parallel integer kernel lists with one entry per body, so that several bodies can be kept
// side by side while a solid-feature operation or a rebuild runs: entry k of every list describes
// body k. The record owns its lists and the entry lists they name; the record itself is the
// caller's storage.
#pragma once

#include <cstdint>

// The slots: 0 the body's principal entities, 1 its pairs (two items per pair: the entity
// position, then 1 for a nonzero pair value), 2 its flag word itself (not a list), 3, 4 and 5 its
// boundary entities of codes 12, 7 and 6. An entry of slots 0, 1, 3, 4 and 5 is a list tag or 0.
constexpr std::int32_t SIX_LIST_PRINCIPAL = 0;
constexpr std::int32_t SIX_LIST_PAIRS = 1;
constexpr std::int32_t SIX_LIST_FLAGS = 2;
constexpr std::int32_t SIX_LIST_BOUNDARY_12 = 3;
constexpr std::int32_t SIX_LIST_BOUNDARY_7 = 4;
constexpr std::int32_t SIX_LIST_BOUNDARY_6 = 5;
constexpr std::int32_t SIX_LISTS = 6;

struct six_list_record {
    std::int32_t lists[SIX_LISTS] = {};
};

// Six new empty integer lists into the slots, in order.
void kernel_lists_create6(six_list_record* record);
// Every slot 0, no kernel call.
void six_list_record_clear(six_list_record* record);
// Frees the lists with their entry lists (the flag list alone), skipping what the kernel has
// already deleted, and clears the record; nothing for a null record.
void kernel_list_record_free(six_list_record* record);
// Deletes every nonzero entry of the list that is still a live kernel object, then the list
// itself under the same test; the slot becomes 0.
void kernel_list_free_deep(std::int32_t* list);
// Removes the entry at the position (from 1) from each of the six lists.
void six_list_record_remove(std::int32_t l0, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                            std::int32_t l4, std::int32_t l5, std::int32_t position);
// One new entry in every list: at the position when before is 1, just after it when 0; nothing
// when list 0 holds fewer entries than the position. The value for list i is the first item of
// the source list si (0 when si is empty).
void six_list_record_insert(six_list_record* record, std::int32_t before, std::int32_t position,
                            std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                            std::int32_t s4, std::int32_t s5);
// Appends src's entries to dst's lists (only the first entry of each with first_only; nothing when
// src's list 0 is empty): flag words as they are, every other nonzero entry list as a new copy, 0
// as 0.
void six_list_record_copy(std::int32_t first_only, six_list_record* destination,
                          const six_list_record* source);

// An item of an item table: its element count, its elements, and how many trailing elements a
// count that skips them leaves out.
struct kernel_list_item {
    std::int32_t count = 0;
    const std::int32_t* elements = nullptr;
    std::int32_t trailing = 0;
};
struct kernel_list_item_table {
    std::int32_t count = 0;
    const kernel_list_item* items = nullptr;
};
// The leading elements of every item, in item order, as a new array (mem_free) and their count;
// with skip_trailing each item leaves out its trailing elements. 0 and null for a null table or
// one without items.
void kernel_list_record_count(const kernel_list_item_table* table, std::int32_t skip_trailing,
                              std::int32_t* count, std::int32_t** array);

// Whether some item of the kernel list has an owning model object (a list that is no live kernel
// entity has none).
bool entity_list_has_owned(std::int32_t list);

// ---- Body records as six-list entries ------------------------------------------------------
struct persistent_object;

// Bits of a body record's flag word read when the record is made from lists: its pairs come from
// a section's sub-list (0x20), its principal entities keep one relation byte each (0x40); a record
// made from a boundary list alone carries 0x80 and nothing else.
constexpr std::uint32_t BODY_FLAGS_SUBLIST_PAIRS = 0x20;
constexpr std::uint32_t BODY_FLAGS_RELATIONS_KEPT = 0x40;
constexpr std::uint32_t BODY_FLAGS_BOUNDARY_ONLY = 0x80;
// The value a nonzero pair keeps (only zero or nonzero is read back).
constexpr double BODY_PAIR_SET = 1.0;

// Appends one entry describing the body record to each of the record's six lists: its principal
// entities, its pairs (position, then 1 for a nonzero value), its flag word, and its boundary
// entities owned by one-ended links, by no one and by others. Nothing when either is null.
void body_record_to_lists(persistent_object* body_record, six_list_record* record);
// A new body record from entry k (from 1) of the six lists, or null when l0 is empty, or when l0
// is no list and l3 gives no boundary entity (then the record holds only the first entity of l3's
// first entry). The mode and rule choose which pairs entry applies; with the relations bit, each
// principal entity's byte is 0 when its relation to the node (built with the tolerance) is 1.
persistent_object* body_record_from_lists(std::int32_t l0, std::int32_t l1, std::int32_t l2,
                                          std::int32_t l3, std::int32_t l4, std::int32_t l5,
                                          std::int32_t rule, std::int32_t mode,
                                          persistent_object* node, double tolerance,
                                          std::int32_t k);
