// Tables of typed rows and their keys, on the real entity database and store: tables by owner,
// name and number, column definitions and the formats they accept, rows appended, inserted and
// removed, row texts, references that leave with their entities, and key selections.
#include "app/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "entitydb/attachments.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::Model;

class Tables : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_1110000();
        table_print_stream_set(nullptr);
        model = entitydb_test::model(dir.file("tables.mdl").c_str());
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    entity_tag table(const char* name, const char* columns, std::int32_t unique = 0) {
        entity_tag made = 0;
        table_create(model.id, 0, name, 0, 1, &made);
        table_columns_define(made, columns, unique);
        return made;
    }
    persistent_object* int_row(std::int32_t value) {
        persistent_object* row = nullptr;
        row_create(&row);
        row_add_int(row, value);
        return row;
    }
    // The first cells of the table's rows, in order.
    std::vector<std::int32_t> firsts(entity_tag of, std::int32_t key_id = 0) {
        std::vector<std::int32_t> values;
        persistent_object* row = nullptr;
        for (table_row_next(of, 0, key_id, &row); row != nullptr;
             table_row_next(of, 0, key_id, &row)) {
            std::int32_t cursor = 0;
            table_cell_value value;
            row_cell_next(row, 0, &cursor, &value);
            values.push_back(value.kind == TABLE_CELL_DOUBLE
                                 ? static_cast<std::int32_t>(value.number)
                                 : value.integer);
        }
        return values;
    }
    std::string text_of(char* text) {
        std::string kept = text;
        mem_free(text);
        return kept;
    }

    testsupport::TempDir dir{"tables."};
    Model model{};
};

using testsupport::raised;

TEST_F(Tables, ATableIsFoundByOwnerNameAndNumberAndATwinIsRefused) {
    const entity_tag first = table("parts", "Length %8.3eD Name %12sS");
    EXPECT_EQ(table_find(model.id, 0, "parts", 0, 1), first);
    EXPECT_EQ(table_find(model.id, 0, "parts", 0, 2), 0u);
    EXPECT_EQ(table_column_count_get(first), 2);
    EXPECT_EQ(text_of(table_name_get(first)), "parts");
    entity_tag twin = 0;
    EXPECT_EQ(raised([&] { table_create(model.id, 0, "parts", 0, 1, &twin); }), TABLE_NOT_LIVE);
    EXPECT_EQ(raised([&] { table_create(model.id, 0, "other", 3, 1, &twin); }), TABLE_WRONG_CLASS);
    EXPECT_EQ(raised([&] { table_columns_define(first, "Count %dI", 0); }), TABLE_DOES_NOT_FIT)
        << "defined twice";
    entity_tag cursor = 0;
    EXPECT_EQ(table_next_in_container(model.id, &cursor), first);
    EXPECT_EQ(table_next_in_container(model.id, &cursor), 0u);
}

// Column formats are model data printed through: a definition is taken only when each format
// is one conversion of its type's letters; anything else defines nothing.
TEST_F(Tables, AColumnFormatIsOneConversionOfItsTypeOrItIsRefused) {
    struct Case {
        const char* definition;
        std::int32_t columns;  // 0: refused with TABLE_DOES_NOT_FIT
        const char* header;
    };
    const Case cases[] = {
        {"Length %8.3eD Name %12sS", 2, "Length:%8.3e double Name:%12s text "},
        {"Id %-5dI Part %xF Ref %pT", 3, "Id:%-5d integer Part:%x entity F Ref:%p entity T "},
        {"Big %+010.4GD", 1, "Big:%+010.4G double "},
        {"Name %sD", 0, ""},
        {"Name %s%n%8.3eD", 0, ""},
        {"Count %*dI", 0, ""},
        {"Count %ldI", 0, ""},
        {"Count %dX", 0, ""},
        {"Count %9999dI", 0, ""},
        {"%dI", 0, ""},
        {"Alone", 0, ""},
        {"Text %%sS", 0, ""},
    };
    std::int32_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        entity_tag made = 0;
        table_create(model.id, 0, "formats", 0, ++number, &made);
        const message_code code = raised([&] { table_columns_define(made, c.definition, 0); });
        EXPECT_EQ(code, c.columns == 0 ? TABLE_DOES_NOT_FIT : 0);
        EXPECT_EQ(table_column_count_get(made), c.columns);
        EXPECT_EQ(text_of(table_header_text(made)), c.header);
    }
}

