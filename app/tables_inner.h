// What the tables (tables.cpp) and their keys (table_keys.cpp) share: the store classes and
// attributes of the module, the checks, and the cell and row steps that both use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tables.h"
#include "services/objstore/objstore.h"

struct TableModule {
    bool initialised = false;
    class_id table_class = CLASS_NONE;  // records of class 144
    class_id row_class = CLASS_NONE;
    class_id cell_class = CLASS_NONE;  // the base of the five cell classes
    class_id cell_classes[6] = {};     // by cell kind 1 to 5 (0 unused)
    attr_key cell_values[6] = {};      // the value of a cell of each kind
    class_id key_class = CLASS_NONE;
    // The table record.
    attr_key name = ATTR_KEY_NONE;      // text
    attr_key owner = ATTR_KEY_NONE;     // handle of the owning entity, or 0
    attr_key number = ATTR_KEY_NONE;    // int
    attr_key subtype = ATTR_KEY_NONE;   // int, always 0
    attr_key labels = ATTR_KEY_NONE;    // texts, one per column
    attr_key formats = ATTR_KEY_NONE;   // texts: print formats without their type letter
    attr_key types = ATTR_KEY_NONE;     // ints: the column types (the column count)
    attr_key rows = ATTR_KEY_NONE;      // owned rows in table order
    attr_key keys = ATTR_KEY_NONE;      // owned keys in the order they were made
    attr_key cursor = ATTR_KEY_NONE;    // the row cursor: position + 1, 0 for none
    attr_key unique = ATTR_KEY_NONE;    // 1: no two rows equal in their first cell
    attr_key parent = ATTR_KEY_NONE;    // reference, or none
    attr_key children = ATTR_KEY_NONE;  // references
    attr_key word = ATTR_KEY_NONE;      // the free word
    attr_key byte = ATTR_KEY_NONE;      // the free byte
    attr_key refs = ATTR_KEY_NONE;      // 1 when a column holds references
    attr_key modified = ATTR_KEY_NONE;  // the modified flag
    // The row.
    attr_key row_cells = ATTR_KEY_NONE;        // owned cells in column order
    attr_key row_position = ATTR_KEY_NONE;     // 0-based position in its table
    attr_key row_flag = ATTR_KEY_NONE;         // the modified flag of the row
    attr_key row_referencing = ATTR_KEY_NONE;  // 1 once a reference cell was added
    // The key.
    attr_key key_id = ATTR_KEY_NONE;
    attr_key key_columns = ATTR_KEY_NONE;    // ints, one per condition
    attr_key key_operators = ATTR_KEY_NONE;  // ints: the operator characters
    attr_key key_values = ATTR_KEY_NONE;     // owned cells, one per condition
    attr_key key_selection = ATTR_KEY_NONE;  // rows in ascending position
    attr_key key_evaluated = ATTR_KEY_NONE;  // 1 once the selection was made
    attr_key key_cursor = ATTR_KEY_NONE;     // index + 1 into the selection, 0 for none
    std::int32_t key_counter = 0;            // the id of the newest key
    std::FILE* print_stream = nullptr;       // where printouts go besides the message stream
};
TableModule& tables_state();

// The checks: an object that is not a live stored object raises TABLE_NOT_LIVE, one of another
// class TABLE_WRONG_CLASS; a tag that does not resolve TABLE_WRONG_CLASS.
persistent_object* table_object_check(persistent_object* object, class_id cls);
persistent_object* handle_checked(std::uint32_t tag);
// A live row that no table holds (TABLE_DOES_NOT_FIT for a row of a table).
void row_free_check(persistent_object* row);
persistent_object* table_record(entity_tag table);  // the live table record of the tag
std::string table_name_of(const persistent_object* table);

// The kind of a cell (0 for an object of no cell class) and its class name.
std::int32_t cell_kind(const persistent_object* cell);
bool cells_equal(const persistent_object* a, const persistent_object* b);
// The handle a reference cell holds.
std::uint32_t cell_reference(const persistent_object* cell);
std::vector<persistent_object*> row_cells(const persistent_object* row);
std::vector<persistent_object*> table_rows(const persistent_object* table);
// The rows of the table whose cell at the column equals the value cell, in table order.
std::vector<persistent_object*> rows_matching_cell(const persistent_object* table,
                                                   std::int32_t column,
                                                   const persistent_object* value);
// Forgets the table's row cursor and every key's cursor.
void table_cursors_reset(persistent_object* table);
// Takes the row out of every key's selection (before the row is deleted).
void table_selections_forget(persistent_object* table, const persistent_object* row);
