// The words of the definitions that older forms of a model wrote differently, which the node
// conversion after a read brings to the current form, and the definition classes of those forms
// that have no row: the grouped list (an older form) and the grouped definition that replaces it
// with its element arrays and elements, the status-checked definitions and the bounded-count
// definitions. The classes are made once at the end of the object services' start-up, after every
// class that the start-up made before them, so those keep their numbers; the words that rows 6, 25
// and 59 keep for the conversion are attributes appended to those rows' classes at the same time.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Makes the classes and attributes below when the store does not know them yet.
void definition_forms_define();

// ---- Row 6: the feature parameter (its integer is the feature kind) is its input word 31; the
// three vector parameters are its input words 3 to 5 (each an item whose parameter holds a
// vector). The nine components go to the items of input words 6 to 14 for kinds 1 to 3 and 101 to
// 103, to those of input words 15 to 23 for kinds 8 to 10. The link states word keeps the first
// state in its low 16 bits, the second in its high.
constexpr std::int32_t ROW_06_FEATURE_WORD = 31;
constexpr std::int32_t ROW_06_VECTOR_WORDS = 3;
constexpr std::int32_t ROW_06_ITEMS_A = 6;
constexpr std::int32_t ROW_06_ITEMS_B = 15;
// Link states: 0 not yet set, 1 linked object with a non-empty reference list, 3 with an empty
// one, 4 no link.
constexpr std::uint16_t LINK_STATE_LISTED = 1;
constexpr std::uint16_t LINK_STATE_EMPTY = 3;
constexpr std::uint16_t LINK_STATE_NONE = 4;
// The word of the link states of a row-6 definition (an attribute of the class).
std::int32_t row_06_link_states_word();

// ---- Row 25: the parameter is its input word 4 (an item); the clamped value is a double kept in
// an attribute of the class.
constexpr std::int32_t ROW_25_PARAMETER_WORD = 4;
std::int32_t row_25_value_word();  // first of the double's two words

// ---- Row 59: the version of the form that wrote it and the references of the older forms, all
// attributes of the class.
struct row_59_words {
    std::int32_t version;           // 140 to 200; 190 is the current form
    std::int32_t reference_kind;    // 1 or 2 for the forms 150 and 160
    std::int32_t reference_mode;    // 2: the form 160 kept its references in one list
    std::int32_t upgraded;          // set to 1 by the upgrade of the form 140
    std::int32_t first_parameter;   // reference: the parameter item of the first kind
    std::int32_t added_item_a;      // reference: the first item the form 180 lacked
    std::int32_t added_item_b;      // reference: the second
    std::int32_t single_reference;  // handle of the one reference of the form 150
    std::int32_t owners;            // object-list cell of the owners released to the definition
    std::int32_t converted;         // reference: the object that marks a converted list
};
const row_59_words& row_59_layout();
// The two reference lists: arrays of entity handles.
attr_key row_59_first_references_key();
attr_key row_59_second_references_key();

// ---- The grouped list (older form): after the common definition words, its groups in an owned
// value block; each group keeps a value and its elements in an owned value block; each element is
// four words.
class_id definition_grouped_list_class();
class_id definition_group_class();
constexpr std::int32_t GROUPED_FIRST_WORD = 0;  // both forms
constexpr std::int32_t GROUPED_LIST_GROUPS = 12;
constexpr std::int32_t GROUP_VALUE = 0;
constexpr std::int32_t GROUP_ELEMENTS = 1;
constexpr std::int32_t GROUP_WORDS = 2;
// ---- The grouped definition (current form): its element arrays in an owned value block. An
// element array keeps its group's value, two defaults, a zero word and a zero byte, and its
// elements in an owned value block.
class_id definition_grouped_class();
class_id definition_element_array_class();
class_id definition_element_class();
constexpr std::int32_t GROUPED_ARRAYS = 12;
constexpr std::int32_t GROUPED_WORDS = 13;
constexpr std::int32_t ELEMENT_ARRAY_VALUE = 0;
constexpr std::int32_t ELEMENT_ARRAY_DEFAULT_A = 1;
constexpr std::int32_t ELEMENT_ARRAY_DEFAULT_B = 2;
constexpr std::int32_t ELEMENT_ARRAY_ZERO = 3;
constexpr std::int32_t ELEMENT_ARRAY_BYTE = 4;  // low byte
constexpr std::int32_t ELEMENT_ARRAY_ELEMENTS = 5;
constexpr std::int32_t ELEMENT_ARRAY_WORDS = 6;
constexpr std::int32_t ELEMENT_WORDS = 4;
// The two defaults of a new element array.
constexpr std::uint32_t ELEMENT_ARRAY_DEFAULT_A_VALUE = 1;
constexpr std::uint32_t ELEMENT_ARRAY_DEFAULT_B_VALUE = 0;

// ---- The status-checked definitions: the common words only; the class modules check them.
class_id definition_status_checked_class();
// ---- The bounded-count definitions: a 16-bit count in the low half of the word after the common
// ones; a count of 5 or more written by an older form reads as 4.
class_id definition_bounded_count_class();
constexpr std::int32_t BOUNDED_COUNT_WORD = 12;
constexpr std::uint16_t BOUNDED_COUNT_LIMIT = 4;