TEST_F(Tables, RowsAreAppendedInsertedAndRemovedWithTheirPositions) {
    const entity_tag made = table("rows", "N %dI");
    for (std::int32_t value : {10, 20, 30}) table_row_append(made, int_row(value));
    persistent_object* two_cells = int_row(1);
    row_add_int(two_cells, 2);
    EXPECT_EQ(raised([&] { table_row_append(made, two_cells); }), TABLE_DOES_NOT_FIT);
    table_row_insert(made, 3, int_row(40));  // at the count: appended
    EXPECT_EQ(raised([&] { table_row_insert(made, 5, int_row(50)); }), TABLE_POSITION);
    table_row_insert(made, 0, int_row(5));
    EXPECT_EQ(firsts(made), (std::vector<std::int32_t>{5, 10, 20, 30, 40}));
    table_row_remove_at(made, 0);
    table_row_remove_at(made, 0);
    EXPECT_EQ(firsts(made), (std::vector<std::int32_t>{20, 30, 40}));
    EXPECT_EQ(row_index_get(table_row_at(made, 0)), 0);
    EXPECT_EQ(row_index_get(table_row_at(made, 1)), 1);
    EXPECT_EQ(row_index_get(table_row_at(made, 2)), 2);
    EXPECT_EQ(raised([&] { (void)table_row_at(made, 3); }), TABLE_POSITION);
    // Every change resets the cursor: stepping on after one raises.
    persistent_object* row = nullptr;
    table_row_next(made, 0, 0, &row);
    table_row_append(made, int_row(50));
    EXPECT_EQ(raised([&] { table_row_next(made, 0, 0, &row); }), TABLE_NO_CURSOR);
    // A cell of another kind than its column is refused.
    persistent_object* text_row = nullptr;
    row_create(&text_row);
    row_add_text(text_row, "ten");
    EXPECT_EQ(raised([&] { table_row_append(made, text_row); }), TABLE_DOES_NOT_FIT);
    EXPECT_EQ(table_row_count_get(made), 4);
}

