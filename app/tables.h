// Tables of typed rows: named tables of a model (entities of class 144) whose columns are declared
// by a definition text (a label, a print format and a type per column), with ordered rows of
// cells holding a double, an integer, a text or a reference to another entity, a parent and
// child tables, and keys that select rows by conditions on their cells. Tables, rows and cells are
// objects of the store; rows that reference entities are tied to them through the attachments, so
// that the removal of an entity removes the rows that refer to it. Keys and their selections are
// in table_keys.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Column types, each the kind of its cells; the last letter of a column format names it.
constexpr std::int32_t TABLE_CELL_DOUBLE = 1;  // D, printed with e, f or g
constexpr std::int32_t TABLE_CELL_REF_F = 2;   // F, an entity printed with d, i, p or x
constexpr std::int32_t TABLE_CELL_INT = 3;     // I, printed with d, i, p or x
constexpr std::int32_t TABLE_CELL_TEXT = 4;    // S, printed with s
constexpr std::int32_t TABLE_CELL_REF_T = 5;   // T, an entity printed with d, i, p or x

// Texts made for the caller (name, header, row) hold at most this many bytes with their zero.
constexpr std::int32_t TABLE_TEXT_BUFFER = 256;
// Key operators.
constexpr char TABLE_KEY_AND = '&';  // intersection with the selection so far
constexpr char TABLE_KEY_OR = '|';   // union with it

// One cell's value as iteration gives it: kind 0 at the end of the row.
struct table_cell_value {
    std::int32_t kind;
    double number;         // kind 1
    std::int32_t integer;  // kinds 3, and the entity of kinds 2 and 5
    std::string text;      // kind 4, a copy
};

// Defines the classes, binds the store callbacks by name and registers the messages; once.
void init_module_1110000();

// ---- Tables -----------------------------------------------------------------------------------
// A new table in the container (0: the current one) for the owner, name, subtype (0 only) and
// number; a second table with the same four in the container raises TABLE_NOT_LIVE.
void table_create(std::uint32_t container, entity_tag owner, const char* name, std::int32_t subtype,
                  std::int32_t number, entity_tag* table_out);
// Declares the columns once: labels and formats separated by blanks or tabs ("Length %8.3eD
// Name %12sS"). A format is one print conversion (flags, width, precision, letter) followed by
// the type letter; anything else raises TABLE_DOES_NOT_FIT and defines nothing.
void table_columns_define(entity_tag table, const char* definition, std::int32_t unique);
entity_tag table_find(std::uint32_t container, entity_tag owner, const char* name,
                      std::int32_t subtype, std::int32_t number);  // 0 when none
// The next table of the container after *cursor (0: the first); 0 at the end.
entity_tag table_next_in_container(std::uint32_t container, entity_tag* cursor);

char* table_name_get(entity_tag table);  // new TABLE_TEXT_BUFFER bytes (mem_free)
entity_tag table_owner_get(entity_tag table);
std::int32_t table_number_get(entity_tag table);
persistent_object* table_parent_get(entity_tag table);
std::int32_t table_row_count_get(entity_tag table);
std::int32_t table_column_count_get(entity_tag table);
std::int32_t table_unique_get(entity_tag table);
std::int32_t table_word_get(entity_tag table);
std::int32_t table_byte_get(entity_tag table);
std::int32_t table_modified_get(entity_tag table);
char* table_header_text(entity_tag table);  // new TABLE_TEXT_BUFFER bytes (mem_free)
void table_parent_set(entity_tag table, std::uint32_t parent);  // a handle, 0 for none
void table_word_set(entity_tag table, std::int32_t value);
void table_byte_set(entity_tag table, std::int32_t value);
void table_modified_set(entity_tag table, std::int32_t value);
std::int32_t row_index_get(persistent_object* row);  // 0-based position in its table
std::int32_t row_flag_get(persistent_object* row);
void row_flag_set(persistent_object* row, std::int32_t value);

