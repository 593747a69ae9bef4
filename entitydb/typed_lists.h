// Typed lists: numbered lists kept in a fixed registry of 119. A caller creates a list of an
// element kind and gets its number; it appends copies of its values, walks the list with a
// cursor, takes elements out, searches, sorts, prints and frees it. The list knows its elements
// only through the element routines of its descriptor (allocate, copy in, copy out, find, print)
// and its hooks, and every operation can be replaced per list. Element families for ints,
// records of words, doubles and texts come with the library (list_element_family).
//
// Problems go to the message routine that the application registers (nothing is said while there
// is none) and give 0 or -1; no operation unwinds. List numbers run from 1 to 119; -1 is "no
// list". Elements and list nodes live in heap pool 1.
#pragma once

#include <cstdint>

constexpr std::int32_t TYPED_LIST_COUNT = 119;
constexpr std::int32_t LIST_NONE = -1;
constexpr std::int32_t LIST_WARNING_NUMBER = 100;  // creating this list or a later one warns

// Descriptor states.
constexpr std::int32_t LIST_FREE = 1;
constexpr std::int32_t LIST_IN_USE = 2;

// Element kinds of the families that come with the library.
constexpr std::int32_t LIST_KIND_INTS = 1;           // one int, with a find by value
constexpr std::int32_t LIST_KIND_INTS_PLAIN = 2;     // one int
constexpr std::int32_t LIST_KIND_INTS_B = 3;         // one int (the second int family)
constexpr std::int32_t LIST_KIND_INTS_C = 4;         // the same
constexpr std::int32_t LIST_KIND_PAIRS = 5;          // two words
constexpr std::int32_t LIST_KIND_PAIRS_B = 6;        // two words
constexpr std::int32_t LIST_KIND_TRIPLES = 7;        // three words, found by the first
constexpr std::int32_t LIST_KIND_NAMED_TRIPLES = 8;  // three words, the second a name index
constexpr std::int32_t LIST_KIND_FIVES = 9;          // five words
constexpr std::int32_t LIST_KIND_SIXES = 10;         // six words, found by the first
constexpr std::int32_t LIST_KIND_SIXES_B = 11;       // six words
constexpr std::int32_t LIST_KIND_DOUBLES = 12;       // three doubles
constexpr std::int32_t LIST_KIND_FOURTEENS = 13;     // fourteen words
constexpr std::int32_t LIST_KIND_TAGGED_TEXTS = 14;  // a word, a text of 35 characters, a word
constexpr std::int32_t LIST_KIND_TEXTS = 15;         // a text of 133 characters
constexpr std::int32_t LIST_KIND_SIZED = 17;         // elements of a size the caller gives

// The element records of the text families. A text longer than its field is cut to the field
// less its terminator; the stored text is always terminated.
constexpr std::int32_t LIST_TAGGED_TEXT_FIELD = 36;
constexpr std::int32_t LIST_TEXT_FIELD = 134;
struct list_tagged_text {
    std::int32_t first;
    char text[LIST_TAGGED_TEXT_FIELD];
    std::int32_t last;
};

struct typed_list_descriptor;

// Element routines. They answer 1 when done, 0 when not.
using list_copy_out_fn = std::int32_t (*)(const void* element, void* buffer);
using list_copy_in_fn = std::int32_t (*)(void* element, const void* value);
using list_allocate_fn = std::int32_t (*)(void** element);
// The same for elements of a caller's size (kind 17): the size in bytes comes first.
using list_sized_copy_out_fn = std::int32_t (*)(std::int32_t size, const void* element,
                                                void* buffer);
using list_sized_copy_in_fn = std::int32_t (*)(std::int32_t size, void* element, const void* value);
using list_sized_allocate_fn = std::int32_t (*)(std::int32_t size, void** element);
// 1 when the list holds an element matching the value.
using list_find_fn = std::int32_t (*)(std::int32_t list, const void* value);
using list_print_fn = std::int32_t (*)(std::int32_t list);
// Below 0 when a sorts before b, 0 when they are equal.
using list_compare_fn = std::int32_t (*)(std::intptr_t user_word, const void* a, const void* b);
// Hooks: an element inserted or removed, the list freed, the descriptor made.
using list_element_hook_fn = void (*)(std::int32_t list, std::intptr_t user_word, void* element);
using list_free_hook_fn = void (*)(std::int32_t list, std::intptr_t user_word);
using list_create_hook_fn = void (*)(typed_list_descriptor* descriptor);

