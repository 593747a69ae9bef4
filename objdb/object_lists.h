// Object lists: the doubly linked lists of the feature system's model data, whose head and
// elements are objects of the store, so that they are saved, journalled and owned like any other
// stored object. A list is reached through a cell, a 32-bit word that holds the head's object id
// (0 for an empty list); a head exists only while its list has an element. Four kinds share one
// head class and one algorithm and differ in the element class, the check of a payload on
// insertion and the kernel lists they convert to and from:
//   object_list  stored objects (the payload word holds the object id)
//   handle_list  handles
//   value_list   kernel entity tags
//   int_list     plain integers
// A cell inside a stored object is written as a plain word: the write barrier of the object that
// holds it is its caller's, taken before the call. A cell must not be copied: two cells holding
// one head would both dangle once the head goes.
#pragma once

#include <cstdint>
#include <vector>

#include "services/objstore/objstore.h"

// ---- Classes ------------------------------------------------------------------------------------
// Head: word 2 first element, word 3 last element, word 4 element count. Element: word 2 next
// element, word 3 previous element, word 4 payload. Words 0 and 1 are kept free in both.
constexpr std::int32_t LIST_HEAD_FIRST = 2;
constexpr std::int32_t LIST_HEAD_LAST = 3;
constexpr std::int32_t LIST_HEAD_COUNT = 4;
constexpr std::int32_t LIST_HEAD_WORDS = 5;
constexpr std::int32_t LIST_ELEMENT_NEXT = 2;
constexpr std::int32_t LIST_ELEMENT_PREVIOUS = 3;
constexpr std::int32_t LIST_ELEMENT_PAYLOAD = 4;
constexpr std::int32_t LIST_ELEMENT_WORDS = 5;

// Defines the head class, the base of the element classes and the four element classes with the
// store, and registers the module's message texts; any further call does nothing. The start-up
// of the services calls it, and every list operation on its first use. Until then the classes
// below are CLASS_NONE, so that a model read before it holds no object of theirs.
void object_list_classes_define();
class_id object_list_head_class();
class_id object_list_element_base_class();  // every element class derives from it
class_id object_list_element_class();
class_id handle_list_element_class();
class_id value_list_element_class();
class_id int_list_element_class();


// ---- Callbacks ----------------------------------------------------------------------------------
// Predicates answer nonzero for a match. The find predicates take (payload, value), the remove
// predicates (user value, payload). The sort comparator of object lists and the comparator of the
// merge receive the addresses of two payload words (object ids) and answer negative, zero or
// positive, as the C library's sort wants; the exchange sort of the other kinds takes a predicate
// that answers nonzero when the pair (earlier, later) is out of order.
using object_list_predicate = std::int32_t (*)(persistent_object* payload,
                                               persistent_object* value);
using object_list_remove_predicate = std::int32_t (*)(void* user, persistent_object* payload);
using list_word_predicate = std::int32_t (*)(std::uint32_t payload, std::uint32_t value);
using list_word_remove_predicate = std::int32_t (*)(void* user, std::uint32_t payload);
using list_payload_comparator = int (*)(const void* payload_a, const void* payload_b);
using list_exchange_predicate = std::int32_t (*)(std::uint32_t earlier, std::uint32_t later);

// ---- Object lists -------------------------------------------------------------------------------
void object_list_append(persistent_object* payload, std::uint32_t* cell);
void object_list_prepend(persistent_object* payload, std::uint32_t* cell);
// Appends only when no element holds the payload.
void object_list_find_or_append(persistent_object* payload, std::uint32_t* cell);
// The first element whose payload is the value (null predicate) or matches it; null when none.
void object_list_find(object_list_predicate predicate, persistent_object* value,
                      persistent_object* head, persistent_object** element_out);
void object_list_find_remove(object_list_predicate predicate, persistent_object* value,
                             std::uint32_t* cell);
void object_list_remove_if(object_list_remove_predicate predicate, void* user, std::uint32_t* cell);
// Removes one element of a list of any kind; the head goes with the last element and the cell is
// cleared. Answers the elements left.
std::int32_t object_list_unlink(persistent_object* element, std::uint32_t* cell);
// Deletes every element and the head and clears the cell; the payloads stay.
void object_list_delete_all(std::uint32_t* cell);
// Appends the payloads of list a and then those of list b; a list that is the target itself
// counts as empty.
void object_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                              std::uint32_t* cell);
// Sorts the payloads in place (the elements stay where they are).
void object_list_sort(list_payload_comparator comparator, persistent_object* head);
// Merges sorted list b into sorted list a: a payload of b goes in front of the first element of
// a for which the comparator answers exactly 1; a payload already held is not taken twice.
void object_list_merge_sorted(list_payload_comparator comparator, std::uint32_t* cell_a,
                              std::uint32_t* cell_b);
// Inserts a new element behind the given one, which must have a next element.
void object_list_insert_after(persistent_object* element, persistent_object* payload,
                              persistent_object* head);
