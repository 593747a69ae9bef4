// Parameter tables of table nodes: the module state of the table being edited (14 rows of name,
// label and item, three prompts, a note, a mode), its compaction and purge, and the table object
// that keeps it in a model between a save and the next read.
#include "objdb/parameter_tables.h"

#include <cstring>
#include <string>

#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {
// Holds the parameter table being edited in one module-wide state and moves it to and from a
// model. The accessors read and change that state; items are looked up by name in the store's
// current container, so results depend on which container is current. A save writes the state to a
// new table object in the model, and a load reads such an object back and then drops it, so
// between the two the state is the working copy. The object's attributes are reached through keys
// that table_class_ensure must have looked up first.
struct TableRow {
    std::string name;                   // empty: the row is not in use
    std::string label;                  // at most PARAMETER_LABEL_LIMIT characters
    persistent_object* item = nullptr;  // the item the name found
};
struct ParameterTable {
    TableRow rows[PARAMETER_TABLE_ROWS];
    std::string prompts[PARAMETER_TABLE_PROMPTS];
    std::string note;
    std::int32_t mode = 0;
    persistent_object* stored = nullptr;  // the table object last found or made
};
ParameterTable table;
// Separate from table.mode: clearing, saving or loading a table leaves it alone.
std::int32_t parameter_mode = 0;

struct TableClass {
    class_id cls = CLASS_NONE;
    attr_key labels = ATTR_KEY_NONE;   // text array, one per row
    attr_key names = ATTR_KEY_NONE;    // text array, one per row
    attr_key items = ATTR_KEY_NONE;    // object array, one per row
    attr_key prompts = ATTR_KEY_NONE;  // text array of three
    attr_key mode = ATTR_KEY_NONE;     // int
};
constinit TableClass table_class;