// Routines that replace the library's own operations of one list (null: the library's).
struct typed_list_replacements {
    std::int32_t (*next)(typed_list_descriptor*, void* buffer);  // list_read_next
    std::int32_t (*take)(typed_list_descriptor*, void* buffer);
    std::int32_t (*append)(typed_list_descriptor*, const void* value);
    std::int32_t (*count)(typed_list_descriptor*);
    std::int32_t (*rewind)(typed_list_descriptor*);
    std::int32_t (*to_end)(typed_list_descriptor*);
    std::intptr_t kept_word;  // stored with the others, not used
    std::int32_t (*print)(typed_list_descriptor*);
    std::int32_t (*find)(typed_list_descriptor*, const void* value);
    std::int32_t (*free)(typed_list_descriptor*);
    std::int32_t (*remove_previous)(typed_list_descriptor*);
    std::int32_t (*replace_previous)(typed_list_descriptor*, const void* value);
    std::int32_t (*sort)(typed_list_descriptor*, void* a, void* b);
};

// A node of a list's ring: the head's previous node is the tail.
struct typed_list_node {
    std::int32_t unused;
    typed_list_node* next;
    typed_list_node* previous;
    void* element;
};

struct typed_list_descriptor {
    std::int32_t state;       // LIST_FREE or LIST_IN_USE
    std::intptr_t owner;      // an application word, 0 when unowned
    std::int32_t kind;        // the element kind
    std::int32_t start_flag;  // 1 right after a rewind, 0 after any read or change
    typed_list_node* head;
    typed_list_node* tail;
    typed_list_node* cursor;
    std::int32_t count;
    list_copy_out_fn copy_out;
    list_copy_in_fn copy_in;
    list_allocate_fn allocate;
    list_find_fn find;
    list_print_fn print;
    list_element_hook_fn insert_hook;
    std::intptr_t insert_word;
    list_free_hook_fn free_hook;
    std::intptr_t free_word;
    list_element_hook_fn removal_hook;
    std::intptr_t removal_word;
    list_create_hook_fn create_hook;
    typed_list_replacements replacements;
    list_compare_fn compare;
    std::intptr_t compare_word;
    std::int32_t element_size;  // kind 17
    list_sized_copy_out_fn sized_copy_out;
    list_sized_copy_in_fn sized_copy_in;
    list_sized_allocate_fn sized_allocate;
};

// ---- Registry -----------------------------------------------------------------------------------
// The application's routines: every problem report (a text and the value it is about), the
// release of an owner's lists (0 refuses) and an owner's name for the dump. Answer 1.
using list_message_fn = void (*)(const char* text, std::intptr_t value);
using list_owner_release_fn = std::int32_t (*)(std::intptr_t owner);
using list_owner_name_fn = const char* (*)(std::intptr_t owner);
std::int32_t list_callbacks_set(list_message_fn message, list_owner_release_fn release,
                                list_owner_name_fn name);
std::int32_t list_callbacks_clear();  // the message routine only

// Takes the first free descriptor for a list of the kind with the routines given (replacements
// may be null); the create hook, when given, is called with the descriptor. The list number, or
// -1 when all 119 are in use.
[[nodiscard]] std::int32_t list_registry_create(list_create_hook_fn create_hook,
                                                const typed_list_replacements* replacements,
                                                list_copy_out_fn copy_out, list_copy_in_fn copy_in,
                                                list_allocate_fn allocate, list_find_fn find,
                                                list_print_fn print, std::int32_t kind);
// Kind 17 with byte copies of size bytes; without a find routine the list is searched with its
// compare routine. A size below 1 or no print routine: -1.
[[nodiscard]] std::int32_t list_create_sized(std::int32_t size, list_find_fn find,
                                             list_print_fn print);
std::int32_t list_create_ints();    // kind 1
std::int32_t list_create_ints_b();  // kind 3
std::int32_t list_create_ints_c();  // kind 4

// The element routines of a family that comes with the library, null for another kind.
struct list_element_family {
    std::int32_t kind;
    list_copy_out_fn copy_out;
    list_copy_in_fn copy_in;
    list_allocate_fn allocate;
    list_find_fn find;    // null where the family has none
    list_print_fn print;  // null where the family has none
};
const list_element_family* list_element_family_of(std::int32_t kind);
// The names that the named-triple family prints for the second word (an index outside the
// table prints the last name). The table must outlive the lists that print it.
void list_triple_names_set(const char* const* names, std::int32_t count);

// ---- Owners -------------------------------------------------------------------------------------
// An unowned list takes a nonzero owner (1); another owner's list is refused (0); the same owner
// again or owner 0 is reported and gives 1.
[[nodiscard]] std::int32_t list_owner_claim(std::int32_t list, std::intptr_t owner);
std::intptr_t list_owner(std::int32_t list);  // 0 for an invalid number
// Calls the owner-release routine once for every list the owner holds, until it refuses; 1.
std::int32_t list_owner_release(std::intptr_t owner);

