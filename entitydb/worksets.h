// Working sets: three sets, numbered 0 to 2, in which the libraries collect entities (by tag)
// while an operation runs. One set is current at a time; it is begun, filled, searched, walked
// in insertion order and cleared. Each member carries 32 flag bits and one word of the caller's.
// The sets and their members are objects of the store (the classes of objstore_setup.h), so
// every change passes the write barrier and rolls back with the store's marks.
//
// Set 1 keeps occurrences apart: an occurrence (is_proxy_handle answers nonzero) enters it only
// through set_member_add_proxy, any other entity only through the ordinary adding routines.
//
// Routines that add members on a set that is not begun raise a generic error; the queries
// answer as for a tag without a member. Errors are raised with the codes below (no text table).
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::int32_t WORKING_SET_COUNT = 3;
constexpr std::int32_t WORKING_SET_OCCURRENCES = 1;  // the set that keeps occurrences apart

// Words of the stored records (objstore_setup.h).
constexpr std::int32_t STORE_WORD_CURRENT = 3;  // working_set_store: sets 0-2 in words 0-2
constexpr std::int32_t SET_WORD_INDEX = 0;      // working_set: the index of members by tag
constexpr std::int32_t SET_WORD_FIRST = 1;
constexpr std::int32_t SET_WORD_LAST = 2;
constexpr std::int32_t SET_WORD_CURSOR = 3;  // the member the walk returned last
constexpr std::int32_t MEMBER_WORD_NEXT = 0;
constexpr std::int32_t MEMBER_WORD_PREVIOUS = 1;
constexpr std::int32_t MEMBER_WORD_FLAGS = 2;  // bit 0: the plain membership bit
constexpr std::int32_t MEMBER_WORD_TAG = 3;
constexpr std::int32_t MEMBER_WORD_USER = 4;

// ---- The store and the sets ---------------------------------------------------------------------
// Makes the store (once: 885000 the second time) with every set inactive and set 0 current.
void working_sets_create();
persistent_object* working_sets_store();  // null before working_sets_create
// Makes a set current; answers the number of the set current before.
std::int32_t set_select(std::int32_t number);
std::uint8_t set_is_active(std::int32_t number);
std::uint8_t set_current_active();
// Begins the current set: when it is active already, it is cleared and 885002 raised.
persistent_object* set_begin();
void set_begin_1();  // set_select (1), then set_begin
void set_restart();  // clears the current set when active, then begins it
void set_clear();    // a generic error when the current set is not active
void sets_clear_all();

// ---- Members of the current set ---------------------------------------------------------------
// The member of the tag, or a new one (flags clear, user word 0) appended at the end.
persistent_object* set_member_get_or_add(entity_tag tag);
persistent_object* set_member_obtain(entity_tag tag);
void set_member_add(entity_tag tag);  // set_member_add_bit (tag, 0)
void set_member_add_bit(entity_tag tag, std::int32_t bit);
persistent_object* set_member_bit_set(entity_tag tag, std::int32_t bit);
void set_member_add_proxy(entity_tag tag);                  // set 1 only, occurrences only
void set_member_bit_add(entity_tag tag, std::int32_t bit);  // existing members only
void set_remove(entity_tag tag);
persistent_object* set_member_lookup(entity_tag tag);  // null when none
std::uint8_t set_member_find(entity_tag tag);
std::int32_t set_member_count();
std::int32_t set_member_user_word_set(entity_tag tag, std::int32_t word);
std::int32_t set_member_user_word(entity_tag tag);
std::uint8_t set_member_flag_test(entity_tag tag, std::int32_t bit);
std::uint8_t set_member_flag0_test(entity_tag tag);

// ---- Walks ------------------------------------------------------------------------------------
// After set_walk_start, set_next answers the tags in insertion order, then 0. Removing the
// member the walk returned last steps the walk back, so that the next step gives the member that
// followed the removed one.
void set_walk_start();
entity_tag set_next();
entity_tag set_next_b();
using set_each_fn = void (*)(entity_tag* tag);
std::int32_t set_each(set_each_fn routine);  // 0

// Blocks of the pooled heap handed out with sets of tags.
void block_free(void* block);
void block_list_free(std::int32_t count, void** array);

// ---- Every argument by address ----------------------------------------------------------------
persistent_object* set_begin_ba();
void set_begin_1_ba();
void set_clear_ba();
void sets_clear_all_ba();
void set_restart_ba();
persistent_object* set_member_get_or_add_ba(const entity_tag* tag);
void set_remove_ba(const entity_tag* tag);
void set_member_add_bit_ba(const entity_tag* tag, const std::int32_t* bit);
void set_member_add_wrap(const entity_tag* tag);
void set_walk_start_ba();
entity_tag set_next_ba(entity_tag* tag_out);
std::int32_t set_member_find_ba(const entity_tag* tag);
std::int32_t set_member_count_ba();
std::int32_t set_member_user_word_set_ba(const entity_tag* tag, const std::int32_t* word);
void set_member_bit_add_ba(const entity_tag* tag, const std::int32_t* bit);
std::int32_t set_member_user_word_ba(const entity_tag* tag, std::int32_t* word_out);
std::int32_t set_member_flag_test_ba(const entity_tag* tag, const std::int32_t* bit);

// Empty routines that callers of the sets link against.
void working_set_hook_a();
void working_set_hook_b();
void working_set_hook_c();
void working_set_hook_d();
std::int32_t working_set_hook_zero();
void working_set_hook_zeros(std::int32_t unused, std::int32_t* a, std::int32_t* b, std::int32_t* c);
