// Tables of typed rows: the table records of class 144, their column definitions, rows and cells
// as store objects, the attachments that tie reference cells to their entities, the store
// callbacks of the table class and the printouts. Keys are in table_keys.cpp.
//
// A column format comes from model data and is used to print cells: it is taken only when the
// whole text is one conversion (flags, width and precision up to the text buffer, a letter of
// its type) and printed with a bounded print of the value's own type.
#include "app/tables.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "access/access.h"
#include "app/app.h"
#include "app/tables_inner.h"
#include "entitydb/attachments.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

namespace {

// The one record that holds the class ids, attribute keys and print stream used throughout.
// init_module_1110000 fills it, and until then the keys are not defined. Calls that take a table's
// tag get there through table_record; calls that can come before any table exists, such as
// row_create, run the set-up themselves.
constinit TableModule tables;

// The hooks are bound to the class by name, so the same constant has to serve both the
// registration of the function and the binding in init_module_1110000.
constexpr const char* TABLE_DELETE_HOOK = "table_on_delete";
constexpr const char* TABLE_READ_HOOK = "table_attachments_rebuild";
constexpr std::int32_t TABLE_MESSAGE_BLOCK = 5000;
// A printout line is cut at this many bytes.
constexpr std::size_t TABLE_PRINT_LINE = 1024;

// These texts are handed over as a bare table with no length, and the entry with the null text
// closes it, so new codes go above that entry.
constexpr message_table table_texts[] = {
    {TABLE_NOT_LIVE, "A table, row or cell is not a live object, or the table exists"},
    {TABLE_WRONG_CLASS, "An object of a table is of another class, or a tag does not resolve"},
    {TABLE_WRONG_LIST, "A cell list is of another class"},
    {TABLE_POSITION, "A row position lies outside the table"},
    {TABLE_DOES_NOT_FIT, "A row or column definition does not fit the table"},
    {TABLE_BAD_OPERATOR, "A key condition has an unknown operator"},
    {TABLE_NO_CURSOR, "A table iteration was continued without a cursor"},
    {TABLE_UNKNOWN_KEY, "The table has no key of that id"},
    {0, nullptr},
};

// The one-character separators after a cell of each kind in a row text, and the type names of a
// header text.
constexpr char CELL_SEPARATORS[6] = {' ', ' ', '@', ' ', ' ', '#'};
// The index is the cell kind, with slot 0 for no kind. CELL_SEPARATORS, TYPE_LETTERS and the cell
// names in init_module_1110000 follow the same order, so a new kind needs its slot in each of
// them.
constexpr const char* TYPE_NAMES[6] = {"", "double", "entity F", "integer", "text", "entity T"};
constexpr char HEADER_SEPARATOR = ':';
// The letter that ends a column format of each type.
constexpr char TYPE_LETTERS[6] = {'?', 'D', 'F', 'I', 'S', 'T'};

// ---- Column formats ---------------------------------------------------------------------------

// The type that a format's conversion and type letters give (0 for none).
std::int32_t format_letters_type(char conversion, char type_letter) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char from a non-ASCII text may have.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(conversion)));
    // strchr also finds the terminating zero of its string, so a zero character would count as an
    // integer letter without the second test.
    const bool integer_letter = std::strchr("dipx", lower) != nullptr && lower != '\0';
    switch (type_letter) {
        case 'D':
            // The comparison uses the lowered letter, so E, F and G pass as well as e, f and g. A
            // hexadecimal float conversion such as %a is refused.
            return lower != '\0' && std::strchr("efg", lower) != nullptr ? TABLE_CELL_DOUBLE : 0;
        case 'F':
            // Both reference types print the entity's tag as a number, hence the integer
            // conversions: "%dF" is a column of F references, while "%sF" gives 0.
            return integer_letter ? TABLE_CELL_REF_F : 0;
        case 'I':
            return integer_letter ? TABLE_CELL_INT : 0;
        case 'S':
            return lower == 's' ? TABLE_CELL_TEXT : 0;
        case 'T':
            return integer_letter ? TABLE_CELL_REF_T : 0;
        default:
            return 0;
    }
}

// Reads up to three digits whose value fits the text buffer; false for more.
bool bounded_number(const std::string& word, std::size_t* at) {
    // On success the position is left behind the digits, at the character the caller looks at
    // next.
    std::int32_t value = 0, digits = 0;
    while (*at < word.size() && std::isdigit(static_cast<unsigned char>(word[*at]))) {
        value = value * 10 + (word[(*at)++] - '0');
        // Stopping at the fourth digit keeps the value at 9999 or less, so a long run of digits
        // cannot overflow the integer.
        if (++digits > 3) return false;
    }
    // With no digits the value is 0, which passes. That is what makes both width and precision
    // optional.
    return value < TABLE_TEXT_BUFFER;
}

// The column type of a format word and its print format (the word without its type letter, the
// conversion letter made one that prints the value's own type); 0 for a word that is not one
// conversion followed by a type letter.
std::int32_t column_format_parse(const std::string& word, std::string* print_format) {
    // The shortest word is a percent sign, a conversion letter and a type letter, as in "%dI".
    if (word.size() < 3 || word[0] != '%') return 0;
    // Flags may repeat and come in any order. The test against zero is there because strchr would
    // match a zero character inside the word.
    std::size_t at = 1;
    while (at < word.size() && std::strchr("-+ #0", word[at]) != nullptr && word[at] != '\0') ++at;
    // Width has to be written in digits. A '*' is neither a digit nor a conversion letter, so it
    // is refused; it would make the print take an argument that the callers do not pass.
    if (!bounded_number(word, &at)) return 0;
    // A point without digits is accepted and means precision 0 to the print, so "%.fD" is a valid
    // column format.
    if (at < word.size() && word[at] == '.') {
        ++at;
        if (!bounded_number(word, &at)) return 0;
    }
    // For "%8.3fD" the position is 4 here and the word has 6 characters, so it fits. A length
    // modifier as in "%ldI" leaves one character too many and is refused, which keeps the argument
    // types at int, double and pointer.
    if (at + 2 != word.size()) return 0;  // exactly a conversion letter and a type letter
    const std::int32_t type = format_letters_type(word[at], word[at + 1]);
    if (type == 0) return 0;
    // The type letter is ours and not the print's, so it is cut off: "%8.3fD" is kept as "%8.3f".
    // row_text_of puts the letter back when it checks the stored format again.
    std::string kept = word.substr(0, word.size() - 1);
    // Upper-case d, i, p and s are not conversions of the print: their lower-case letter is.
    char& conversion = kept.back();
    // X, E, F and G stay as they are, because the print knows them and they change the look of the
    // output.
    if (std::strchr("DIPS", conversion) != nullptr)
        conversion = static_cast<char>(std::tolower(static_cast<unsigned char>(conversion)));
    *print_format = kept;
    return type;
}

// ---- Objects ------------------------------------------------------------------------------------

persistent_object* cell_new(std::int32_t kind) {
    // The kind is used as an index without a check. Callers pass the TABLE_CELL_ constants; slot 0
    // is not filled by the set-up.
    return object_create(tables.cell_classes[kind]);
}

// Writing one element at the index equal to the count makes the array one longer. Cells have no
// column number of their own, so the order of these calls decides which column a cell belongs to.
void row_cell_append(persistent_object* row, persistent_object* cell) {
    const std::int32_t count = attr_array_count(row, tables.row_cells);
    attr_objects_set(row, tables.row_cells, count, 1, &cell);
}

// Used where a row is about to be attached and needs a handle. Code that only looks uses
// object_handle_peek instead and takes 0 to mean that the row has no attachments.
std::uint32_t row_handle(persistent_object* row) {
    return object_to_handle(row);
}

// Returns a copy of the list in stored order, so the caller can go on walking it while the
// attributes of the keys change.
std::vector<persistent_object*> key_list(const persistent_object* table) {
    const std::int32_t count = attr_array_count(table, tables.keys);
    std::vector<persistent_object*> keys(static_cast<std::size_t>(count));
    if (count > 0) attr_objects_get(table, tables.keys, 0, count, keys.data());
    return keys;
}