// The position (from 0) of the first element holding the payload; -1 when none.
std::int32_t object_list_index_of(persistent_object* payload, persistent_object* head);
// The payload words of the list in the cell, in order, for a list of any kind (none for 0).
std::vector<std::uint32_t> object_list_payloads(std::uint32_t cell);
// The payload at a position counted from 0; null past the end and for a negative position.
persistent_object* object_list_at(persistent_object* head, std::int32_t index);
// Conversions to and from kernel lists: kind 10001 lists the payloads' handles. The kernel list
// is created when the word is 0.
void object_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                           std::int32_t* kernel_list);
void object_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                             std::uint32_t* cell);
// Every payload into an object set, created on first use without an owner; every member of a
// set appended to a list.
void object_set_add_list(persistent_object* head, persistent_object** set);
void object_set_to_list(persistent_object* set, std::uint32_t* cell);
// The head's class and the class of its first element: 670005 when the elements are not of the
// element class. Runs whether class checks are on or not. A null head passes.
void object_list_assert_class(persistent_object* head, class_id element_class);
// An object-list payload: null, or a valid object of the head class or of a model item or node.
void object_list_payload_assert(persistent_object* payload);
// Attaches the head and its elements (a list of any kind) to the target's store, and the lists
// held by object-list elements that have no owner yet.
void object_list_adopt(persistent_object* head, persistent_object* target);
void object_list_print(persistent_object* head);

// ---- Handle lists -------------------------------------------------------------------------------
void handle_list_append(std::uint32_t handle, std::uint32_t* cell);
void handle_list_prepend(std::uint32_t handle, std::uint32_t* cell);
void handle_list_find(list_word_predicate predicate, std::uint32_t value, persistent_object* head,
                      persistent_object** element_out);
void handle_list_find_remove(list_word_predicate predicate, std::uint32_t value,
                             std::uint32_t* cell);
void handle_list_remove_if(list_word_remove_predicate predicate, void* user, std::uint32_t* cell);
void handle_list_unlink(persistent_object* element, std::uint32_t* cell);
void handle_list_delete_all(std::uint32_t* cell);
void handle_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                              std::uint32_t* cell);
// Exchange passes; answers the element count (0 for a null head).
std::int32_t handle_list_sort(list_exchange_predicate out_of_order, persistent_object* head);
void handle_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                           std::int32_t* kernel_list);
void handle_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                             std::uint32_t* cell);
// A handle that names no entry raises 670004 with the handle twice.
void handle_list_payload_assert(std::uint32_t handle);

// ---- Value lists (kernel tags) ------------------------------------------------------------------
void value_list_append(std::int32_t tag, std::uint32_t* cell);
void value_list_prepend(std::int32_t tag, std::uint32_t* cell);
void value_list_find(list_word_predicate predicate, std::int32_t value, persistent_object* head,
                     persistent_object** element_out);
void value_list_find_remove(list_word_predicate predicate, std::int32_t value, std::uint32_t* cell);
void value_list_delete_all(std::uint32_t* cell);
void value_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                             std::uint32_t* cell);
std::int32_t value_list_sort(list_exchange_predicate out_of_order, persistent_object* head);
void value_list_to_kernel(std::int32_t kernel_kind, persistent_object* head,
                          std::int32_t* kernel_list);
void value_list_from_kernel(std::int32_t kernel_kind, std::int32_t kernel_list,
                            std::uint32_t* cell);

// ---- Integer lists ------------------------------------------------------------------------------
void int_list_append(std::int32_t value, std::uint32_t* cell);
void int_list_prepend(std::int32_t value, std::uint32_t* cell);
void int_list_find(list_word_predicate predicate, std::int32_t value, persistent_object* head,
                   persistent_object** element_out);
void int_list_find_remove(list_word_predicate predicate, std::int32_t value, std::uint32_t* cell);
void int_list_delete_all(std::uint32_t* cell);
// List a, when it is the target, stands in place and list b follows it whole: appending a list
// to itself doubles it.
void int_list_append_lists(persistent_object* list_a, persistent_object* list_b,
                           std::uint32_t* cell);
std::int32_t int_list_sort(list_exchange_predicate out_of_order, persistent_object* head);
// All payloads in one call into an integer list (kind 10001), created when the word is 0.
void int_list_to_kernel(persistent_object* head, std::int32_t* kernel_list);
void int_list_from_kernel(std::int32_t kernel_list, std::uint32_t* cell);

// ---- The lists as the load callbacks of the model files meet them
// -------------------------------- A head or element placed under its owner while it is read, and a
// reference word of one resolved (answers 0: nothing of the entity database follows a list's
// words).
void object_list_placed(persistent_object* list, std::uint32_t owner_handle);
std::int32_t object_list_reference(persistent_object* list, std::uint32_t target,
                                   std::int32_t kind_is_1);