// A row held by a table is deleted only with it: joining a second table, appending it twice,
// discarding it or giving it as a key value is refused and the table keeps it.
TEST_F(Tables, ARowThatATableHoldsCannotBeGivenAwayAgain) {
    const entity_tag made = table("held", "N %dI");
    const entity_tag other = table("other", "N %dI");
    persistent_object* row = int_row(3);
    table_row_append(made, row);
    EXPECT_EQ(raised([&] { table_row_append(made, row); }), TABLE_DOES_NOT_FIT);
    EXPECT_EQ(raised([&] { table_row_insert(other, 0, row); }), TABLE_DOES_NOT_FIT);
    EXPECT_EQ(raised([&] { row_discard(row); }), TABLE_DOES_NOT_FIT);
    std::int32_t key = 0;
    EXPECT_EQ(raised([&] { table_key_add_condition(made, 0, row, TABLE_KEY_OR, &key); }),
              TABLE_DOES_NOT_FIT);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(firsts(made), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(table_row_count_get(other), 0);
}

TEST_F(Tables, AUniqueTableRefusesASecondRowWithTheSameFirstCell) {
    const entity_tag made = table("unique", "N %dI", /*unique=*/1);
    table_row_append(made, int_row(7));
    EXPECT_EQ(raised([&] { table_row_append(made, int_row(7)); }), TABLE_DOES_NOT_FIT);
    table_row_append(made, int_row(8));
    EXPECT_EQ(firsts(made), (std::vector<std::int32_t>{7, 8}));
}

// A row's text prints each cell through its column's format; a text longer than the buffer is
// cut to it.
TEST_F(Tables, ARowTextPrintsEachCellThroughItsColumnsFormatWithinTheBuffer) {
    const entity_tag made = table("texts", "Length %8.3eD Name %12sS Count %04dI");
    persistent_object* row = nullptr;
    row_create(&row);
    row_add_double(row, 2.5);
    row_add_text(row, "bolt");
    row_add_int(row, 42);
    table_row_append(made, row);
    EXPECT_EQ(text_of(table_row_text(made, row)), "2.500e+00         bolt 0042 ");
    persistent_object* long_row = nullptr;
    row_create(&long_row);
    row_add_double(long_row, 1.0);
    row_add_text(long_row, std::string(600, 'x').c_str());
    row_add_int(long_row, 1);
    table_row_append(made, long_row);
    const std::string text = text_of(table_row_text(made, long_row));
    EXPECT_EQ(text.size(), static_cast<std::size_t>(TABLE_TEXT_BUFFER - 1));
}

// An entity that a reference cell names takes the row with it when it is removed; the table is
// marked modified, and the row's attachments are gone.
TEST_F(Tables, ARowLeavesItsTableWhenTheEntityItRefersToIsRemoved) {
    const entity_tag made = table("refs", "Part %dF Count %dI");
    const entity_tag kept = entitydb_test::make(model, CLASS_NAMED_GROUP.value);
    const entity_tag removed = entitydb_test::make(model, CLASS_NAMED_GROUP.value);
    for (entity_tag entity : {kept, removed, kept}) {
        persistent_object* row = nullptr;
        row_create(&row);
        row_add_ref_f(row, entity);
        row_add_int(row, static_cast<std::int32_t>(entity == kept ? 1 : 2));
        table_row_append(made, row);
    }
    persistent_object* gone = table_row_at(made, 1);
    const std::uint32_t gone_handle = object_handle_peek(gone);
    EXPECT_EQ(attachment_has(gone_handle, removed), 1);
    EXPECT_EQ(attachment_has(made, gone_handle), 1);
    EXPECT_EQ(table_modified_get(made), 0);
    table_refs_entity_removed(removed);
    EXPECT_EQ(table_row_count_get(made), 2);
    EXPECT_EQ(table_modified_get(made), 1);
    EXPECT_EQ(attachment_count(removed), 0);
    EXPECT_EQ(attachment_count(kept), 2);
    EXPECT_EQ(row_index_get(table_row_at(made, 1)), 1);
    // A reference that does not resolve is refused and the row stays as it was.
    persistent_object* row = nullptr;
    row_create(&row);
    EXPECT_EQ(raised([&] { row_add_ref_t(row, 0xFFFF0u); }), TABLE_WRONG_CLASS);
    EXPECT_EQ(row_cell_count(row), 0);
    row_discard(row);
}

// The attachments of reference cells are the session's: a restored table builds them again, so
// that an entity removed after the restore still takes its row along.
TEST_F(Tables, ARestoredTableStillLosesTheRowOfAnEntityRemovedAfterTheRestore) {
    const entity_tag made = table("saved", "Part %dF Count %dI");
    for (std::int32_t count : {3, 4}) {
        persistent_object* row = nullptr;
        row_create(&row);
        row_add_ref_f(row, entitydb_test::make(model, CLASS_NAMED_GROUP.value));
        row_add_int(row, count);
        table_row_append(made, row);
    }
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, dir.file("saved.mdl").c_str(), &status), 0);
    archive_testing::session_models_unload();
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_run_guarded(dir.file("saved.mdl").c_str(), RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u);
    EXPECT_EQ(list.failed, 0);
    archive_result_clear(&list);

    entity_tag cursor = 0;
    const entity_tag copy = table_next_in_container(restored, &cursor);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(text_of(table_name_get(copy)), "saved");
    ASSERT_EQ(table_row_count_get(copy), 2);
    std::int32_t cell = 0;
    table_cell_value part;
    row_cell_next(table_row_at(copy, 0), 0, &cell, &part);
    ASSERT_EQ(part.kind, TABLE_CELL_REF_F);
    const auto entity = static_cast<entity_tag>(part.integer);
    EXPECT_EQ(store_handle_is_live(entity), 1);
    table_refs_entity_removed(entity);
    ASSERT_EQ(table_row_count_get(copy), 1);
    EXPECT_EQ(table_modified_get(copy), 1);
    std::int32_t count_cell = 0;
    table_cell_value count;
    row_cell_next(table_row_at(copy, 0), 1, &count_cell, &count);
    EXPECT_EQ(count.integer, 4);
}