// Each row's position from `first` on.
void rows_renumber(persistent_object* table, std::int32_t first) {
    const std::vector<persistent_object*> rows = table_rows(table);
    // Rows before `first` have not moved and keep their numbers. After row 1 of four is removed,
    // the rows once numbered 2 and 3 become 1 and 2. A start at or past the end does nothing.
    for (std::size_t k = static_cast<std::size_t>(first); k < rows.size(); ++k)
        attr_int_set(rows[k], tables.row_position, static_cast<std::int32_t>(k));
}

// The reference handles of a row's cells.
std::vector<std::uint32_t> row_references(const persistent_object* row) {
    // Handles come in cell order, zeros and repeats included. Callers that change attachments
    // therefore test for 0 and ask attachment_has before they add or remove.
    std::vector<std::uint32_t> references;
    for (const persistent_object* cell : row_cells(row)) {
        const std::int32_t kind = cell_kind(cell);
        if (kind == TABLE_CELL_REF_F || kind == TABLE_CELL_REF_T)
            references.push_back(cell_reference(cell));
    }
    return references;
}

// The table that the row's attachments name; null for a row of no table.
persistent_object* row_table(persistent_object* row) {
    // A row stores no pointer to its table. The tie is the attachment made in row_link, so the
    // table is found by searching the row's attachments; a row without a handle was never
    // attached.
    const std::uint32_t handle = object_handle_peek(row);
    if (handle == 0) return nullptr;
    // The count is taken first to size the buffer, and the list is then asked for exactly that
    // many tags.
    const std::int32_t count = attachment_count(handle);
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    if (count > 0)
        attachment_list(handle, count, 0, attachment_kind_1, tags.data(), nullptr, &total);
    // A row can also be attached to the entities of its reference cells. Tags that do not resolve
    // to a live object of the table class are passed over.
    for (const std::uint32_t tag : tags) {
        persistent_object* object = store_handle_object(tag);
        if (object != nullptr && object_is_valid(object) != 0 &&
            class_is_a(object->class_id, tables.table_class) != 0)
            return object;
    }
    return nullptr;
}

// The row's text in a TABLE_TEXT_BUFFER block, cut at the buffer.
std::string row_text_of(const persistent_object* table, const persistent_object* row) {
    // Cells are printed in column order, and a cell whose format is missing or does not match its
    // kind is left out together with its separator.
    std::string text;
    const std::vector<persistent_object*> cells = row_cells(row);
    const std::int32_t columns = attr_array_count(table, tables.formats);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::int32_t kind = cell_kind(cells[k]);
        if (kind == 0) {
            report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                              "cell %zu of a row of table %s is of class %s", k,
                              table_name_of(table).c_str(), class_name(cells[k]->class_id));
        }
        // The row may have more cells than the table has columns, since table_row_text takes rows
        // that were not checked against the table. Past the last column there is no format to
        // read.
        const char* format = static_cast<std::int32_t>(k) < columns
                                 ? attr_strings_get(table, tables.formats, static_cast<int>(k))
                                 : nullptr;
        if (format == nullptr) continue;
        char piece[TABLE_TEXT_BUFFER];
        std::string checked;
        // The format was checked when the columns were defined; it is checked again here, so
        // that a table read from a model file never prints through a format of another shape.
        if (column_format_parse(std::string(format) + TYPE_LETTERS[kind], &checked) != kind)
            continue;
        // The parse leaves the conversion letter at the end of the format, and that letter decides
        // which argument type the integer branch must pass.
        const char conversion = checked.back();
        switch (kind) {
            case TABLE_CELL_DOUBLE: {
                double value = 0.0;
                attr_doubles_get(cells[k], tables.cell_values[kind], 0, 1, &value);
                std::snprintf(piece, sizeof piece, checked.c_str(), value);
                break;
            }
            case TABLE_CELL_TEXT: {
                const char* value = attr_string_get(cells[k], tables.cell_values[kind]);
                // A text cell may hold a null pointer, and handing null to %s is undefined, so an
                // empty text takes its place.
                std::snprintf(piece, sizeof piece, checked.c_str(), value != nullptr ? value : "");
                break;
            }
            default: {
                // Integer and reference cells share this branch: both are 32-bit values, and a
                // reference is printed as its tag number.
                const std::int32_t value =
                    kind == TABLE_CELL_INT ? attr_int_get(cells[k], tables.cell_values[kind])
                                           : static_cast<std::int32_t>(cell_reference(cells[k]));
                // The argument has to match the conversion: p takes a pointer, x and X an unsigned
                // value, d and i an int. Going through the unsigned type first keeps the upper
                // half of a 64-bit pointer zero, so a value of -1 is not widened to 64 set bits.
                if (conversion == 'p')
                    std::snprintf(piece, sizeof piece, checked.c_str(),
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                                      static_cast<std::uint32_t>(value))));
                else if (conversion == 'x' || conversion == 'X')
                    std::snprintf(piece, sizeof piece, checked.c_str(),
                                  static_cast<std::uint32_t>(value));
                else
                    std::snprintf(piece, sizeof piece, checked.c_str(), value);
                break;
            }
        }
        text += piece;
        // The separator also follows the last cell. A double 1.5 under "%.1f", an F reference 7
        // under "%d" and an integer 3 under "%d" give "1.5 7@3 ".
        text += CELL_SEPARATORS[kind];
    }
    // One byte is left for the closing zero, so buffer_text can copy the result without cutting it
    // again.
    if (text.size() >= static_cast<std::size_t>(TABLE_TEXT_BUFFER))
        text.resize(TABLE_TEXT_BUFFER - 1);
    return text;
}

// The block has the full buffer size whatever the length of the text. It passes to the caller, who
// gives it back with mem_free as table_dump does.
char* buffer_text(const std::string& text) {
    char* out = static_cast<char*>(mem_alloc(TABLE_TEXT_BUFFER));
    // A text that fills the block or exceeds it loses its tail, so that the closing zero still
    // fits.
    const std::size_t kept = text.size() < static_cast<std::size_t>(TABLE_TEXT_BUFFER)
                                 ? text.size()
                                 : TABLE_TEXT_BUFFER - 1;
    std::memcpy(out, text.data(), kept);
    out[kept] = '\0';
    return out;
}

// The checks of a row that joins the table, in their order: cell count, uniqueness, cell kinds.
void row_fits(persistent_object* table, persistent_object* row) {
    // Nothing is written here, so a refused row leaves both the row and the table as they were.
    // row_link relies on these checks and makes none of its own.
    const std::vector<persistent_object*> cells = row_cells(row);
    const std::int32_t columns = attr_array_count(table, tables.types);
    const std::string name = table_name_of(table);
    // This comes first because the loop below reads one column type per cell, which needs as many
    // types as there are cells.
    if (static_cast<std::int32_t>(cells.size()) != columns)
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                          "a row of %zu cells for table %s of %d columns", cells.size(),
                          name.c_str(), columns);
    // Uniqueness looks at the first column alone: two rows that differ in later cells still clash
    // when their first cells are equal. The comparison also stops with an error if a stored first
    // cell is of another class, so in a unique table with rows a wrongly typed first cell is
    // reported there and not by the type check below.
    if (attr_int_get(table, tables.unique) != 0 && attr_array_count(table, tables.rows) > 0 &&
        !cells.empty() && cell_kind(cells[0]) != 0 &&
        !rows_matching_cell(table, 0, cells[0]).empty())
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                          "table %s already holds the row %s", name.c_str(),
                          row_text_of(table, row).c_str());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::int32_t kind = cell_kind(cells[k]);
        if (kind == 0)
            report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                              "a cell of class %s in a row for table %s",
                              class_name(cells[k]->class_id), name.c_str());
        // Types are compared by kind, so an F reference is refused in a T column even though both
        // hold a tag.
        std::int32_t type = 0;
        attr_array_get(table, tables.types, static_cast<std::int32_t>(k), 1, &type);
        if (kind != type)
            report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                              "a cell of class %s in column %zu of table %s",
                              class_name(cells[k]->class_id), k, name.c_str());
    }
}