void table_class_ensure() {
    if (table_class.cls != CLASS_NONE) return;
    class_id cls = class_by_name("parameter_table_object");
    // The class may already be known by name, in which case its attributes are looked up but not
    // defined again.
    if (cls == CLASS_NONE) {
        cls = class_define("parameter_table_object", model_item_class(), 0);
        (void)attr_define(cls, "table_labels", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(cls, "table_names", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(cls, "table_items", ATTR_OBJECT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(cls, "table_prompts", ATTR_TEXT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(cls, "table_mode", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    table_class.labels = attr_key_by_name(cls, "table_labels");
    table_class.names = attr_key_by_name(cls, "table_names");
    table_class.items = attr_key_by_name(cls, "table_items");
    table_class.prompts = attr_key_by_name(cls, "table_prompts");
    table_class.mode = attr_key_by_name(cls, "table_mode");
    // Set last, as the early return takes a known class to mean that the keys are filled in too.
    table_class.cls = cls;
}

bool row_valid(std::int32_t row) {
    return row >= 0 && row < PARAMETER_TABLE_ROWS;
}

persistent_object* current_container_item(const char* name) {
    const std::uint32_t container = store_current_container();
    return container != 0 ? item_find(container_by_id(container), name) : nullptr;
}

// The callback writes each item it is given over the one before, and null is left when the model
// has no object of the class. table_class_ensure has to run first, or the class asked for is
// CLASS_NONE.
persistent_object* table_object_of(persistent_object* model) {
    persistent_object* found = nullptr;
    model_for_each_of_class(
        model, table_class.cls,
        [](persistent_object* item, void* user) -> std::int32_t {
            *static_cast<persistent_object**>(user) = item;
            return 0;
        },
        &found);
    return found;
}

// Keeps the rows that pass, in their order, and clears the rest.
template <typename Keep>
void rows_keep(Keep&& keep) {
    // The target index never passes the source index, so a move overwrites no row still to be
    // tested. If only rows 0 and 2 pass, row 2 moves to 1, the target ends at 2 and rows 2 to 13
    // are cleared, the moved-from one included.
    std::int32_t to = 0;
    for (std::int32_t from = 0; from < PARAMETER_TABLE_ROWS; ++from) {
        if (!keep(table.rows[from])) continue;
        if (from != to) table.rows[to] = std::move(table.rows[from]);
        ++to;
    }
    for (; to < PARAMETER_TABLE_ROWS; ++to) table.rows[to] = {};
}
}  // namespace

class_id parameter_table_class() {
    table_class_ensure();
    return table_class.cls;
}

void parameter_table_clear() {
    // The mode and the stored object are carried over the reset; without the latter, a later
    // parameter_table_object_drop would have nothing to delete.
    const std::int32_t mode = table.mode;
    persistent_object* stored = table.stored;
    table = {};
    table.mode = mode;
    table.stored = stored;
}

std::uint8_t parameter_table_name_get(std::int32_t row, const char** text) {
    *text = nullptr;
    if (!row_valid(row) || table.rows[row].name.empty()) return 0;
    *text = table.rows[row].name.c_str();
    return 1;
}

void parameter_table_name_set(std::int32_t row, const char* text) {
    if (!row_valid(row)) return;
    table.rows[row].name = text != nullptr ? text : "";
    // The cached item belonged to the former name; parameter_table_item_get looks the new one up
    // when asked.
    table.rows[row].item = nullptr;
}

const char* parameter_table_label_get(std::int32_t row) {
    return row_valid(row) ? table.rows[row].label.c_str() : nullptr;
}

bool parameter_table_label_set(std::int32_t row, const char* text) {
    // A refused text leaves the old label in place. strlen counts bytes, and a text of exactly the
    // limit still fits.
    if (!row_valid(row) || text == nullptr || text[0] == '\0' ||
        std::strlen(text) > static_cast<std::size_t>(PARAMETER_LABEL_LIMIT))
        return false;
    table.rows[row].label = text;
    return true;
}

std::uint8_t parameter_table_text_get(std::int32_t index, const char** text) {
    *text = nullptr;
    if (index < 0 || index >= PARAMETER_TABLE_PROMPTS || table.prompts[index].empty()) return 0;
    *text = table.prompts[index].c_str();
    return 1;
}

void parameter_table_text_set(std::int32_t index, const char* text) {
    if (index >= 0 && index < PARAMETER_TABLE_PROMPTS)
        table.prompts[index] = text != nullptr ? text : "";
}

std::int32_t parameter_table_note_set(const char* text) {
    table.note = text != nullptr ? text : "";
    // The count includes the closing null: "abc" gives 4, and a null or empty text gives 1.
    return static_cast<std::int32_t>(table.note.size()) + 1;
}

void parameter_table_mode_set(const std::int32_t* mode) {
    table.mode = *mode;
}

std::int32_t parameter_table_mode_put(std::int32_t mode) {
    table.mode = mode;
    return mode;
}

void parameter_table_mode_get(std::int32_t* out) {
    // The setters and a load store the mode unchecked; the range is enforced here, and a bad value
    // is reset to 0 in the state too.
    if (table.mode < 0 || table.mode >= PARAMETER_TABLE_MODES) table.mode = 0;
    *out = table.mode;
}

void parameter_table_compact() {
    rows_keep([](const TableRow& row) { return !row.name.empty(); });
}

void parameter_table_purge() {
    // Without a current container no name is found, so a purge then empties every row.
    rows_keep([](const TableRow& row) {
        return !row.name.empty() && current_container_item(row.name.c_str()) != nullptr;
    });
}

void parameter_table_object_drop() {
    if (table.stored != nullptr && object_is_valid(table.stored) != 0 &&
        model_item_is_owned(table.stored))
        model_item_delete(&table.stored);
    // Cleared even when nothing was deleted, so an object that is invalid or not owned is just
    // forgotten.
    table.stored = nullptr;
}

void parameter_table_save() {
    table_class_ensure();
    parameter_table_object_drop();
    persistent_object* remembered = session_current_model_get();
    const std::uint32_t container = store_current_container();
    const std::uint32_t aux = container != 0 ? container_aux_handle(container) : 0;
    // The model behind the current container's aux handle comes first; the session's current model
    // serves when there is no container or no handle.
    persistent_object* model = aux != 0 ? model_record_of_handle(aux) : remembered;
    if (model == nullptr)
        report_error(__FILE__, __LINE__, "a parameter table is saved without a model");
    // model_item_create is given no model, so the target is made current before it and the
    // remembered one is put back at the end.
    session_current_model_set(model);
    if (persistent_object* old = table_object_of(model)) model_item_delete(&old);
    persistent_object* stored = model_item_create(table_class.cls);
    std::int32_t rows = 0;
    // The first row with an empty label ends the save: with labels in rows 0, 1 and 3, only rows 0
    // and 1 are written.
    for (; rows < PARAMETER_TABLE_ROWS && !table.rows[rows].label.empty(); ++rows) {
        TableRow& row = table.rows[rows];
        attr_strings_set(stored, table_class.labels, rows, row.label.c_str());
        // The name too: the items lie in the container's record, which a read of the model's
        // records alone does not bring, and a table read back finds them again by name.
        attr_strings_set(stored, table_class.names, rows, row.name.c_str());
        // Looked up afresh, so a cached item that no longer fits the name is not written; a name
        // that is not found gives null.
        row.item = current_container_item(row.name.c_str());
        attr_objects_set(stored, table_class.items, rows, 1, &row.item);
    }
    for (std::int32_t index = 0; index < PARAMETER_TABLE_PROMPTS; ++index)
        if (!table.prompts[index].empty())
            attr_strings_set(stored, table_class.prompts, index, table.prompts[index].c_str());
    attr_int_set(stored, table_class.mode, table.mode);
    table.stored = stored;
    session_current_model_set(remembered);
}

std::int32_t parameter_table_load(std::uint32_t model_handle) {
    table_class_ensure();
    // Done before the search, so a return of 0 leaves the rows, prompts and note empty, with the
    // earlier mode still set.
    parameter_table_clear();
    persistent_object* model = model_record_of_handle(model_handle);
    persistent_object* stored = model != nullptr ? table_object_of(model) : nullptr;
    if (stored == nullptr) return 0;
    const std::int32_t labels = attr_array_count(stored, table_class.labels);
    const std::int32_t names = attr_array_count(stored, table_class.names);
    // A save writes labels and names in pairs, so their counts must agree, and more than
    // PARAMETER_TABLE_ROWS would run past the rows array.
    if (labels != names || labels > PARAMETER_TABLE_ROWS)
        report_error_code(__FILE__, __LINE__, 0, "a parameter table of %d labels and %d names",
                          labels, names);
    const std::int32_t items = attr_array_count(stored, table_class.items);
    for (std::int32_t row = 0; row < labels; ++row) {
        const char* label = attr_strings_get(stored, table_class.labels, row);
        table.rows[row].label = label != nullptr ? label : "";
        persistent_object* item = nullptr;
        if (row < items) attr_objects_get(stored, table_class.items, row, 1, &item);
        // The item array may name what is no item once read back (the items lie in the
        // container's record, outside the model's stream): the name finds it then.
        if (item != nullptr && (object_is_valid(item) == 0 || object_is_stub(item) != 0 ||
                                class_is_a(item->class_id, item_record_class()) == 0))
            item = nullptr;
        if (item != nullptr) {
            // A usable item gives its present name, which wins over the stored one if the two
            // differ.
            const char* name = item_get_name(item);
            table.rows[row].name = name != nullptr ? name : "";
        } else {
            const char* name = attr_strings_get(stored, table_class.names, row);
            table.rows[row].name = name != nullptr ? name : "";
            item = current_container_item(table.rows[row].name.c_str());
        }
        table.rows[row].item = item;
    }
    for (std::int32_t index = 0;
         index < PARAMETER_TABLE_PROMPTS && index < attr_array_count(stored, table_class.prompts);
         ++index) {
        const char* prompt = attr_strings_get(stored, table_class.prompts, index);
        table.prompts[index] = prompt != nullptr ? prompt : "";
    }
    table.mode = attr_int_get(stored, table_class.mode);
    // Handed to table.stored so that the drop can delete it; the contents now live in the state
    // until a save writes a new object.
    table.stored = stored;
    parameter_table_object_drop();
    return 1;
}

persistent_object* parameter_table_item_get(std::int32_t row) {
    if (!row_valid(row) || table.rows[row].name.empty()) return nullptr;
    TableRow& found = table.rows[row];
    // A failed lookup is not remembered, so the next call tries again; a found item is kept until
    // the row is renamed or reset.
    if (found.item == nullptr) found.item = current_container_item(found.name.c_str());
    return found.item;
}

const char* parameter_table_note_get() {
    return table.note.c_str();
}

void parameter_table_object_qualify(persistent_object* table_object, const char* suffix) {
    table_class_ensure();
    const std::int32_t names = attr_array_count(table_object, table_class.names);
    const std::int32_t items = attr_array_count(table_object, table_class.items);
    for (std::int32_t row = 0; row < names; ++row) {
        const char* name = attr_strings_get(table_object, table_class.names, row);
        std::string qualified;
        if (name != nullptr && name[0] != '\0') {
            // "len" with the suffix "_2" becomes "len_2", and a null suffix adds nothing. A second
            // call would add the suffix again.
            qualified = std::string(name) + (suffix != nullptr ? suffix : "");
        } else {
            persistent_object* item = nullptr;
            if (row < items) attr_objects_get(table_object, table_class.items, row, 1, &item);
            // An empty stored name is filled from the row's item, without the suffix, and stays
            // empty when there is no valid item.
            const char* item_name = item != nullptr && object_is_valid(item) != 0 &&
                                            class_is_a(item->class_id, item_record_class()) != 0
                                        ? item_get_name(item)
                                        : nullptr;
            qualified = item_name != nullptr ? item_name : "";
        }
        attr_strings_set(table_object, table_class.names, row, qualified.c_str());
    }
}

void parameter_mode_set(const std::int32_t* mode) {
    parameter_mode = *mode;
}

void parameter_mode_get(std::int32_t* out) {
    *out = parameter_mode;
}
