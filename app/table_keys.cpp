// Table keys: conditions (column, value cell, operator) that select rows of a table, combined in
// order by intersection (&) or union (|) into a selection kept in table order, and iterated with
// the key's own cursor (table_row_next in tables.cpp). Keys are numbered by the module's counter.
#include <algorithm>

#include "app/tables.h"
#include "app/tables_inner.h"
#include "entitydb/attachments.h"

namespace {

// Copies the table's key pointers into a fresh vector, so changing the vector does not change the
// table, while the pointers still lead to the key objects themselves. A table without keys gives
// an empty vector and skips the fetch.
std::vector<persistent_object*> keys_of(const persistent_object* table) {
    const TableModule& s = tables_state();
    const std::int32_t count = attr_array_count(table, s.keys);
    std::vector<persistent_object*> keys(static_cast<std::size_t>(count));
    if (count > 0) attr_objects_get(table, s.keys, 0, count, keys.data());
    return keys;
}

// The position in the key list of the first key with the id; -1 for none.
std::int32_t key_index(const persistent_object* table, std::int32_t key_id) {
    // Ids are matched by a linear scan because a key's place in the list is not tied to its id.
    // The index returned is good only until the key list changes.
    const std::vector<persistent_object*> keys = keys_of(table);
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (attr_int_get(keys[k], tables_state().key_id) == key_id)
            return static_cast<std::int32_t>(k);
    return -1;
}

std::int32_t row_position(const persistent_object* row) {
    return attr_int_get(row, tables_state().row_position);
}

// The selection after combining the rows matching one condition with it, both in ascending row
// position: the rows in both for the ampersand, the rows in either for the vertical bar.
std::vector<persistent_object*> selection_combine(const std::vector<persistent_object*>& found,
                                                  const std::vector<persistent_object*>& selection,
                                                  char op) {
    // Both set algorithms need their inputs ascending under the same comparison, and treat two
    // rows as the same one when their positions are equal. With selection positions 1, 3, 5 and
    // found positions 3, 4, the ampersand gives 3 and the vertical bar gives 1, 3, 4, 5. The
    // result is ascending again, so it can be the input for the next condition.
    std::vector<persistent_object*> combined;
    const auto before = [](const persistent_object* a, const persistent_object* b) {
        return row_position(a) < row_position(b);
    };
    if (op == TABLE_KEY_AND)
        std::set_intersection(selection.begin(), selection.end(), found.begin(), found.end(),
                              std::back_inserter(combined), before);
    else
        std::set_union(selection.begin(), selection.end(), found.begin(), found.end(),
                       std::back_inserter(combined), before);
    return combined;
}

// Replaces the key's stored selection. The resize comes first so that a shorter result leaves no
// old rows behind: going from five rows to two drops the last three. An empty result ends at the
// resize.
void selection_store(persistent_object* key, const std::vector<persistent_object*>& rows) {
    const TableModule& s = tables_state();
    attr_array_resize(key, s.key_selection, static_cast<std::int32_t>(rows.size()));
    if (!rows.empty())
        attr_objects_set(key, s.key_selection, 0, static_cast<std::int32_t>(rows.size()),
                         rows.data());
}

}  // namespace

// Appends one condition to the key *key_id, or to a new key when *key_id is 0, in which case the
// new id is written back. On success the value row is used up: its single cell passes to the key
// and the row is discarded, so the caller must not use it afterwards.
void table_key_add_condition(entity_tag table, std::int32_t column, persistent_object* value_row,
                             char op, std::int32_t* key_id) {
    TableModule& s = tables_state();
    persistent_object* object = table_record(table);
    row_free_check(value_row);
    const std::string name = table_name_of(object);
    const std::vector<persistent_object*> cells = row_cells(value_row);
    if (cells.size() != 1)
        report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                          "a key value of %zu cells for table %s", cells.size(), name.c_str());
    const std::int32_t columns = attr_array_count(object, s.types);
    if (column < 0 || column >= columns)
        report_error_code(__FILE__, __LINE__, TABLE_POSITION, "column %d of table %s", column,
                          name.c_str());
    if (op != TABLE_KEY_AND && op != TABLE_KEY_OR)
        report_error_code(__FILE__, __LINE__, TABLE_BAD_OPERATOR,
                          "the operator %c in a key of table %s", op, name.c_str());
    persistent_object* cell = cells[0];
    const std::int32_t kind = cell_kind(cell);
    if (kind == 0)
        report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE, "a key value of class %s",
                          class_name(cell->class_id));
    // The cell's kind must equal the type recorded for the column.
    std::int32_t type = 0;
    attr_array_get(object, s.types, column, 1, &type);
    if (kind != type)
        report_error_code(__FILE__, __LINE__, TABLE_NOT_LIVE,
                          "a key value of class %s for column %d of table %s",
                          class_name(cell->class_id), column, name.c_str());
    // The key is looked up before anything changes: a refused condition leaves the value row and
    // its attachments as they were.
    const std::int32_t at = *key_id != 0 ? key_index(object, *key_id) : -1;
    if (*key_id != 0 && at < 0)
        report_error_code(__FILE__, __LINE__, TABLE_UNKNOWN_KEY, "no key %d of table %s", *key_id,
                          name.c_str());
    // A reference cell may have an attachment between the value row's handle and the entity it
    // refers to. It is removed here, while the row still exists, because the cell is about to
    // leave that row. A handle of 0 means there is nothing to detach.
    if (kind == TABLE_CELL_REF_F || kind == TABLE_CELL_REF_T) {
        const std::uint32_t handle = object_handle_peek(value_row);
        const std::uint32_t entity = cell_reference(cell);
        if (handle != 0 && attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
    }
    persistent_object* key =
        at >= 0 ? keys_of(object)[static_cast<std::size_t>(at)] : object_create(s.key_class);
    // Adding a condition rewinds the key's cursor but does not recompute the selection; that takes
    // a call to table_key_evaluate.
    attr_int_set(key, s.key_cursor, 0);
    persistent_object* none = nullptr;
    attr_objects_set(value_row, s.row_cells, 0, 1, &none);  // the cell moves to the key
    // Columns, operators and values are parallel arrays: entry k of each belongs to condition k.
    // The old count is the index of the new entry in all three, so they must grow together. The
    // operator is widened because it is stored as a 32-bit integer.
    const std::int32_t conditions = attr_array_count(key, s.key_columns);
    const std::int32_t op_word = op;
    attr_array_set(key, s.key_columns, conditions, 1, &column);
    attr_array_set(key, s.key_operators, conditions, 1, &op_word);
    attr_objects_set(key, s.key_values, conditions, 1, &cell);
    row_discard(value_row);
    // An existing key is already in the table's list and keeps its id.
    if (at >= 0) return;
    const std::int32_t count = attr_array_count(object, s.keys);
    attr_objects_set(object, s.keys, count, 1, &key);
    // The counter is shared by the whole module, so keys of different tables draw from one
    // sequence. With the counter at 4, the new key and *key_id both become 5.
    attr_int_set(key, s.key_id, ++s.key_counter);
    *key_id = s.key_counter;
}