// Puts the checked row at the position and ties it to the table.
void row_link(persistent_object* table, std::int32_t position, persistent_object* row) {
    // The caller must have run row_free_check and row_fits and have a position from 0 to the row
    // count. A position equal to the count appends.
    std::vector<persistent_object*> rows = table_rows(table);
    rows.insert(rows.begin() + position, row);
    // The whole list is written back from index 0. With three rows and an insert at 1, slots 1 to
    // 3 get the new row and the two that moved up.
    attr_objects_set(table, tables.rows, 0, static_cast<std::int32_t>(rows.size()), rows.data());
    // This attachment is the row's only link back to its table. From here on row_table finds the
    // table, and row_free_check refuses to add the row elsewhere or discard it.
    attachment_add(entity_record_tag(table), row_handle(row));
    rows_renumber(table, position);
    // Cursors are stored as positions, and after an insert a position may stand for a different
    // row, so running iterations are ended.
    table_cursors_reset(table);
}

// Unties the row from the table and from the entities of its reference cells.
void row_untie(persistent_object* table, persistent_object* row) {
    // Without a handle the row cannot have been attached to anything, so there is nothing to
    // untie.
    const std::uint32_t handle = object_handle_peek(row);
    if (handle == 0) return;
    const entity_tag tag = entity_record_tag(table);
    if (tag != 0 && attachment_has(tag, handle) != 0) attachment_remove(tag, handle);
    // The cells are the source for the entities to leave, so this has to run while the row still
    // has them. Asking attachment_has first covers an entity that was already detached, for
    // example through another cell with the same tag.
    for (const std::uint32_t entity : row_references(row))
        if (entity != 0 && attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
}

// Compares object pointers, not cell contents, and searches the list instead of trusting the row's
// stored position. The result is -1 for a row that is not in this table.
std::int32_t row_position_of(persistent_object* table, persistent_object* row) {
    const std::vector<persistent_object*> rows = table_rows(table);
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k] == row) return static_cast<std::int32_t>(k);
    return -1;
}

// Row and entity are both checked before the cell is created, so a tag that does not resolve
// leaves the row without a half-made cell.
void row_add_reference(persistent_object* row, std::int32_t kind, entity_tag entity) {
    table_object_check(row, tables.row_class);
    (void)handle_checked(entity);
    persistent_object* cell = cell_new(kind);
    attr_handle_set(cell, tables.cell_values[kind], entity);
    row_cell_append(row, cell);
    // The attachment lets table_refs_entity_removed find the row from the entity's side when that
    // entity goes.
    attachment_add(row_handle(row), entity);
    attr_int_set(row, tables.row_referencing, 1);
}

// Children are plain references, not owned ones, so taking a table out of this list does not by
// itself touch the child.
std::vector<persistent_object*> table_children(const persistent_object* table) {
    const std::int32_t count = attr_array_count(table, tables.children);
    std::vector<persistent_object*> children(static_cast<std::size_t>(count));
    if (count > 0) attr_objects_get(table, tables.children, 0, count, children.data());
    return children;
}
void children_store(persistent_object* table, const std::vector<persistent_object*>& children) {
    // The resize comes first because writing a shorter list over a longer one would leave the old
    // tail in place. For an empty list the resize does the whole job.
    attr_array_resize(table, tables.children, static_cast<std::int32_t>(children.size()));
    if (!children.empty())
        attr_objects_set(table, tables.children, 0, static_cast<std::int32_t>(children.size()),
                         children.data());
}

// Takes null and dead objects and answers false, unlike table_object_check, which reports an
// error. It suits objects that came from a tag or a stored reference.
bool is_table(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_is_a(object->class_id, tables.table_class) != 0;
}
bool is_row(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_is_a(object->class_id, tables.row_class) != 0;
}

}  // namespace

// ---- Shared with the keys ----------------------------------------------------------------------

TableModule& tables_state() {
    // Hands out the same record by reference, so the key code sees the class ids and attribute
    // keys defined here.
    return tables;
}

// Returns its argument so that the check can stand inside another call. The class test reads the
// object, which relies on the report for a null object not returning.
persistent_object* table_object_check(persistent_object* object, class_id cls) {
    if (object == nullptr || object_is_valid(object) == 0)
        report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE, "no live object where a %s belongs",
                          class_name(cls));
    if (class_is_a(object->class_id, cls) == 0)
        report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS, "an object of class %s for a %s",
                          class_name(object->class_id), class_name(cls));
    return object;
}

// A row that a table holds is deleted only by its table: it cannot join a second one or be
// discarded on its own.
void row_free_check(persistent_object* row) {
    // Liveness and class are settled first, because the search for a holder reads the row's
    // attachments.
    table_object_check(row, tables.row_class);
    persistent_object* holder = row_table(row);
    if (holder != nullptr)
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT, "the row belongs to table %s",
                          table_name_of(holder).c_str());
}

// Tag 0 is refused like one that does not resolve. Callers for which 0 means "none", such as
// table_create and table_parent_set, test for it before they call.
persistent_object* handle_checked(std::uint32_t tag) {
    persistent_object* object = tag != 0 ? store_handle_object(tag) : nullptr;
    if (object == nullptr || object_is_valid(object) == 0)
        report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS, "tag %u does not resolve", tag);
    return object;
}

// The common way in from a tag: it runs the set-up, resolves the tag, refreshes a live record and
// then checks the class. Only a live object is refreshed; null or dead ones go on to the check,
// which reports them.
persistent_object* table_record(entity_tag table) {
    init_module_1110000();
    persistent_object* object = table != 0 ? store_handle_object(table) : nullptr;
    if (object != nullptr && object_is_valid(object) != 0) object = object_refresh(object);
    return table_object_check(object, tables.table_class);
}

// A missing name reads as an empty one. table_find depends on this, since it turns a null name
// into "" before comparing.
std::string table_name_of(const persistent_object* table) {
    const char* name = attr_string_get(table, tables.name);
    return name != nullptr ? name : "";
}

// The class must be exactly one of the five cell classes. Null, the common cell class and other
// objects give 0, which callers must handle before they use the kind as an index.
std::int32_t cell_kind(const persistent_object* cell) {
    if (cell == nullptr) return 0;
    for (std::int32_t kind = TABLE_CELL_DOUBLE; kind <= TABLE_CELL_REF_T; ++kind)
        if (cell->class_id == tables.cell_classes[kind]) return kind;
    return 0;
}

// Valid only for the two reference kinds, whose value is a handle; the callers look at the kind
// first.
std::uint32_t cell_reference(const persistent_object* cell) {
    return attr_handle_get(cell, tables.cell_values[cell_kind(cell)]);
}

// Cells of different kinds are unequal even when they hold the same number, so an F and a T
// reference to one entity do not match.
bool cells_equal(const persistent_object* a, const persistent_object* b) {
    const std::int32_t kind = cell_kind(a);
    if (kind != cell_kind(b)) return false;
    switch (kind) {
        case TABLE_CELL_DOUBLE: {
            double x = 0.0, y = 0.0;
            attr_doubles_get(a, tables.cell_values[kind], 0, 1, &x);
            attr_doubles_get(b, tables.cell_values[kind], 0, 1, &y);
            return x == y;  // exact: the same double; a value that is not a number matches nothing
        }
        case TABLE_CELL_INT:
            return attr_int_get(a, tables.cell_values[kind]) ==
                   attr_int_get(b, tables.cell_values[kind]);
        case TABLE_CELL_TEXT: {
            const char* x = attr_string_get(a, tables.cell_values[kind]);
            const char* y = attr_string_get(b, tables.cell_values[kind]);
            // A null text and an empty text count as equal, in line with how cells are printed.
            return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
        }
        case TABLE_CELL_REF_F:
        case TABLE_CELL_REF_T:
            return cell_reference(a) == cell_reference(b);
        default:
            return false;
    }
}

