// Parameter tables of table nodes: up to 14 rows, each naming an item of the container with a
// short label, three prompt texts, a note and a table mode; kept in module state while edited,
// saved as a table object (a model item) of the container's auxiliary model and loaded back when
// the model is read. The text-mode forms that edit a table stay inert behind the empty form hook of
// a batch run. Included through objdb/objdb.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/objstore/objstore.h"

constexpr std::int32_t PARAMETER_TABLE_ROWS = 14;
constexpr std::int32_t PARAMETER_TABLE_PROMPTS = 3;
constexpr std::int32_t PARAMETER_LABEL_LIMIT = 10;  // characters of a row's label
constexpr std::int32_t PARAMETER_TABLE_MODES = 4;   // table modes 0 to 3
// The parameter mode in which tables name their items by qualified names and are not loaded
// with their models.
constexpr std::int32_t PARAMETER_MODE_QUALIFIED = 4;
// The parameter mode in which a save keeps the models' table objects (they are dropped otherwise).
constexpr std::int32_t PARAMETER_MODE_TABLES_SAVED = 1;

void parameter_table_clear();
// Row 0..13: 1 when the row has a name, the name in *text (the module's own); other rows are
// ignored (0 and null).
std::uint8_t parameter_table_name_get(std::int32_t row, const char** text);
void parameter_table_name_set(std::int32_t row, const char* text);
const char* parameter_table_label_get(std::int32_t row);
// A label of more than PARAMETER_LABEL_LIMIT characters, or an empty one, is refused (false) and
// the row keeps its label.
bool parameter_table_label_set(std::int32_t row, const char* text);
std::uint8_t parameter_table_text_get(std::int32_t index, const char** text);
void parameter_table_text_set(std::int32_t index, const char* text);
std::int32_t parameter_table_note_set(const char* text);
// The table mode; a stored mode outside 0..3 reads as 0 (and is reset to it).
void parameter_table_mode_set(const std::int32_t* mode);
std::int32_t parameter_table_mode_put(std::int32_t mode);
void parameter_table_mode_get(std::int32_t* out);
// Moves each named row below a row without a name up into it, keeping their order.
void parameter_table_compact();
// Frees the rows whose name is no item of the current container and moves the rest up.
void parameter_table_purge();
// Stores the table as the table object of the container's auxiliary model (the current model when
// the container has none), replacing the one there; loads it back from a model (the handle of
// its record) and deletes the object; 0 when the model keeps no table.
void parameter_table_save();
std::int32_t parameter_table_load(std::uint32_t model_handle);
void parameter_table_object_drop();
class_id parameter_table_class();
// The session's parameter mode.
void parameter_mode_set(const std::int32_t* mode);
void parameter_mode_get(std::int32_t* out);

// The row's item, found by its name in the current container when the row has none yet (null
// when the row is not in use or its name finds none), and the note.
persistent_object* parameter_table_item_get(std::int32_t row);
const char* parameter_table_note_get();
// Turns the names of a stored table object into qualified ones: a name followed by the suffix,
// an empty name the name of the row's item.
void parameter_table_object_qualify(persistent_object* table_object, const char* suffix);

// ---- Table nodes
// --------------------------------------------------------------------------------- The definition
// of a table node: its rows (an object list of table rows, each an item and its label), its mode,
// and as attributes its prompts and note.
constexpr std::int32_t TABLE_DEFINITION_ROWS = 0;
constexpr std::int32_t TABLE_DEFINITION_MODE = 1;
constexpr std::int32_t TABLE_DEFINITION_WORDS = 2;
class_id table_definition_class();
class_id table_row_class();
const char* table_row_label(const persistent_object* row);  // the store's text
persistent_object* table_row_item(const persistent_object* row);
// Copies the table into the table node's definition: its rows appended, its prompts and note
// set, its mode. A node of another class, or a definition that is no table definition, is
// refused with OBJECT_WRONG_CLASS.
void parameter_table_apply(persistent_object* node);
// In the qualified parameter mode, qualifies every table object of the container's auxiliary
// model with the suffix; nothing in any other mode.
void parameter_tables_qualify(std::uint32_t container_id, const char* suffix);
// Tests of table nodes: the second node (word 23); whether the node is a table node (t3); the
// group of the table node's definition (the table node itself, or the node's second node), or
// the object when there is none; whether that group is another object and nested; whether a
// table node's definition has rows (another node is the generic error); a new list of the rows
// of the definition of a link's end node; a table node's note cut to the buffer (another node is
// the generic error).
void object_get_link23(const persistent_object* object, persistent_object** out);
bool object_has_link23(const persistent_object* object);
bool object_type_is_t3(const persistent_object* object);
void object_get_link_of_t3(const persistent_object* object, persistent_object** out);
bool table_node_has_table(const persistent_object* object);
// An instance (t8) whose definition fails the store's check and whose referenced node resolves
// to a group's head node; any other node that is nested.
bool table_node_special_check(const persistent_object* object);
bool table_node_rows_present(const persistent_object* node);
void node_definition_list_copy(const persistent_object* link, std::uint32_t* list);
void table_node_note_get(const persistent_object* node, char* buffer, std::size_t size);
// The name object of a group's head node: word 4 of its definition. Reading it from a node of
// another type is the generic error; the test is false for such a node, and for a head node
// without a name object.
constexpr std::int32_t GROUP_DEFINITION_NAME_OBJECT = 4;
void node_definition_link4_get(const persistent_object* node, persistent_object** out);
bool object_has_definition_link3(const persistent_object* node);
