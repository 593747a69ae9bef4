// Steps shared by the value routines (attr_values.cpp), the row routines (attr_rows.cpp) and the
// reference routines (refs.cpp): key tests with their reports, the node kinds as stored values,
// list rows and their fields, texts terminated for the store, and the delete operation.
#pragma once

#include <cstdint>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/records.h"

namespace attr_values_detail {

// ---- Reports ------------------------------------------------------------------------------------
// 630005: the key is of the wrong kind for the routine.
[[noreturn]] void key_refused(attribute_key key, const char* routine);
// The key tests of the value routines (630005 when they fail). The int and float64 tests do not
// look at the text bit; `managed_refused` also refuses a managed key.
void int_key_test(attribute_key key, bool managed_refused, const char* routine);
void double_key_test(attribute_key key, bool managed_refused, const char* routine);
void text_key_test(attribute_key key, const char* routine);
void list_key_test(attribute_key key, const char* routine);
// 630006: count values or rows from first do not lie within the present ones.
[[noreturn]] void range_refused(const char* routine, attribute_key key, std::int64_t first,
                                std::int64_t count, std::int64_t present);

// The tag a reference word stands for: the record's own tag, the handle a stub stands for, 0 for
// none.
entity_tag reference_tag(const persistent_object* target);

// ---- Nodes as stored values ---------------------------------------------------------------------
// The store key of the node's value word (through which the store's array, handle and text routines
// reach the values).
attr_key node_value_key(const persistent_object* node);
// Elements of the node's value: 1 for the one-value kinds, the block's count for the others.
std::int32_t node_elements(const persistent_object* node);
bool node_is_managed(std::int32_t kind);
bool node_is_int32_array(std::int32_t kind);   // int array or managed array: 32-bit elements
bool node_is_int32_single(std::int32_t kind);  // single int or managed single
// count 32-bit values from the zero-based element first of an int or managed node: the one value
// of a single node (first and count are then not read), or elements of an array.
void int32_write(persistent_object* node, std::int32_t first, std::int32_t count,
                 const std::int32_t* values);
void int32_read(const persistent_object* node, std::int32_t first, std::int32_t count,
                std::int32_t* values);

// ---- List rows --------------------------------------------------------------------------------
// The row record of row `row` (from 1) of a single-row or row-list node; 630010 outside the rows,
// 630005 for another node kind.
persistent_object* list_row_record(const persistent_object* node, attribute_key key,
                                   std::int32_t row, entity_tag tag);
// The field descriptors of the key's rows (none while no name table is bound).
struct row_fields {
    const field_descriptor* fields;
    std::int32_t count;
};
row_fields fields_of(attribute_key key);
// The address of a field inside a row record; a descriptor that does not fit the record is
// reported as 630011.
std::uint32_t* row_field_address(persistent_object* row, const field_descriptor& field,
                                 attribute_key key);
// The field whose first position is 1: the reference of a reference list (null when none).
const field_descriptor* reference_field_of(attribute_key key);

// ---- References held by a node ------------------------------------------------------------------
// Rows of a plain reference node: 1 for the one-row kinds, else its elements.
std::int32_t reference_rows(const persistent_object* node);
// The target at the zero-based row of a single reference, a reference array or the reference
// field (position 1) of a list row; null for none. Other node kinds report 630005.
persistent_object* reference_at(const persistent_object* node, std::int32_t index);
// Stores the target there (the write barrier first; a stub target is recorded with the store, so
// that loading it later patches the word).
void reference_set(persistent_object* node, std::int32_t index, persistent_object* target);

// ---- Attributes in the record's own fields ------------------------------------------------------
// The first piece of an inline attribute whose start is not past byte `start` of its values (the
// pieces are listed by increasing start and end with a piece of length 0); null when none is.
const inline_attribute_piece* inline_piece_at(const inline_attribute& attribute,
                                              std::int64_t start);
// Copies `bytes` bytes into the entity record, through the pieces from inline_piece_at(start) on,
// each up to its length, after the barrier on the record. A piece outside the record's words, or
// bytes left over when the pieces end, are refused with 630006 (routine and key in the message).
void inline_pieces_write(persistent_object* entity, const inline_attribute& attribute,
                         attribute_key key, std::int64_t start, std::int64_t bytes,
                         const char* source, const char* routine);

// ---- Texts --------------------------------------------------------------------------------------
// A text of the caller's (length characters, not terminated) terminated for the store: in a buffer
// on the stack up to ATTR_TEXT_STACK_CHARS characters, in a heap copy above it that goes with the
// object.
class terminated_text {
public:
    terminated_text(const char* text, std::int32_t length);
    ~terminated_text();
    terminated_text(const terminated_text&) = delete;
    terminated_text& operator=(const terminated_text&) = delete;
    const char* c_str() const { return heap_ != nullptr ? heap_ : stack_; }

private:
    char stack_[ATTR_TEXT_STACK_CHARS + 1];
    char* heap_ = nullptr;
};
// Characters of a text record (its length without the terminating zero); 0 for null.
std::int32_t text_chars(const persistent_object* record);
// Copies at most max characters of a text record; answers how many.
std::int32_t text_copy_out(const persistent_object* record, std::int32_t max, char* buffer);
// Puts a new text record (null text: none) into a text word of a row record, owned by the row,
// and deletes the record the word held.
void row_text_replace(persistent_object* row, std::uint32_t* word, const char* text);

// ---- Delete operations --------------------------------------------------------------------------
// Runs the body as one delete operation: the engine's marks are reset first and the deleted
// chain the body collects is freed last, also when the body raises (the error then goes on).
template <typename Body>
void delete_operation(Body&& body) {
    pending_marks_reset();
    persistent_object* deleted = nullptr;
    if (!guard_cleanup([&] { body(&deleted); })) {
        deleted_list_free(&deleted);
        error_reraise();
    }
    deleted_list_free(&deleted);
}

}  // namespace attr_values_detail