// The index in the result is the column. The vector is a copy, but the cells in it still belong to
// the row.
std::vector<persistent_object*> row_cells(const persistent_object* row) {
    const std::int32_t count = attr_array_count(row, tables.row_cells);
    std::vector<persistent_object*> cells(static_cast<std::size_t>(count));
    if (count > 0) attr_objects_get(row, tables.row_cells, 0, count, cells.data());
    return cells;
}

// The list is a snapshot in table order. Callers such as table_attachments_rebuild walk it, and
// rows added or removed later do not show in it.
std::vector<persistent_object*> table_rows(const persistent_object* table) {
    const std::int32_t count = attr_array_count(table, tables.rows);
    std::vector<persistent_object*> rows(static_cast<std::size_t>(count));
    if (count > 0) attr_objects_get(table, tables.rows, 0, count, rows.data());
    return rows;
}

std::vector<persistent_object*> rows_matching_cell(const persistent_object* table,
                                                   std::int32_t column,
                                                   const persistent_object* value) {
    std::vector<persistent_object*> matching;
    // The class of the value sets what the column must hold, so the value has to be a live cell.
    const class_id cls = value->class_id;
    for (persistent_object* row : table_rows(table)) {
        const std::vector<persistent_object*> cells = row_cells(row);
        persistent_object* cell = column >= 0 && column < static_cast<std::int32_t>(cells.size())
                                      ? cells[static_cast<std::size_t>(column)]
                                      : nullptr;
        // A row without a cell in this column, or with one of another class, stops the search with
        // an error; it is not treated as a row that fails to match. An out-of-range column arrives
        // here as null.
        table_object_check(cell, cls);
        if (cells_equal(cell, value)) matching.push_back(row);
    }
    return matching;
}

// A cursor holds the position plus one, and 0 means no iteration is under way. After this call,
// stepping on with a non-null row is reported as TABLE_NO_CURSOR, so a loop that adds or removes
// rows has to start again.
void table_cursors_reset(persistent_object* table) {
    attr_int_set(table, tables.cursor, 0);
    for (persistent_object* key : key_list(table)) attr_int_set(key, tables.key_cursor, 0);
}

// A key's selection lists rows without owning them, so a row that leaves the table has to be taken
// out here or the selection would still point at it.
void table_selections_forget(persistent_object* table, const persistent_object* row) {
    for (persistent_object* key : key_list(table)) {
        const std::int32_t count = attr_array_count(key, tables.key_selection);
        // Going down keeps the indexes still to be visited unchanged after a removal. With the row
        // at 1 and 2, removing 2 and then 1 finds both; going up, the second would slide into slot
        // 1 and be passed over.
        for (std::int32_t k = count - 1; k >= 0; --k) {
            persistent_object* selected = nullptr;
            attr_objects_get(key, tables.key_selection, k, 1, &selected);
            if (selected == row) attr_array_remove(key, tables.key_selection, k, 1);
        }
    }
}

// ---- Set-up -------------------------------------------------------------------------------------