TEST_F(Tables, DeletingATableDeletesItsRowsAndLeavesNoAttachments) {
    const entity_tag made = table("deleted", "Part %dT");
    const entity_tag target = entitydb_test::make(model, CLASS_NAMED_GROUP.value);
    persistent_object* row = nullptr;
    row_create(&row);
    row_add_ref_t(row, target);
    table_row_append(made, row);
    const std::uint32_t row_tag = object_handle_peek(row);
    entity_delete(made);
    EXPECT_EQ(attachment_count(target), 0);
    EXPECT_EQ(attachment_count(row_tag), 0);
    EXPECT_EQ(table_find(model.id, 0, "deleted", 0, 1), 0u);
}

// A deleted parent leaves its children without a parent; a deleted child leaves its parent's
// list of children.
TEST_F(Tables, DeletingATableUnlinksItFromItsParentAndItsChildren) {
    const entity_tag parent = table("parent", "N %dI");
    entity_tag first = 0, second = 0;
    table_create(model.id, 0, "child", 0, 1, &first);
    table_create(model.id, 0, "child", 0, 2, &second);
    for (entity_tag child : {first, second}) {
        table_parent_set(child, parent);
        table_child_add(parent, handle_to_object(child));
    }
    persistent_object* child = nullptr;
    EXPECT_TRUE(table_child_next(parent, /*backwards=*/1, &child));
    EXPECT_EQ(child, handle_to_object(second));
    entity_delete(first);
    child = nullptr;
    ASSERT_TRUE(table_child_next(parent, 0, &child));
    EXPECT_EQ(child, handle_to_object(second));
    EXPECT_FALSE(table_child_next(parent, 0, &child));
    entity_delete(parent);
    EXPECT_EQ(table_parent_get(second), nullptr);
}

// A dump goes to the print stream line by line: the table, its settings, its header and a line
// per row with the row's text.
TEST_F(Tables, ADumpPrintsTheHeaderAndEveryRowText) {
    const entity_tag made = table("dumped", "N %3dI Name %sS");
    persistent_object* row = int_row(7);
    row_add_text(row, "seven");
    table_row_append(made, row);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    table_print_stream_set(stream);
    table_dump(made, /*details=*/1);
    row_list_dump(made, 0);
    table_print_stream_set(nullptr);
    std::rewind(stream);
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, stream) != nullptr) lines.push_back(line);
    std::fclose(stream);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "table " + std::to_string(made) + " dumped\n");
    EXPECT_EQ(lines[2], "  N:%3d integer Name:%s text \n");
    EXPECT_EQ(lines[3].substr(0, 14), "    7 seven  (");
    EXPECT_EQ(lines[4], "  0:   7 seven \n");
}

// ---- Keys
// -----------------------------------------------------------------------------------------