// Children: objects whose parent link names the table.
void table_child_add(entity_tag table, persistent_object* child);
// The child after *child (before it when backwards; the first or last for null); false at the end.
bool table_child_next(entity_tag table, std::int32_t backwards, persistent_object** child);
void table_child_remove(entity_tag table, persistent_object* child);
void table_children_clear(entity_tag table);
void table_detach_from_parent(entity_tag table);
void table_mark_and_process(entity_tag table);

// ---- Rows and cells ---------------------------------------------------------------------------
// A new row outside any table, in the current container's context (with the tag's object, and
// attached to the tag, for the second form).
void row_create(persistent_object** row_out);
void row_create_attached(std::uint32_t tag, persistent_object** row_out);
// One cell at the row's end. A reference must resolve (TABLE_WRONG_CLASS); it is attached to the
// row.
void row_add_double(persistent_object* row, double value);
void row_add_ref_f(persistent_object* row, entity_tag entity);
void row_add_int(persistent_object* row, std::int32_t value);
void row_add_text(persistent_object* row, const char* text);
void row_add_ref_t(persistent_object* row, entity_tag entity);
std::int32_t row_cell_count(persistent_object* row);

void table_row_append(entity_tag table, persistent_object* row);
// Before the row at the position; the row count appends.
void table_row_insert(entity_tag table, std::int32_t position, persistent_object* row);
persistent_object* table_row_at(entity_tag table, std::int32_t position);
// The next row (the first, or the last when backwards, for a null *row) of the table or, with a
// key id, of the key's selection; null at the end.
void table_row_next(entity_tag table, std::int32_t backwards, std::int32_t key_id,
                    persistent_object** row);
// The cell after *cursor (0: the first; backwards: before it, from the last); kind 0 at the end.
void row_cell_next(persistent_object* row, std::int32_t backwards, std::int32_t* cursor,
                   table_cell_value* value_out);
void table_row_remove(entity_tag table, persistent_object* row);
void table_row_remove_at(entity_tag table, std::int32_t position);
void table_rows_delete_all(entity_tag table);
void row_discard(persistent_object* row);                        // a row of no table
char* table_row_text(entity_tag table, persistent_object* row);  // new TABLE_TEXT_BUFFER bytes

// ---- References and the store's callbacks ------------------------------------------------------
void table_attachments_rebuild(persistent_object* table_object);
void table_on_delete(persistent_object* table_object);
// The rows that refer to the entity leave their tables (each table marked modified); the tables
// attached to it lose the attachment.
void table_refs_entity_removed(entity_tag entity);
// The attached object leaves the holder: a row its table, a table the holder's attachment.
void table_ref_remove(std::uint32_t attached, std::uint32_t holder);
void table_mark_modified_linked(persistent_object* object);

// ---- Printouts ---------------------------------------------------------------------------------
// Each line goes to the message stream and to the print stream (standard error at start).
void table_print_stream_set(std::FILE* stream);
void table_print(const char* format, ...) MDDXF_PRINTF(1, 2);
void table_dump(entity_tag table, std::int32_t details);
void table_dump_references(entity_tag table);
void table_dump_objects(entity_tag table);
// A line per row of the table or, with a key id, of the key's selection: position and text.
void row_list_dump(entity_tag table, std::int32_t key_id);

// ---- Keys (table_keys.cpp) ----------------------------------------------------------------------
// Adds the condition (column, the value row's single cell, operator) to the key (0: a new key,
// whose id goes to *key_id). The value row is discarded once the condition is taken.
void table_key_add_condition(entity_tag table, std::int32_t column, persistent_object* value_row,
                             char op, std::int32_t* key_id);
void table_key_evaluate(entity_tag table, std::int32_t key_id);
std::int32_t table_selection_count(entity_tag table, std::int32_t key_id);
std::int32_t table_has_keys(entity_tag table);
void table_key_delete(entity_tag table, std::int32_t key_id);
void table_keys_delete_all(entity_tag table);