void init_module_1110000() {
    TableModule& s = tables;
    if (s.initialised) return;
    // Set before the work starts, so that a call that comes back in during the set-up returns at
    // once and defines nothing twice.
    s.initialised = true;
    // The table class is built on the entity record class, which is what gives a table the tag
    // that entity_record_tag returns. Rows, keys and cells are defined as classes of their own and
    // are not entities.
    s.table_class = class_define("table", entity_record_class(), 0);
    // Shortcut for attributes that name no element class. Rows and keys are defined in full
    // because they need both an element class and the owning flag.
    const auto table_attr = [&](const char* name, std::int32_t type, std::int32_t dimension,
                                std::int32_t bits = 0) {
        return attr_define(s.table_class, name, type, dimension, CLASS_NONE, bits);
    };
    s.name = table_attr("table name", ATTR_TEXT, ATTR_SCALAR);
    s.owner = table_attr("table owner", ATTR_HANDLE, ATTR_SCALAR);
    s.number = table_attr("table number", ATTR_INT, ATTR_SCALAR);
    s.subtype = table_attr("table subtype", ATTR_INT, ATTR_SCALAR);
    s.labels = table_attr("table column labels", ATTR_TEXT, ATTR_ARRAY);
    s.formats = table_attr("table column formats", ATTR_TEXT, ATTR_ARRAY);
    s.types = table_attr("table column types", ATTR_INT, ATTR_ARRAY);
    // These three classes have to exist before the attributes below can name them as element
    // classes.
    s.row_class = class_define("table row", CLASS_NONE, 0);
    s.key_class = class_define("table key", CLASS_NONE, 0);
    s.cell_class = class_define("table cell", CLASS_NONE, 0);
    s.rows =
        attr_define(s.table_class, "table rows", ATTR_OBJECT, ATTR_ARRAY, s.row_class, ATTR_OWNING);
    s.keys =
        attr_define(s.table_class, "table keys", ATTR_OBJECT, ATTR_ARRAY, s.key_class, ATTR_OWNING);
    s.cursor = table_attr("table row cursor", ATTR_INT, ATTR_SCALAR);
    s.unique = table_attr("table unique", ATTR_INT, ATTR_SCALAR);
    // Parent and children carry no owning flag, so table_on_delete has to clear these links by
    // hand.
    s.parent = table_attr("table parent", ATTR_OBJECT, ATTR_SCALAR);
    s.children = table_attr("table children", ATTR_OBJECT, ATTR_ARRAY);
    s.word = table_attr("table word", ATTR_INT, ATTR_SCALAR);
    s.byte = table_attr("table byte", ATTR_INT, ATTR_SCALAR);
    s.refs = table_attr("table references", ATTR_INT, ATTR_SCALAR);
    s.modified = table_attr("table modified", ATTR_INT, ATTR_SCALAR);

    s.row_cells = attr_define(s.row_class, "table row cells", ATTR_OBJECT, ATTR_ARRAY, s.cell_class,
                              ATTR_OWNING);
    s.row_position =
        attr_define(s.row_class, "table row position", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.row_flag = attr_define(s.row_class, "table row flag", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.row_referencing =
        attr_define(s.row_class, "table row referencing", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);

    // The index is the cell kind, and cell_types below must give the storage that fits it: handles
    // for kinds 2 and 5.
    constexpr const char* cell_names[6] = {"",
                                           "table cell double",
                                           "table cell entity F",
                                           "table cell integer",
                                           "table cell text",
                                           "table cell entity T"};
    constexpr std::int32_t cell_types[6] = {0,        ATTR_DOUBLE, ATTR_HANDLE,
                                            ATTR_INT, ATTR_TEXT,   ATTR_HANDLE};
    for (std::int32_t kind = TABLE_CELL_DOUBLE; kind <= TABLE_CELL_REF_T; ++kind) {
        // Each kind gets a class under the common cell class, so one array of cells can hold a
        // mixture, and cell_kind can tell the kind from the class alone.
        s.cell_classes[kind] = class_define(cell_names[kind], s.cell_class, 0);
        // The value attribute takes its name from the class, for example "table cell double
        // value", which keeps the five names distinct.
        const std::string value = std::string(cell_names[kind]) + " value";
        s.cell_values[kind] = attr_define(s.cell_classes[kind], value.c_str(), cell_types[kind],
                                          ATTR_SCALAR, CLASS_NONE, 0);
    }

    s.key_id = attr_define(s.key_class, "table key id", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.key_columns =
        attr_define(s.key_class, "table key columns", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    s.key_operators =
        attr_define(s.key_class, "table key operators", ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    s.key_values = attr_define(s.key_class, "table key values", ATTR_OBJECT, ATTR_ARRAY,
                               s.cell_class, ATTR_OWNING);
    // Not owning: the rows belong to the table, and table_selections_forget keeps this list in
    // step when one of them leaves.
    s.key_selection =
        attr_define(s.key_class, "table key selection", ATTR_OBJECT, ATTR_ARRAY, s.row_class, 0);
    s.key_evaluated =
        attr_define(s.key_class, "table key evaluated", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    s.key_cursor =
        attr_define(s.key_class, "table key cursor", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);

    entity_kind_register(CLASS_TABLE.value, -1, &s.table_class, nullptr);
    // The functions are registered under their names first, and the class is then bound to those
    // names.
    named_callback_register(TABLE_DELETE_HOOK, table_on_delete);
    named_callback_register(TABLE_READ_HOOK, table_attachments_rebuild);
    class_bind_named_callback(s.table_class, CLASS_HOOK_DELETE, TABLE_DELETE_HOOK);
    class_bind_named_callback(s.table_class, CLASS_HOOK_AFTER_READ, TABLE_READ_HOOK);
    message_range_register(TABLE_FACILITY, TABLE_MESSAGE_BLOCK, message_table_lookup, table_texts);
    s.key_counter = 0;
    // Until table_print_stream_set changes it, printouts go to stderr in addition to the message
    // output.
    s.print_stream = stderr;
}

void class144_module_init() {
    init_module_1110000();
}

// ---- Tables -------------------------------------------------------------------------------------

entity_tag table_find(std::uint32_t container, entity_tag owner, const char* name,
                      std::int32_t subtype, std::int32_t number) {
    init_module_1110000();
    // Null stands for the empty name here as in table_create, so both find the same table.
    if (name == nullptr) name = "";
    entity_tag cursor = 0;
    for (entity_tag table = table_next_in_container(container, &cursor); table != 0;
         table = table_next_in_container(container, &cursor)) {
        const persistent_object* object = table_record(table);
        // Subtype, owner, number and name together identify a table within its container;
        // table_create uses this search to refuse a second one. The name is compared last, after
        // the cheaper numbers.
        if (attr_int_get(object, tables.subtype) == subtype &&
            attr_handle_get(object, tables.owner) == owner &&
            attr_int_get(object, tables.number) == number && table_name_of(object) == name)
            return table;
    }
    return 0;
}

entity_tag table_next_in_container(std::uint32_t container, entity_tag* cursor) {
    // The cursor is the tag of the last table returned. Zero starts at the first table, and the
    // end sets it back to zero, so one more call after the end starts over.
    entity_tag tag = *cursor;
    const std::uint8_t found =
        tag == 0 ? container_bucket_first_checked(container, CLASS_TABLE.value, &tag)
                 : entity_next_of_type(&tag);
    *cursor = found != 0 ? tag : 0;
    return *cursor;
}

void table_create(std::uint32_t container, entity_tag owner, const char* name, std::int32_t subtype,
                  std::int32_t number, entity_tag* table_out) {
    init_module_1110000();
    *table_out = 0;
    // An explicit container is checked here. Zero is allowed and means the current container,
    // which is looked up further down.
    if (container != 0 && container_object_of_id(container) == nullptr)
        report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS, "container %u does not resolve",
                          container);
    if (owner != 0) (void)handle_checked(owner);
    // Subtype 0 is the only one accepted.
    if (subtype != 0)
        report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS, "a table of subtype %d", subtype);
    if (name == nullptr) name = "";
    const std::uint32_t in = container != 0 ? container : current_container();
    persistent_object* record = container_object_of_id(in);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS, "container %u does not resolve",
                          in);
    // The last test before anything is created. Up to this point a refused call has changed
    // nothing in the store and leaves *table_out at 0.
    if (table_find(in, owner, name, subtype, number) != 0)
        report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                          "table %s of subtype %d, number %d and owner %u exists", name, subtype,
                          number, owner);
    const entity_tag table =
        entity_record_tag(container_new_entity(record, CLASS_TABLE.value, subtype));
    // The new entity is looked up again by its tag, which also confirms that it came out as a live
    // table.
    persistent_object* object = table_record(table);
    attr_handle_set(object, tables.owner, owner);
    attr_string_set(object, tables.name, name);
    attr_int_set(object, tables.number, number);
    attr_int_set(object, tables.subtype, 0);
    attr_object_set(object, tables.parent, nullptr);
    // A compound owner gets a link in both directions through a pair of attributes, one from table
    // to owner and its inverse from owner to tables. For other owners the handle stored above is
    // the only record.
    if (owner != 0 && entity_type(owner) == CLASS_COMPOUND.value) {
        const attribute_key forward = attribute_key_of_slot(KEY_SLOT_TABLE_OWNER);
        const attribute_key inverse = attribute_key_of_slot(KEY_SLOT_OWNER_TABLES);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&table, &forward, &inverse, &one, &owner, &row);
    }
    *table_out = table;
}

void table_columns_define(entity_tag table, const char* definition, std::int32_t unique) {
    persistent_object* object = table_record(table);
    const std::string name = table_name_of(object);
    // Columns are defined once, since rows already stored were checked against them. A definition
    // without words stores no columns, so the table can still be given some later.
    if (attr_array_count(object, tables.types) != 0)
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                          "the columns of table %s are defined", name.c_str());
    std::vector<std::string> labels, formats;
    std::vector<std::int32_t> types;
    std::string label, word;
    std::int32_t label_count = 0;
    // Closes the word collected so far. "Size %6.2fD Part %dF" gives the labels Size and Part, the
    // formats "%6.2f" and "%d", and the types double and entity F. An empty word, as between two
    // spaces, is ignored.
    const auto word_end = [&] {
        if (word.empty()) return;
        if (word[0] != '%') {
            // A label that replaces an unused one is not counted again: "A B %dI" counts one
            // label, stores B and passes the comparison at the end.
            if (label.empty()) ++label_count;
            label = word;  // a second label before a format replaces the first
        } else {
            if (label.empty())
                report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                                  "format %s of table %s follows no label", word.c_str(),
                                  name.c_str());
            std::string print_format;
            const std::int32_t type = column_format_parse(word, &print_format);
            if (type == 0)
                report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                                  "table %s: the column format %s is refused in %s", name.c_str(),
                                  word.c_str(), definition);
            labels.push_back(label);
            formats.push_back(print_format);
            types.push_back(type);
            // The label is used up, so a second format right after the first is refused and does
            // not silently share it.
            label.clear();
        }
        word.clear();
    };
    for (const char* c = definition != nullptr ? definition : ""; *c != '\0'; ++c) {
        // A line break is dropped without ending the word, so "Si", a break and "ze" read as
        // "Size". Words on two lines need a space or a tab between them.
        if (*c == '\n') continue;
        if (*c == ' ' || *c == '\t')
            word_end();
        else
            word += *c;
    }
    // The last word has no blank after it to close it.
    word_end();
    // Catches a label left over at the end: "A %dI B" has two labels and one format. Nothing has
    // been stored yet, so an error anywhere in the text leaves the table without columns.
    if (label_count != static_cast<std::int32_t>(formats.size()))
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT,
                          "table %s: %d labels and %zu formats", name.c_str(), label_count,
                          formats.size());
    bool references = false;
    for (std::size_t k = 0; k < types.size(); ++k) {
        const auto column = static_cast<std::int32_t>(k);
        attr_strings_set(object, tables.labels, column, labels[k].c_str());
        attr_strings_set(object, tables.formats, column, formats[k].c_str());
        attr_array_set(object, tables.types, column, 1, &types[k]);
        references = references || types[k] == TABLE_CELL_REF_F || types[k] == TABLE_CELL_REF_T;
    }
    // Tells table_attachments_rebuild whether the cells are worth searching for references, and
    // table_dump_references whether there is anything to print.
    if (references) attr_int_set(object, tables.refs, 1);
    attr_int_set(object, tables.unique, unique);
}