// Recomputes the key's selection from its conditions and marks it evaluated. For key 0 or a table
// without rows it returns before the lookup, leaving the key's cursor, selection and flag as they
// were.
void table_key_evaluate(entity_tag table, std::int32_t key_id) {
    const TableModule& s = tables_state();
    persistent_object* object = table_record(table);
    if (attr_array_count(object, s.rows) == 0 || key_id == 0) return;
    const std::int32_t at = key_index(object, key_id);
    if (at < 0)
        report_error_code(__FILE__, __LINE__, TABLE_UNKNOWN_KEY, "no key %d of table %s", key_id,
                          table_name_of(object).c_str());
    persistent_object* key = keys_of(object)[static_cast<std::size_t>(at)];
    attr_int_set(key, s.key_cursor, 0);
    std::vector<persistent_object*> selection;
    const std::int32_t conditions = attr_array_count(key, s.key_columns);
    // Conditions are applied strictly in the order they were added, with no precedence between
    // operators. For | {1, 3}, then | {2}, then & {2, 3}, the selection goes from {1, 3} to {1, 2,
    // 3} to {2, 3}.
    for (std::int32_t k = 0; k < conditions; ++k) {
        std::int32_t column = 0, op = 0;
        persistent_object* value = nullptr;
        attr_array_get(key, s.key_columns, k, 1, &column);
        attr_array_get(key, s.key_operators, k, 1, &op);
        attr_objects_get(key, s.key_values, k, 1, &value);
        selection = selection_combine(rows_matching_cell(object, column, value), selection,
                                      static_cast<char>(op));
    }
    selection_store(key, selection);
    attr_int_set(key, s.key_evaluated, 1);
}

std::int32_t table_selection_count(entity_tag table, std::int32_t key_id) {
    const TableModule& s = tables_state();
    const persistent_object* object = table_record(table);
    // Key 0 stands for the whole table, so the count is that of all rows.
    if (key_id == 0) return attr_array_count(object, s.rows);
    const std::int32_t at = key_index(object, key_id);
    if (at < 0)
        report_error_code(__FILE__, __LINE__, TABLE_UNKNOWN_KEY, "no key %d of table %s", key_id,
                          table_name_of(object).c_str());
    const persistent_object* key = keys_of(object)[static_cast<std::size_t>(at)];
    // A key not yet evaluated counts 0, the same answer as an evaluated key that matched no row.
    return attr_int_get(key, s.key_evaluated) != 0 ? attr_array_count(key, s.key_selection) : 0;
}

std::int32_t table_has_keys(entity_tag table) {
    return attr_array_count(table_record(table), tables_state().keys) > 0 ? 1 : 0;
}

// Removes one key by id. Later keys move down one place in the list but keep their ids, which is
// why callers hold ids and not positions. Key 0 gets no special treatment here, unlike in the
// count and evaluate calls.
void table_key_delete(entity_tag table, std::int32_t key_id) {
    persistent_object* object = table_record(table);
    const std::int32_t at = key_index(object, key_id);
    if (at < 0)
        report_error_code(__FILE__, __LINE__, TABLE_DOES_NOT_FIT, "no key %d of table %s to delete",
                          key_id, table_name_of(object).c_str());
    // The key owns its value cells: they go with it.
    attr_array_remove(object, tables_state().keys, at, 1);
}

// Empties the key list in one removal. The module's counter is not reset, so keys added later
// continue the numbering.
void table_keys_delete_all(entity_tag table) {
    persistent_object* object = table_record(table);
    const std::int32_t count = attr_array_count(object, tables_state().keys);
    if (count > 0) attr_array_remove(object, tables_state().keys, 0, count);
}