TEST_F(Tables, KeyConditionsCombineByUnionAndIntersectionInTableOrder) {
    const entity_tag made = table("keys", "N %dI");
    for (std::int32_t value : {7, 5, 9, 5, 7}) table_row_append(made, int_row(value));
    std::int32_t key = 0;
    table_key_add_condition(made, 0, int_row(5), TABLE_KEY_OR, &key);
    EXPECT_NE(key, 0);
    EXPECT_EQ(table_selection_count(made, key), 0) << "never evaluated";
    table_key_evaluate(made, key);
    EXPECT_EQ(firsts(made, key), (std::vector<std::int32_t>{5, 5}));
    const std::int32_t first_key = key;
    table_key_add_condition(made, 0, int_row(7), TABLE_KEY_OR, &key);
    table_key_add_condition(made, 0, int_row(5), TABLE_KEY_OR, &key);  // matches rows held
    EXPECT_EQ(key, first_key);
    table_key_evaluate(made, key);
    EXPECT_EQ(firsts(made, key), (std::vector<std::int32_t>{7, 5, 5, 7}));
    EXPECT_EQ(table_selection_count(made, key), 4);
    // A condition of intersection keeps the rows of the selection that also match it.
    table_key_add_condition(made, 0, int_row(7), TABLE_KEY_AND, &key);
    table_key_evaluate(made, key);
    EXPECT_EQ(firsts(made, key), (std::vector<std::int32_t>{7, 7}));
    // A key whose first condition is an intersection selects nothing.
    std::int32_t empty = 0;
    table_key_add_condition(made, 0, int_row(9), TABLE_KEY_AND, &empty);
    table_key_evaluate(made, empty);
    EXPECT_EQ(table_selection_count(made, empty), 0);
    EXPECT_TRUE(firsts(made, empty).empty());
    EXPECT_EQ(table_has_keys(made), 1);
    table_key_delete(made, empty);
    EXPECT_EQ(raised([&] { table_key_delete(made, empty); }), TABLE_DOES_NOT_FIT);
    EXPECT_EQ(raised([&] { (void)table_selection_count(made, empty); }), TABLE_UNKNOWN_KEY);
}

TEST_F(Tables, ARefusedConditionLeavesTheKeyAndItsValueRowAsTheyWere) {
    const entity_tag made = table("refused", "N %dI Length %fD");
    persistent_object* row = int_row(5);
    row_add_double(row, 1.5);
    table_row_append(made, row);
    std::int32_t key = 0;
    table_key_add_condition(made, 0, int_row(5), TABLE_KEY_OR, &key);
    table_key_evaluate(made, key);
    persistent_object* value = int_row(5);
    struct Case {
        std::int32_t column;
        char op;
        std::int32_t key;
        message_code code;
    };
    const Case cases[] = {{0, '^', key, TABLE_BAD_OPERATOR},
                          {2, '|', key, TABLE_POSITION},
                          {1, '|', key, TABLE_NOT_LIVE},  // an integer for a double column
                          {0, '|', key + 100, TABLE_UNKNOWN_KEY}};
    for (const Case& c : cases) {
        std::int32_t id = c.key;
        EXPECT_EQ(raised([&] { table_key_add_condition(made, c.column, value, c.op, &id); }),
                  c.code);
        EXPECT_EQ(row_cell_count(value), 1);
        EXPECT_EQ(table_selection_count(made, key), 1);
    }
    // Conditions on a double column match the same double.
    persistent_object* length = nullptr;
    row_create(&length);
    row_add_double(length, 1.5);
    table_key_add_condition(made, 1, length, TABLE_KEY_AND, &key);
    table_key_evaluate(made, key);
    EXPECT_EQ(table_selection_count(made, key), 1);
    row_discard(value);
}

// A row removed from the table leaves the selections that held it.
TEST_F(Tables, ARemovedRowLeavesTheSelectionsThatHeldIt) {
    const entity_tag made = table("forget", "N %dI");
    for (std::int32_t value : {5, 6, 5}) table_row_append(made, int_row(value));
    std::int32_t key = 0;
    table_key_add_condition(made, 0, int_row(5), TABLE_KEY_OR, &key);
    table_key_evaluate(made, key);
    table_row_remove_at(made, 0);
    EXPECT_EQ(table_selection_count(made, key), 1);
    EXPECT_EQ(firsts(made, key), (std::vector<std::int32_t>{5}));
    table_rows_delete_all(made);
    EXPECT_EQ(table_row_count_get(made), 0);
    EXPECT_EQ(table_has_keys(made), 0);
}

}  // namespace