char* table_name_get(entity_tag table) {
    // The result is a fresh block that the caller frees; a name longer than the text buffer
    // arrives cut.
    return buffer_text(table_name_of(table_record(table)));
}
entity_tag table_owner_get(entity_tag table) {
    return attr_handle_get(table_record(table), tables.owner);
}
std::int32_t table_number_get(entity_tag table) {
    return attr_int_get(table_record(table), tables.number);
}
persistent_object* table_parent_get(entity_tag table) {
    return attr_object_get(table_record(table), tables.parent);
}
std::int32_t table_row_count_get(entity_tag table) {
    return attr_array_count(table_record(table), tables.rows);
}
std::int32_t table_column_count_get(entity_tag table) {
    return attr_array_count(table_record(table), tables.types);
}
std::int32_t table_unique_get(entity_tag table) {
    return attr_int_get(table_record(table), tables.unique);
}
std::int32_t table_word_get(entity_tag table) {
    return attr_int_get(table_record(table), tables.word);
}
std::int32_t table_byte_get(entity_tag table) {
    return attr_int_get(table_record(table), tables.byte);
}
std::int32_t table_modified_get(entity_tag table) {
    return attr_int_get(table_record(table), tables.modified);
}
void table_parent_set(entity_tag table, std::uint32_t parent) {
    persistent_object* object = table_record(table);
    // Zero clears the parent; another value must resolve to a live object, which need not be a
    // table. Only this side is written: the parent's list of children is kept by table_child_add
    // and table_child_remove.
    attr_object_set(object, tables.parent, parent != 0 ? handle_checked(parent) : nullptr);
}
void table_word_set(entity_tag table, std::int32_t value) {
    attr_int_set(table_record(table), tables.word, value);
}
void table_byte_set(entity_tag table, std::int32_t value) {
    // Only the low eight bits are kept, so 256 is stored as 0 and -1 as 255.
    attr_int_set(table_record(table), tables.byte, value & 0xff);
}
void table_modified_set(entity_tag table, std::int32_t value) {
    attr_int_set(table_record(table), tables.modified, value & 0xff);
}
std::int32_t row_index_get(persistent_object* row) {
    // Reads the stored number without a search. It is right for rows in a table because row_link
    // and table_row_remove renumber after each change.
    return attr_int_get(table_object_check(row, tables.row_class), tables.row_position);
}
std::int32_t row_flag_get(persistent_object* row) {
    return attr_int_get(table_object_check(row, tables.row_class), tables.row_flag);
}
void row_flag_set(persistent_object* row, std::int32_t value) {
    attr_int_set(table_object_check(row, tables.row_class), tables.row_flag, value & 0xff);
}

char* table_header_text(entity_tag table) {
    const persistent_object* object = table_record(table);
    std::string text;
    const std::int32_t columns = attr_array_count(object, tables.types);
    for (std::int32_t k = 0; k < columns; ++k) {
        std::int32_t type = 0;
        attr_array_get(object, tables.types, k, 1, &type);
        // The type is about to index TYPE_NAMES, so a value outside the five kinds has to stop
        // here.
        if (type < TABLE_CELL_DOUBLE || type > TABLE_CELL_REF_T)
            report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                              "column %d of table %s has the type %d", k,
                              table_name_of(object).c_str(), type);
        const char* label = attr_strings_get(object, tables.labels, k);
        const char* format = attr_strings_get(object, tables.formats, k);
        // A double column labelled Size with the format "%6.2f" adds "Size:%6.2f double ". The
        // stored print format is shown, so the type letter appears only through the type's name.
        text += label != nullptr ? label : "";
        text += HEADER_SEPARATOR;
        text += format != nullptr ? format : "";
        text += ' ';
        text += TYPE_NAMES[type];
        text += ' ';
    }
    return buffer_text(text);
}

// ---- Children -----------------------------------------------------------------------------------

void table_child_add(entity_tag table, persistent_object* child) {
    persistent_object* object = table_record(table);
    std::vector<persistent_object*> children = table_children(object);
    // Repeats are not looked for, and the child's own parent attribute is not set here;
    // table_parent_set does that.
    children.push_back(child);
    children_store(object, children);
}

bool table_child_next(entity_tag table, std::int32_t backwards, persistent_object** child) {
    const std::vector<persistent_object*> children = table_children(table_record(table));
    const auto count = static_cast<std::int32_t>(children.size());
    // A null *child starts at one end, and otherwise the search below finds the place to go on
    // from. No cursor is kept in the table, so loops over one list do not disturb each other.
    std::int32_t at = backwards != 0 ? count - 1 : 0;
    if (*child != nullptr) {
        std::int32_t found = -1;
        for (std::int32_t k = 0; k < count; ++k)
            if (children[static_cast<std::size_t>(k)] == *child) found = k;
        // A child that is no longer in the list gets a position past the end, so the iteration
        // finishes and does not start over.
        at = found < 0 ? count : found + (backwards != 0 ? -1 : 1);
    }
    if (at < 0 || at >= count) {
        *child = nullptr;
        return false;
    }
    *child = children[static_cast<std::size_t>(at)];
    return true;
}

void table_child_remove(entity_tag table, persistent_object* child) {
    persistent_object* object = table_record(table);
    std::vector<persistent_object*> children = table_children(object);
    for (auto it = children.begin(); it != children.end(); ++it) {
        // Only the first match is erased. If the child is not in the list, the same list is
        // written back.
        if (*it != child) continue;
        children.erase(it);
        break;
    }
    children_store(object, children);
}

void table_children_clear(entity_tag table) {
    // The children keep their own parent attribute; only this table's list is emptied.
    children_store(table_record(table), {});
}

void table_detach_from_parent(entity_tag table) {
    persistent_object* object = table_record(table);
    persistent_object* parent = attr_object_get(object, tables.parent);
    // The parent may be an object other than a table, or none, and then there is no child list to
    // leave. The table's own parent is cleared in either case.
    if (is_table(parent)) table_child_remove(entity_record_tag(parent), object);
    attr_object_set(object, tables.parent, nullptr);
}

