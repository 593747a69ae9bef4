// Attribute values: the public face of the attribute store for int32, float64 and text values
// and for the typed fields of list rows. Rows are appended, inserted, read, overwritten and
// deleted; list rows are read and written value by value through their positions, or whole
// through a packed buffer; attributes and references are counted. References have their own
// routines in entitydb/refs.h; the row routines here serve them where said.
//
// Every public routine takes each argument by address (tags, keys, counts, row numbers,
// positions); rows and positions count from 1; results come back through out-parameters. The
// routines resolve the tag (entitydb/resolve.h), test the key and hand the work to the attribute
// engine (entitydb/attr_engine.h):
//   - readers resolve with handle_object_plain read-only (a proxy tag is refused, 630013);
//   - overwriting routines with handle_object_plain for writing;
//   - appending and inserting routines with handle_object_unshared, so that a shared occurrence
//     proxy gets its own copy before it changes;
//   - the counting routines with handle_object read-only, and answer 0 for a proxy record.
//
// Terms:
//   width          bits 16-25 of the key: int32 values per row (positions per list row);
//   double width   bits 18-25: float64 values per row;
//   position       the number of a value within a list row, from 1 to the key's width; a field
//                  descriptor covers positions first to first + count - 1;
//   packed buffer  row after row, each row's fields in descriptor order: int32 fields as their
//                  values (4 bytes each), float64 fields as theirs (8 bytes each), a reference
//                  field as one 32-bit tag (0 for none; no bytes at all when the key has the
//                  text bit), text fields as nothing. A plain attribute packs a row as its values,
//                  a reference attribute as one tag, a managed attribute as one handle. Values
//                  are in the machine's order and need no alignment.
//
// Codes: 630005 wrong key for the routine; 630006 a row, element or position range outside the
// attribute, or a value count that does not fit; 630010 a row number outside 1 to the row count,
// or a node index outside the chain; 630011 a field type a packed row cannot carry; 630012 a
// typed field at the position without values; 630013 a proxy where a plain record is needed;
// 630014 a field type a text-field routine cannot pass; 630015 a text routine on a key without
// the text bit; 630055 a missing attribute. All unwind to the caller's guard; what was written
// before the report stays written.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// Texts up to this many characters are terminated in a buffer on the stack; longer ones in a
// heap copy that is freed before the routine returns.
constexpr std::int32_t ATTR_TEXT_STACK_CHARS = 128;

// ---- Appending (the attribute is created when missing) --------------------------------------
// n rows of width values each. A one-value node takes exactly one value (n times width must be
// 1). The first new row goes to *first_row_out; n 0 appends nothing and leaves it unset.
void attr_append_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                      const std::int32_t* values, std::int32_t* first_row_out);
void attr_append_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                         const double* values, std::int32_t* first_row_out);
// One text row: length characters (not terminated); length 0 appends a null row.
void attr_append_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* length,
                      const char* text);
// One blank row of a list attribute; its number goes to *row_out.
void attr_list_append_row(const entity_tag* tag, const attribute_key* key, std::int32_t* row_out);
// n blank rows of an attribute of any kind; the first new row goes to *first_row_out unless n is 0.
void attr_append_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                      std::int32_t* first_row_out);
// n rows filled from a packed buffer. When the entity's kind keeps the key in the record's own
// fields, row 1 of those fields is written and *first_row_out is left unchanged. The pieces of
// such an inline attribute are listed by increasing start and end with a piece of length 0; a
// write that does not fit the record's value count or its words is refused (630006).
void attr_append_packed(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                        const void* buffer, std::int32_t* first_row_out);

// ---- Inserting (rows opened before a row; the rows above move up) ---------------------------
void attr_insert_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* n, const std::int32_t* values);
void attr_insert_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                         const std::int32_t* n, const double* values);
// One text before row, which must lie from 1 to the number of texts plus 1 (630010 otherwise);
// an empty text is stored as an empty text record. The attribute must exist (630055).
void attr_insert_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* length, const char* text);
// One blank row before row, in an attribute of any kind.
void attr_insert_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row);