// ---- Lifecycle ----------------------------------------------------------------------------------
// Frees the list (its free hook first, then every element through its removal hook) and sets
// *list to -1. An owned list freed by the unowned form, or by another owner, is reported and
// freed all the same. 0 for an invalid or free list.
std::int32_t list_free(std::int32_t* list);
std::int32_t list_free_owned(std::int32_t* list, std::intptr_t owner);
void list_free_all();

// ---- Contents -----------------------------------------------------------------------------------
// A copy of the value after the tail (the first element also becomes the cursor); 1.
std::int32_t list_append(std::int32_t list, const void* value);
std::int32_t list_append_owned(std::int32_t list, std::intptr_t owner, const void* value);
// The element before the cursor takes the value (removal hook, then insert hook); 0 when empty.
std::int32_t list_replace_previous(std::int32_t list, const void* value);
std::int32_t list_replace_previous_owned(std::int32_t list, std::intptr_t owner, const void* value);
// A copy of the value at position n (from 1; 1 or less: the front, past the end: after the tail);
// it becomes the cursor. 1, or -1 for an invalid list.
[[nodiscard]] std::int32_t list_insert_at(std::int32_t list, std::int32_t position,
                                          const void* value);
std::int32_t list_count(std::int32_t list);  // 0 for -1 or an invalid number

// ---- Cursor -------------------------------------------------------------------------------------
std::int32_t list_rewind(std::int32_t list);   // cursor to the head, start flag set; 0 when empty
std::int32_t list_restart(std::int32_t list);  // rewind and clear the exhausted flag
std::int32_t list_to_end(std::int32_t list);   // cursor to the tail, start flag cleared
// The cursor's element into the buffer, the cursor on to the next: 0 empty, 1 read, 2 read and
// the cursor back at the head.
std::int32_t list_read_next(std::int32_t list, void* buffer);
// A walk that ends: 1 while an element was read (the last one too), then -1 until a restart.
std::int32_t list_next(std::int32_t list, void* buffer);
// The cursor back one element and that element read: -1 when empty or right after a rewind, 2
// when the cursor reached the head, else 1.
std::int32_t list_read_previous(std::int32_t list, void* buffer);
// The cursor's element read and taken out, the cursor on to the next: 0 empty, 1, or 2 when the
// cursor is back at the head (or the list is now empty).
std::int32_t list_take(std::int32_t list, void* buffer);
// The element before the cursor taken out: 1 while elements remain, 0 when the list is empty.
std::int32_t list_remove_previous(std::int32_t list);
// The list's find routine with the cursor and flags kept; 0 for an empty list.
std::int32_t list_find(std::int32_t list, const void* value);

// ---- Sorting, hooks and printing ----------------------------------------------------------------
// Sorts with the compare routine (a and b are buffers of one element each): a stable insertion
// sort. 0 for fewer than two elements or without a compare routine; -1 for an invalid list.
std::int32_t list_sort(std::int32_t list, void* a, void* b);
// Each stores the routine and its user word and answers the routine's address; a free list is
// left unchanged and answers 1 (its state), an invalid number 0.
std::intptr_t list_compare_set(std::int32_t list, list_compare_fn compare, std::intptr_t word);
std::intptr_t list_insert_hook_set(std::int32_t list, list_element_hook_fn hook,
                                   std::intptr_t word);
std::intptr_t list_remove_hook_set(std::int32_t list, list_element_hook_fn hook,
                                   std::intptr_t word);
std::intptr_t list_free_hook_set(std::int32_t list, list_free_hook_fn hook, std::intptr_t word);
// On the message stream, with the cursor and flags kept.
std::int32_t list_print(std::int32_t list);
std::int32_t list_dump(const char* title, std::int32_t show_free, std::int32_t print_lists,
                       std::int32_t print_free_lists);

// ---- By address ---------------------------------------------------------------------------------
std::int32_t list_append_by_address(const std::int32_t* list, const void* value);
std::int32_t list_read_next_by_address(const std::int32_t* list, void* buffer);
std::int32_t list_find_by_address(const std::int32_t* list, const void* value);
std::int32_t list_take_by_address(const std::int32_t* list, void* buffer);
std::int32_t list_rewind_by_address(const std::int32_t* list);
std::int32_t list_free_by_address(std::int32_t* list);
std::int32_t list_count_by_address(const std::int32_t* list);
std::int32_t list_restart_by_address(const std::int32_t* list);
std::int32_t list_sort_by_address(const std::int32_t* list, void* a, void* b);
std::int32_t list_next_by_address(const std::int32_t* list, void* buffer);
std::int32_t list_remove_previous_by_address(const std::int32_t* list);

// ---- View slots ---------------------------------------------------------------------------------
// The count of view slots in use, as the view table keeps it.
std::int32_t slot_count();