// The record is fetched for its checks alone, so that a tag of another class is reported before
// the entity is marked.
void table_mark_and_process(entity_tag table) {
    (void)table_record(table);
    (void)entity_mark_and_process({table, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
}

// ---- Rows and cells -----------------------------------------------------------------------------

void row_create(persistent_object** row_out) {
    // A row can be created before a table has been touched, so the set-up cannot be left to
    // table_record.
    init_module_1110000();
    *row_out = object_create(tables.row_class);
}

void row_create_attached(std::uint32_t tag, persistent_object** row_out) {
    init_module_1110000();
    (void)handle_checked(tag);
    // The tag was checked first, so a bad one does not leave a row behind. If the tag is a
    // table's, row_table will name that table as the holder and row_free_check will refuse to
    // append or discard the row.
    persistent_object* row = object_create(tables.row_class);
    attachment_add(tag, row_handle(row));
    *row_out = row;
}

void row_add_double(persistent_object* row, double value) {
    // Checked before the cell is made, so that an error leaves no cell without a row. The other
    // row_add_ methods keep the same order.
    table_object_check(row, tables.row_class);
    persistent_object* cell = cell_new(TABLE_CELL_DOUBLE);
    attr_doubles_set(cell, tables.cell_values[TABLE_CELL_DOUBLE], 0, 1, &value);
    row_cell_append(row, cell);
}
void row_add_int(persistent_object* row, std::int32_t value) {
    table_object_check(row, tables.row_class);
    persistent_object* cell = cell_new(TABLE_CELL_INT);
    attr_int_set(cell, tables.cell_values[TABLE_CELL_INT], value);
    row_cell_append(row, cell);
}
void row_add_text(persistent_object* row, const char* text) {
    table_object_check(row, tables.row_class);
    persistent_object* cell = cell_new(TABLE_CELL_TEXT);
    attr_string_set(cell, tables.cell_values[TABLE_CELL_TEXT], text);
    row_cell_append(row, cell);
}
// The two reference methods differ only in the kind, which decides the column type that the row
// will fit.
void row_add_ref_f(persistent_object* row, entity_tag entity) {
    row_add_reference(row, TABLE_CELL_REF_F, entity);
}
void row_add_ref_t(persistent_object* row, entity_tag entity) {
    row_add_reference(row, TABLE_CELL_REF_T, entity);
}
std::int32_t row_cell_count(persistent_object* row) {
    return attr_array_count(table_object_check(row, tables.row_class), tables.row_cells);
}

void table_row_append(entity_tag table, persistent_object* row) {
    persistent_object* object = table_record(table);
    // The free check and the fit check both come before the first change. A row that fails either
    // stays with the caller and can be corrected or discarded.
    row_free_check(row);
    row_fits(object, row);
    row_link(object, attr_array_count(object, tables.rows), row);
}

void table_row_insert(entity_tag table, std::int32_t position, persistent_object* row) {
    persistent_object* object = table_record(table);
    row_free_check(row);
    row_fits(object, row);
    const std::int32_t count = attr_array_count(object, tables.rows);
    // The count itself is allowed and means behind the last row: a table of three rows takes
    // positions 0 to 3, whereas table_row_at takes 0 to 2.
    if (position < 0 || position > count)
        report_error_code(__FILE__, __LINE__, TABLE_POSITION, "position %d in table %s of %d rows",
                          position, table_name_of(object).c_str(), count);
    row_link(object, position, row);
}

persistent_object* table_row_at(entity_tag table, std::int32_t position) {
    const persistent_object* object = table_record(table);
    const std::vector<persistent_object*> rows = table_rows(object);
    if (position < 0 || position >= static_cast<std::int32_t>(rows.size()))
        report_error_code(__FILE__, __LINE__, TABLE_POSITION, "position %d in table %s of %zu rows",
                          position, table_name_of(object).c_str(), rows.size());
    return rows[static_cast<std::size_t>(position)];
}

void table_row_next(entity_tag table, std::int32_t backwards, std::int32_t key_id,
                    persistent_object** row) {
    persistent_object* object = table_record(table);
    // The same stepping serves two lists: with key id 0 the table's rows and the table's cursor,
    // otherwise the selection and cursor of that key. The selection is read as it stands; the key
    // is not evaluated here.
    persistent_object* holder = object;
    attr_key list = tables.rows, cursor = tables.cursor;
    if (key_id != 0) {
        holder = nullptr;
        for (persistent_object* key : key_list(object))
            if (attr_int_get(key, tables.key_id) == key_id) {
                holder = key;
                break;
            }
        if (holder == nullptr)
            report_error_code(__FILE__, __LINE__, TABLE_UNKNOWN_KEY, "no key %d of table %s",
                              key_id, table_name_of(object).c_str());
        list = tables.key_selection;
        cursor = tables.key_cursor;
    }
    const std::int32_t count = attr_array_count(holder, list);
    std::int32_t at = 0;
    // A null row starts a new iteration at either end and ignores the stored cursor.
    if (*row == nullptr) {
        at = backwards != 0 ? count - 1 : 0;
    } else {
        // A non-null *row only says "go on"; the place comes from the stored cursor and not from
        // that row. Two loops over the same table or the same key therefore share one cursor and
        // move each other on.
        const std::int32_t current = attr_int_get(holder, cursor);
        if (current == 0)
            report_error_code(__FILE__, __LINE__, TABLE_NO_CURSOR,
                              "table %s was stepped without a cursor",
                              table_name_of(object).c_str());
        // The cursor is one more than the position. At cursor 3 the current row is at 2, so
        // forwards gives 3 and backwards gives 1.
        at = current - 1 + (backwards != 0 ? -1 : 1);
    }
    if (at < 0 || at >= count) {
        // Running off either end clears the cursor and returns null, and that null makes the next
        // call start afresh. An empty list ends up here at once.
        attr_int_set(holder, cursor, 0);
        *row = nullptr;
        return;
    }
    attr_objects_get(holder, list, at, 1, row);
    attr_int_set(holder, cursor, at + 1);
}

void row_cell_next(persistent_object* row, std::int32_t backwards, std::int32_t* cursor,
                   table_cell_value* value_out) {
    const std::vector<persistent_object*> cells =
        row_cells(table_object_check(row, tables.row_class));
    const auto count = static_cast<std::int32_t>(cells.size());
    // The same counting from one as in table_row_next, but the cursor belongs to the caller, so
    // iterations over one row can be nested.
    std::int32_t at =
        *cursor == 0 ? (backwards != 0 ? count - 1 : 0) : *cursor - 1 + (backwards != 0 ? -1 : 1);
    *value_out = {};
    if (at < 0 || at >= count) {
        *cursor = 0;
        return;
    }
    *cursor = at + 1;
    const persistent_object* cell = cells[static_cast<std::size_t>(at)];
    const std::int32_t kind = cell_kind(cell);
    value_out->kind = kind;
    switch (kind) {
        case TABLE_CELL_DOUBLE:
            attr_doubles_get(cell, tables.cell_values[kind], 0, 1, &value_out->number);
            break;
        case TABLE_CELL_INT:
            value_out->integer = attr_int_get(cell, tables.cell_values[kind]);
            break;
        case TABLE_CELL_TEXT: {
            const char* text = attr_string_get(cell, tables.cell_values[kind]);
            value_out->text = text != nullptr ? text : "";
            break;
        }
        case TABLE_CELL_REF_F:
        case TABLE_CELL_REF_T:
            // The tag travels in the signed integer field, and the caller casts it back to
            // unsigned to use it.
            value_out->integer = static_cast<std::int32_t>(cell_reference(cell));
            break;
        default:
            report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE, "a cell of class %s",
                              class_name(cell->class_id));
    }
}

void table_row_remove(entity_tag table, persistent_object* row) {
    persistent_object* object = table_record(table);
    table_object_check(row, tables.row_class);
    // The search also proves that the row belongs to this table; a row of another table is
    // reported and left alone.
    const std::int32_t position = row_position_of(object, row);
    if (position < 0)
        report_error_code(__FILE__, __LINE__, TABLE_POSITION, "the row is not in table %s",
                          table_name_of(object).c_str());
    // The row is untied and struck from the selections while the table's owning list still holds
    // it, because both steps need the row and its cells intact.
    row_untie(object, row);
    table_selections_forget(object, row);
    attr_array_remove(object, tables.rows, position, 1);
    // The rows behind the gap have moved down by one. When the last row was removed, there is
    // nothing to renumber.
    rows_renumber(object, position);
    table_cursors_reset(object);
}

void table_row_remove_at(entity_tag table, std::int32_t position) {
    table_row_remove(table, table_row_at(table, position));
}

void table_rows_delete_all(entity_tag table) {
    // Keys go first, so that the removals below have no selections to search and no key cursors to
    // reset.
    table_keys_delete_all(table);
    persistent_object* object = table_record(table);
    // Taking the last row each time means that no remaining row moves and no renumbering is
    // needed.
    for (std::int32_t count = attr_array_count(object, tables.rows); count > 0; --count) {
        persistent_object* row = nullptr;
        attr_objects_get(object, tables.rows, count - 1, 1, &row);
        table_row_remove(table, row);
    }
}

void row_discard(persistent_object* row) {
    row_free_check(row);
    // row_free_check has established that no table holds the row, so only the ties to the entities
    // of its reference cells are left to undo before the delete.
    const std::uint32_t handle = object_handle_peek(row);
    if (handle != 0)
        for (const std::uint32_t entity : row_references(row))
            if (entity != 0 && attachment_has(handle, entity) != 0)
                attachment_remove(handle, entity);
    object_delete(row);
}

char* table_row_text(entity_tag table, persistent_object* row) {
    const persistent_object* object = table_record(table);
    // The caller frees the block. The row need not be in the table: it is printed with the table's
    // formats, and cells that do not fit them are left out.
    return buffer_text(row_text_of(object, table_object_check(row, tables.row_class)));
}

// ---- References and the store's callbacks -------------------------------------------------------

void table_attachments_rebuild(persistent_object* table_object) {
    // Bound to run after a table is read. It restores the ties that row_link and row_add_reference
    // make, working from the stored rows and cells.
    const entity_tag table = entity_record_tag(table_object);
    const bool references = attr_int_get(table_object, tables.refs) != 0;
    const std::vector<persistent_object*> rows = table_rows(table_object);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::uint32_t handle = row_handle(*it);
        // The flag saves a walk through the cells of tables without reference columns. Only
        // missing attachments are added, so a second run changes nothing.
        if (references)
            for (const std::uint32_t entity : row_references(*it))
                if (entity != 0 && attachment_has(handle, entity) == 0)
                    attachment_add(handle, entity);
        if (table != 0 && attachment_has(table, handle) == 0) attachment_add(table, handle);
    }
}