// ---- Reading ------------------------------------------------------------------------------------
// n rows from row: n times width ints, or n times double width doubles.
void attr_get_int_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, std::int32_t* buffer);
void attr_get_double_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, double* buffer);
// The text of a row: at most max characters, not terminated; the length copied goes to
// *length_out (0 for a null row).
void attr_get_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* max, char* buffer, std::int32_t* length_out);
// n rows of any attribute into a packed buffer; n 0 does nothing.
void attr_get_packed_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, void* buffer);
// n values from a position of a row: of the int32 (or float64) fields of a list row, each
// further field of the type contributing from its first value once the position is reached; of
// a plain int or float64 attribute, from the row's element (position - 1) / 4.
void attr_get_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* position, const std::int32_t* n, std::int32_t* buffer);
void attr_get_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* position, const std::int32_t* n, double* buffer);
// The text of a list row's text field (position p names text field (p - 1) / 6): at most max
// characters, not terminated; the length copied goes to *length_out.
void attr_get_bytes(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                    const std::int32_t* position, const std::int32_t* max, char* buffer,
                    std::int32_t* length_out);
// The length of a stored text: of text field number text_field (from 1) of a list row, or of a
// plain text row (text_field 1). 0 for a null text.
std::int32_t attr_text_length(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row, const std::int32_t* text_field);
// The row record of a list row; by value, resolving with handle_object and the read-only flag.
persistent_object* attr_row_pointer(entity_tag tag, attribute_key key, std::int32_t row,
                                    std::uint8_t read_only);

// ---- Overwriting existing rows (nothing is created) ------------------------------------------
void attr_put_int_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, const std::int32_t* values);
void attr_put_double_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, const double* values);
// Replaces the text of a row (an empty text included).
void attr_put_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* length, const char* text);
// n rows from a packed buffer. Reference fields and plain references are stored as records
// without inverse links and without the container test: the caller keeps the links in step.
void attr_put_packed_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, const void* buffer);
void attr_put_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* position, const std::int32_t* n, const std::int32_t* values);
void attr_put_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* position, const std::int32_t* n, const double* values);
// The text of a list row's text field (length 0 clears it to null), or of a plain text row
// (position 1; length 0 stores an empty text).
void attr_put_bytes(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                    const std::int32_t* position, const std::int32_t* length, const char* text);

// ---- Deleting -----------------------------------------------------------------------------------
// Removes the attribute's node (the attachments of a managed key are left alone). Answers the
// entity record, or null when it had no such attribute. A plain reference key is refused: its
// inverse links need the routines of entitydb/refs.h.
persistent_object* attr_remove(const entity_tag* tag, const attribute_key* key);
// n rows from first_row; a plain reference key is refused.
void attr_delete_rows(const entity_tag* tag, const attribute_key* key,
                      const std::int32_t* first_row, const std::int32_t* n);
// The same for any key, by value, leaving the targets of reference rows untouched (the caller
// keeps inverse links in step); a missing attribute is no error.
void attr_delete_rows_raw(entity_tag tag, attribute_key key, std::int32_t first_row,
                          std::int32_t n);

// ---- Counting and keys ------------------------------------------------------------------------
// Rows of the attribute: 0 for a proxy record or a missing attribute.
std::int32_t attr_value_count(const entity_tag* tag, const attribute_key* key);
// Attribute nodes of the entity (0 for a proxy record).
std::int32_t entity_attr_node_count(const entity_tag* tag);
// The key of the index-th node counted from the newest (from 1); outside the chain 630010, 0.
attribute_key entity_attr_key_at(const entity_tag* tag, const std::int32_t* index);
// The entity's counted-reference count (references of inverse mode 2); 0 for a proxy record.
std::int32_t entity_ref_count(const entity_tag* tag);
// Counts the entity's nodes: forward and inverse references (plain or managed; mode 1 is
// inverse), references with the mark bit, and keys with the text bit. All 0 for a proxy record.
void entity_ref_counts(const entity_tag* tag, std::int32_t* forward_out, std::int32_t* inverse_out,
                       std::int32_t* marked_out, std::int32_t* text_out);
// The key's fields as the older callers read them: list bit; kind (reference kind plus 1 for a
// plain reference, 9 for a managed one, else 0); mode (inverse mode plus 1 for a reference,
// value type plus 1 otherwise); mark bit (-1 for no reference); text fields and int positions.
void attr_key_decode(const attribute_key* key, std::int32_t* list_out, std::int32_t* kind_out,
                     std::int32_t* mode_out, std::int32_t* mark_out, std::int32_t* texts_out,
                     std::int32_t* ints_out);
