// Parameter tables of table nodes: up to 14 rows, each naming an item of the container with a
// short label, three prompt texts, a note and a table mode; kept in module state while edited,
// saved as a table object (a model item) of the container's auxiliary model and loaded back when
// the model is read. The text-mode forms that edit a table stay inert behind the empty form hook of
// a batch run. Included through objdb/objdb.h.
#pragma once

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