void table_on_delete(persistent_object* table_object) {
    const entity_tag table = entity_record_tag(table_object);
    // Removing rows looks the table up by its tag, so this hook needs a record that still
    // resolves. The rows go first, which unties them from the table and from the entities they
    // refer to.
    table_rows_delete_all(table);
    table_detach_from_parent(table);
    // A listed child may have been given another parent since, so only those that still point at
    // this table have the link cleared.
    for (persistent_object* child : table_children(table_object))
        if (is_table(child) && attr_object_get(child, tables.parent) == table_object)
            attr_object_set(child, tables.parent, nullptr);
    attr_handle_set(table_object, tables.owner, 0);
    attr_int_set(table_object, tables.cursor, 0);
}

void table_ref_remove(std::uint32_t attached, std::uint32_t holder) {
    init_module_1110000();
    persistent_object* object = store_handle_object(attached);
    if (is_row(object)) {
        // A row cannot keep a cell whose entity is going, so the whole row leaves its table.
        // table_row_remove also undoes the attachment to the holder, since the holder is among the
        // row's references.
        persistent_object* table = row_table(object);
        if (table == nullptr) return;  // a row of no table: nothing to leave
        table_row_remove(entity_record_tag(table), object);
        attr_int_set(table, tables.modified, 1);
        return;
    }
    if (is_table(object)) {
        // A table attached to the holder stays; only the tie is undone.
        if (attachment_has(attached, holder) != 0) attachment_remove(attached, holder);
        return;
    }
    report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS,
                      "object %u attached to %u is neither a table nor a row", attached, holder);
}

void table_refs_entity_removed(entity_tag entity) {
    init_module_1110000();
    // The tags are copied out before the loop because table_ref_remove changes the entity's
    // attachments as it goes.
    const std::int32_t count = attachment_count(entity);
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    if (count > 0)
        attachment_list(entity, count, 0, attachment_kind_1, tags.data(), nullptr, &total);
    for (const std::uint32_t tag : tags) table_ref_remove(tag, entity);
}

void table_mark_modified_linked(persistent_object* object) {
    init_module_1110000();
    const std::uint32_t handle = object_handle_peek(object);
    const std::int32_t count = handle != 0 ? attachment_count(handle) : 0;
    if (count == 0) {
        // Without attachments there is nobody to pass the mark to: a table marks itself, and a row
        // is left unmarked.
        if (is_table(object)) attr_int_set(object, tables.modified, 1);
        return;
    }
    std::vector<std::uint32_t> tags(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    attachment_list(handle, count, 0, attachment_kind_1, tags.data(), nullptr, &total);
    for (const std::uint32_t tag : tags) {
        persistent_object* linked = store_handle_object(tag);
        // Three pairs are accepted: row to table, table to row and table to table. Another kind of
        // link is reported, and links handled before it have already been marked.
        const bool row_to_table = is_row(object) && is_table(linked);
        const bool table_to_row = is_table(object) && is_row(linked);
        const bool table_to_table = is_table(object) && is_table(linked);
        if (!row_to_table && !table_to_row && !table_to_table)
            report_error_code(__FILE__, __LINE__, TABLE_WRONG_CLASS,
                              "object %u is linked to %u of class %s", handle, tag,
                              linked != nullptr ? class_name(linked->class_id) : "none");
        // Rows and tables keep the mark in different attributes, so the key is chosen separately
        // for each side.
        const attr_key object_flag = is_row(object) ? tables.row_flag : tables.modified;
        const attr_key linked_flag = is_row(linked) ? tables.row_flag : tables.modified;
        attr_int_set(object, object_flag, 1);
        attr_int_set(linked, linked_flag, 1);
        // The step down happens only from a table to its row. From the row, the link back to the
        // table is row_to_table and goes no further, so the recursion ends there.
        if (table_to_row) table_mark_modified_linked(linked);
    }
}

// ---- Printouts ----------------------------------------------------------------------------------

void table_print_stream_set(std::FILE* stream) {
    init_module_1110000();
    // Null turns the second output off, as table_print tests for it. The stream stays the
    // caller's; it is not closed here, so it must be changed before the caller closes it.
    tables.print_stream = stream;
}

void table_print(const char* format, ...) {
    char line[TABLE_PRINT_LINE];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts and closes the text, so at most 1023 characters of a line are printed.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line is passed as an argument and not as a format, because names and column
    // formats in it may contain percent signs.
    msg_printf("%s\n", line);
    if (tables.print_stream != nullptr) std::fprintf(tables.print_stream, "%s\n", line);
}

void table_dump(entity_tag table, std::int32_t details) {
    const persistent_object* object = table_record(table);
    table_print("table %u %s", table, table_name_of(object).c_str());
    if (details == 0) return;
    // The keys field shows 1 or 0 for whether the table has keys, not how many.
    table_print("  owner %u subtype %d number %d unique %d word %d keys %d modified %d byte %d",
                attr_handle_get(object, tables.owner), attr_int_get(object, tables.subtype),
                attr_int_get(object, tables.number), attr_int_get(object, tables.unique),
                attr_int_get(object, tables.word), attr_array_count(object, tables.keys) > 0,
                attr_int_get(object, tables.modified), attr_int_get(object, tables.byte));
    char* header = table_header_text(table);
    table_print("  %s", header);
    mem_free(header);
    // Walks a copy of the row list instead of using table_row_next, so a dump does not disturb an
    // iteration that is under way.
    for (persistent_object* row : table_rows(object))
        table_print("  %s (row %u, flag %d)", row_text_of(object, row).c_str(), object_id(row),
                    attr_int_get(row, tables.row_flag));
}

void table_dump_references(entity_tag table) {
    const persistent_object* object = table_record(table);
    if (attr_int_get(object, tables.refs) == 0) {
        table_print("table %s has no reference columns", table_name_of(object).c_str());
        return;
    }
    for (persistent_object* row : table_rows(object)) {
        const std::uint32_t handle = object_handle_peek(row);
        // Joining a table gives a row its handle through row_link, so a row without a live one
        // means that the attachments are out of step with the row list.
        if (handle == 0 || store_handle_is_live(handle) == 0)
            report_error(__FILE__, __LINE__, "row %u of table %s has no live tag", object_id(row),
                         table_name_of(object).c_str());
        table_print("  row %u: %d attachments", handle, attachment_count(handle));
        for (const std::uint32_t entity : row_references(row))
            table_print("    refers to %u (%d attachments)", entity, attachment_count(entity));
    }
}

void table_dump_objects(entity_tag table) {
    const persistent_object* object = table_record(table);
    table_print("table %s: record %u", table_name_of(object).c_str(), object_id(object));
    for (persistent_object* row : table_rows(object)) {
        // Prints the stored position and not the loop index, so a row whose number does not fit
        // its place in the list can be seen.
        table_print("  row %u at %d", object_id(row), attr_int_get(row, tables.row_position));
        for (const persistent_object* cell : row_cells(row))
            table_print("    cell %u of class %s", object_id(cell), class_name(cell->class_id));
    }
}

void row_list_dump(entity_tag table, std::int32_t key_id) {
    const persistent_object* object = table_record(table);
    persistent_object* row = nullptr;
    // This steps the table's or the key's own cursor, so an iteration under way on the same list
    // is lost, and the cursor stands at 0 when the loop ends. Key id 0 prints the rows of the
    // table, another id that key's selection.
    for (table_row_next(table, 0, key_id, &row); row != nullptr;
         table_row_next(table, 0, key_id, &row))
        table_print("  %d: %s", attr_int_get(row, tables.row_position),
                    row_text_of(object, row).c_str());
}
