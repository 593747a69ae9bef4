// Attributes of stored objects, addressed by (object, attribute key): the keys that classes
// define, typed getters and setters for integers, texts, references, handles, doubles and
// arrays, value blocks (the counted arrays behind array attributes), text records, and the
// question which objects refer to an object.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_class.h"

// Keys are numbered from ATTR_KEY_FIRST on, so that a key is never mistaken for a class id.
using attr_key = std::int32_t;
constexpr attr_key ATTR_KEY_NONE = 0;
constexpr attr_key ATTR_KEY_FIRST = 65536;

// Value types (attr_value_type).
constexpr std::int32_t ATTR_BOOLEAN = 0;
constexpr std::int32_t ATTR_BYTE = 1;
constexpr std::int32_t ATTR_SHORT = 2;
constexpr std::int32_t ATTR_INT = 3;
constexpr std::int32_t ATTR_OBJECT = 4;  // object reference
constexpr std::int32_t ATTR_FLOAT = 5;
constexpr std::int32_t ATTR_DOUBLE = 6;
constexpr std::int32_t ATTR_TEXT = 7;       // text (a text record); an array holds texts
constexpr std::int32_t ATTR_HANDLE = 9;     // handle reference
constexpr std::int32_t ATTR_OBJECT_B = 13;  // further object-reference kinds
constexpr std::int32_t ATTR_OBJECT_C = 17;

// Dimension: ATTR_ARRAY for a variable array held in a value block, 1 for one value, n > 1
// for n values kept in the object's own words (fixed groups of doubles, for example).
constexpr std::int32_t ATTR_ARRAY = 0;
constexpr std::int32_t ATTR_SCALAR = 1;

// Property bits of a key.
constexpr std::int32_t ATTR_OWNING = 0x10000;  // the referenced object is owned by the holder

struct attr_key_info {
    const char* name;
    class_id owner_class;  // the class that defined the key (derived classes have it too)
    std::int32_t word;     // first word of the value in the object; -1 for a computed key
    std::int32_t value_type;
    std::int32_t dimension;
    class_id target_class;  // referenced class of a reference key, else CLASS_NONE
    std::int32_t property_bits;
};

// Appends the words of a new attribute to a class: one word for an int-like value, a
// reference, a handle, a text or an array (the value block); two per double. Texts and arrays
// are owned by the object.
attr_key attr_define(class_id cls, const char* name, std::int32_t value_type,
                     std::int32_t dimension, class_id target_class, std::int32_t property_bits);
attr_key attr_key_by_name(const char* name);  // first key of that name; ATTR_KEY_NONE if none
attr_key attr_key_by_name(class_id cls, const char* name);  // a key the class has
std::int32_t attr_value_type(class_id cls, attr_key key);   // -1 when the class lacks the key
std::int32_t attr_key_word(class_id cls, attr_key key);     // -1 when the class lacks the key
// The definition of a key, null for an unknown one.
const attr_key_info* attr_key_describe(attr_key key);
// The stored keys of a class (those it defines and those of its ancestors, computed keys left
// out) in key order, as a new array (mem_free) of count keys; null when there are none.
attr_key* attr_keys_of_class(class_id cls, std::int32_t* count_out);

// The computed key under which every object answers the handle it stands for: its own handle,
// or for a stub the handle of the object it stands for (attr_handle_get only). It is the first
// key the store defines when it starts.
constexpr attr_key stood_for_handle_key = ATTR_KEY_FIRST;

// Scalar values. A key the object's class lacks reports STORE_WRONG_CLASS, a key of another
// value type STORE_WRONG_TYPE, an unknown key STORE_BAD_KEY. Setters take the write barrier.
std::int32_t attr_int_get(const persistent_object* object, attr_key key);
void attr_int_set(persistent_object* object, attr_key key, std::int32_t value);
std::uint32_t attr_handle_get(const persistent_object* object, attr_key key);
void attr_handle_set(persistent_object* object, attr_key key, std::uint32_t handle);
persistent_object* attr_object_get(const persistent_object* object, attr_key key);
void attr_object_set(persistent_object* object, attr_key key, persistent_object* value);
// Text: set copies the text into a new text record (null clears); get answers the store's own
// text, valid until the attribute changes, or null.
const char* attr_string_get(const persistent_object* object, attr_key key);
void attr_string_set(persistent_object* object, attr_key key, const char* text);
// Doubles from a zero-based first value, of a fixed group or an array.
void attr_doubles_get(const persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, double* values_out);
void attr_doubles_set(persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, const double* values);

