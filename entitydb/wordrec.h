// Word records: the attribute values of models written by older versions, stored as records of
// 16-bit words that name entities by record number (entitydb/create.h) instead of by tag. While
// such a model is loaded these routines put the words into the entity database: old attribute
// keys are mapped to the current ones, the attribute is found (a node made under an old key takes
// the current key), and the words are converted field by field by the attribute's row fields, a
// fixed layout of the key, or the inline fields of the entity record. A reference to a record not
// read yet is left on its placeholder and completed when the record arrives.
//
// A word read as an integer is sign-extended unless said otherwise; a pair is two words joined
// low word first; a raw span is a run of words copied byte for byte into 32-bit or 64-bit
// elements. In the layouts word k of a record lands in element k of the attribute, except inside
// raw spans, which fill elements from the span's first position on and leave the rest of the
// span's range as it was.
//
// Every length and count is checked against the record's layout before a word is read: a record
// too short for its layout is refused with its code and nothing is read or written past the
// record or the attribute. Codes: 630005 an unnamed list key or a key that is no plain reference;
// 630006 rows outside the attribute; 630010 a row number outside the attribute; 630011 a row field
// of unknown type or one that does not fit its row; 630016 a plain text key; 630019 the kind
// attribute is not a single row; 630020 a kind record too short or not at element 0; 630021 a
// record range that is no multiple of the record length; 630022 a fixed-layout record of the wrong
// length or position; 630023 a 16-bit inline field at another position or without bytes; 630024
// value types 1 and 2; 630035 no entity for the record number; 630055 a missing attribute. The
// other layout checks raise the generic error. All unwind to the loader's guard.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// The byte order of the file being read: the first word of the current entry is 1 when the words
// of a record are in the reader's order and 0 when each pair of 16-bit words is swapped.
struct byte_order_entry {
    std::int32_t in_order;
};
const byte_order_entry* byte_order_current();  // the current entry

// The key that replaced an older key, or the key itself.
attribute_key attr_key_remap(attribute_key key);

// ---- By address ---------------------------------------------------------------------------------
// Appends n rows for the words to the entity of the record number under the current key (row 1
// of the record's own fields when the entity's kind keeps the key there), converts the words into
// them and gives the first row. n 0 does nothing.
void attr_append_words(const std::uint32_t* record_number, const attribute_key* key,
                       const std::int32_t* n, const std::int16_t* words,
                       std::int32_t* first_row_out);
// Converts n rows of words into the entity's attribute from row (from 1). n 0 does nothing.
void attr_convert_words(const std::uint32_t* record_number, const attribute_key* key,
                        const std::int32_t* row, const std::int32_t* n, const std::int16_t* words);
// Puts the entity of the target record number (0: none) at the row of a plain reference
// attribute while loading: the inverse links follow a loaded target; a placeholder is told who
// waits on it instead.
void attr_put_ref_by_record_number(const std::uint32_t* record_number, const attribute_key* key,
                                   const attribute_key* inverse_key, const std::int32_t* row,
                                   const std::uint32_t* target_record_number);

// ---- Words --------------------------------------------------------------------------------------
std::int32_t word_pair_join(std::int16_t low, std::int16_t high);
// n words into the 16-bit halves of the destination, in memory order: as they stand when the
// file being read is in the reader's order, each pair exchanged when it is not (an unpaired last
// word as it stands). Another order word is reported and nothing is copied.
void words_to_ints_ordered(std::int32_t* destination, const std::int16_t* words, std::int32_t n);
// The same for a file whose order word is in_order.
void words_to_ints_in_order(std::int32_t* destination, const std::int16_t* words, std::int32_t n,
                            std::int32_t in_order);

// ---- Converters
// ------------------------------------------------------------------------------------- `count`
// words into elements first to first + count - 1 of the int attribute `node` of the entity, by the
// node's key (the callers have checked that the elements exist).
void attr_words_convert_ints(persistent_object* entity, persistent_object* node, std::int32_t first,
                             std::int32_t count, const std::int16_t* words);
// The same for the key 65600 of a type-82 entity, by the kind its kind row holds.
void attr_words_convert_by_kind(persistent_object* entity, persistent_object* node,
                                std::int32_t first, std::int32_t count, const std::int16_t* words);
// Records of `doubles` doubles, `ints` ints and `text_bytes` bytes of text.
void attr_words_convert_record(persistent_object* node, std::int32_t first, std::int32_t count,
                               const std::int16_t* words, std::int32_t doubles, std::int32_t ints,
                               std::int32_t text_bytes);
// One row record from the words by the row fields of the key; answers the bytes it read.
std::int32_t attr_words_convert_row(persistent_object* entity, persistent_object* row,
                                    attribute_key key, std::int32_t row_index,
                                    const std::int16_t* words);
// The second row field of the keys with a layout of their own inside the row.
void attr_words_convert_row_special(persistent_object* row, attribute_key key,
                                    const field_descriptor& field, const std::int16_t* words,
                                    std::int32_t count);
// Reports 630006 for rows outside the attribute of the record number's entity.
[[noreturn]] void attr_words_range_error(std::uint32_t record_number, attribute_key key,
                                         std::int64_t row, std::int64_t n,
                                         std::int64_t rows_present);