// Arrays. Counts and indexes are zero-based element positions; a null array counts 0.
std::int32_t attr_array_count(const persistent_object* object, attr_key key);
// Sets the element count: existing elements are kept, new ones are zero (null); the block may
// move (a larger block is made), and the new block is returned.
persistent_object* attr_array_resize(persistent_object* object, attr_key key, std::int32_t count);
persistent_object* attr_array_resize(persistent_object* object, attr_key key, std::int32_t count,
                                     std::int32_t unused, const void* unused_values);
void attr_array_set_size(persistent_object* object, attr_key key, std::int32_t count);
void attr_array_count_set(persistent_object* object, attr_key key, std::int32_t count);
// Getters report elements outside the array (STORE_BAD_RANGE); setters grow the array to hold
// the elements they write.
void attr_array_get(const persistent_object* object, attr_key key, std::int32_t first,
                    std::int32_t count, std::int32_t* values_out);
void attr_array_set(persistent_object* object, attr_key key, std::int32_t first, std::int32_t count,
                    const std::int32_t* values);
// Removes count elements from first and closes the gap (owned elements are deleted).
void attr_array_remove(persistent_object* object, attr_key key, std::int32_t first,
                       std::int32_t count);
void attr_words_get(const persistent_object* object, attr_key key, std::int32_t first,
                    std::int32_t count, std::uint32_t* words_out);
void attr_words_set(persistent_object* object, attr_key key, std::int32_t first, std::int32_t count,
                    const std::uint32_t* words);
// One 32-bit element (an object id for reference arrays, a handle for handle arrays).
std::uint32_t attr_list_get(const persistent_object* object, attr_key key, std::int32_t index);
void attr_list_set(persistent_object* object, attr_key key, std::int32_t index,
                   std::uint32_t element);
void attr_objects_get(const persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, persistent_object** values_out);
void attr_objects_set(persistent_object* object, attr_key key, std::int32_t first,
                      std::int32_t count, persistent_object* const* values);
const char* attr_strings_get(const persistent_object* object, attr_key key, std::int32_t index);
void attr_strings_set(persistent_object* object, attr_key key, std::int32_t index,
                      const char* text);

// The objects that refer to the object through a reference word, a reference attribute or a
// reference array. The selector is an attribute key (referrers through that key only), a class
// id (referrers of that class or a derived one), or 0 (every referrer). The array is new
// (mem_free), null when the count is 0.
std::int32_t attr_referrers_get(persistent_object* object, persistent_object*** array_out,
                                std::int32_t key_or_class, std::int32_t unused);

// ---- Value blocks -------------------------------------------------------------------------
// Word 0 of a block holds its element count, word 1 its capacity in elements; 32-bit elements
// follow from word 2; double elements start at the first 8-byte boundary after word 1.
std::int32_t value_block_count(const persistent_object* block);  // null block: 0
std::int32_t value_block_word(const persistent_object* block, std::int32_t element);
std::uint32_t* value_block_elements(persistent_object* block);
const std::uint32_t* value_block_elements(const persistent_object* block);
double* value_block_doubles(persistent_object* block);
const double* value_block_doubles(const persistent_object* block);
// A new block of the class with count zero elements (the holder's word is the caller's).
persistent_object* value_block_create(class_id block_class, std::int32_t count);

// ---- Text records -------------------------------------------------------------------------
// A new text record: word 0 is the length counting the terminating zero, the characters follow.
// Every call makes a record of its own (a record is deleted with the attribute that holds it).
persistent_object* string_intern(const char* text);
const char* text_record_chars(const persistent_object* record);    // null for null
std::int32_t text_record_length(const persistent_object* record);  // counts the zero
