// Listing entities over the real entity database: member numbers shared by equal table rows, the
// sequential and free numbers, the settings record's accessors, the table in each row order (as
// text), the column checks, the conversion of older member rows, and a listing that goes through
// a save and a restore.
#include "archive/listings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/objstore/objstore_service.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;

std::string stop_text;
void stop_heard(counted_string* message) {
    stop_text = std::string(counted_view(*message));
}

class Listings : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        paged_files_init();
        listing_attributes_define();
        model = entitydb_test::model(dir.file("listed.mdl").c_str());
        set_current_container_raw(model.id);
        stop_text.clear();
        stop_hook_set(stop_heard);
    }
    void TearDown() override {
        stop_hook_set(nullptr);
        archive_testing::session_models_unload();
    }

    // A listing whose table shows the columns, ordered by the two rules, offering free numbers
    // up to highest, of table kind 1 unless given.
    entity_tag listing(const char* columns, std::int32_t primary = 0, std::int32_t secondary = 0,
                       std::int32_t highest = 0, std::int32_t kind = 1) {
        listing_table_record table = {};
        counted_set(table.text, columns);
        table.scale = 1.0;
        table.words[listing_table_word(5)] = primary;
        table.words[listing_table_word(7)] = kind;
        listing_settings_record settings = {};
        settings.words[7 - 2] = secondary;
        settings.words[8 - 2] = highest;
        return listing_entity_create(table, 0, "parts", 5, settings);
    }
    // A new entity of the model listed with the text and integer.
    entity_tag member(entity_tag in, const char* text, std::int32_t word6 = 0) {
        const entity_tag tag = make(model, 5);
        (void)listing_member_add(in, tag, 0.5, word6, text,
                                 static_cast<std::int32_t>(std::strlen(text)), 0);
        return tag;
    }
    static std::vector<std::int32_t> numbers(const std::vector<entity_tag>& members) {
        std::vector<std::int32_t> found;
        for (entity_tag tag : members) {
            std::int32_t number = -1;
            (void)listing_number_get(tag, &number);
            found.push_back(number);
        }
        return found;
    }
    // The current model's table as text: a line per row with its member (by the order of
    // `members`, "free N" for a free number's row) and its key columns without trailing blanks.
    std::string table_text(const std::vector<entity_tag>& members) {
        std::vector<entity_tag> tags(64);
        std::vector<char> records(64 * LISTING_ROW_RECORD_BYTES);
        std::int32_t count = -1, key_columns = -1, width = -1, status = -1;
        listing_table_rows_get(&count, tags.data(), records.data(), &key_columns, &width, &status);
        std::string text = "status " + std::to_string(status) + "\n";
        for (std::int32_t row = 0; row < count; ++row) {
            const auto tag = static_cast<std::int32_t>(tags[static_cast<std::size_t>(row)]);
            std::string line = tag < 0 ? "free " + std::to_string(-tag) : "?";
            for (std::size_t at = 0; at < members.size(); ++at)
                if (members[at] == tags[static_cast<std::size_t>(row)])
                    line = "m" + std::to_string(at + 1);
            for (std::int32_t column = 0; column < key_columns; ++column) {
                std::string cell(records.data() + (row * key_columns + column) * width,
                                 static_cast<std::size_t>(width));
                cell.erase(cell.find_last_not_of(' ') + 1);
                line += " |" + cell;
            }
            text += line + "\n";
        }
        return text;
    }

    testsupport::TempDir dir{"listing."};
    Model model;
};

// Rows with equal key parts share a number; numbering up to a member stops there and leaves every
// later row without one, a row sharing an earlier number included.
TEST_F(Listings, EqualRowsShareANumber) {
    const entity_tag parts = listing("PART=text/1;QTY=int/2");
    const std::vector<entity_tag> members = {member(parts, "A"), member(parts, "B"),
                                             member(parts, "A")};
    std::int32_t count = 0;
    listing_numbers_assign(parts, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(numbers(members), (std::vector<std::int32_t>{1, 2, 1}));

    const std::vector<entity_tag> more = {members[0], members[1], members[2], member(parts, "C")};
    std::int32_t number = 0;
    listing_number_up_to(parts, more[1], &number);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(numbers(more), (std::vector<std::int32_t>{1, 2, 0, 0}));

    listing_numbers_clear(parts);
    EXPECT_EQ(numbers(more), (std::vector<std::int32_t>{0, 0, 0, 0}));
}

TEST_F(Listings, SequentialNumbersStopAtThePosition) {
    const entity_tag parts = listing("PART=text/1;QTY=int/2");
    const std::vector<entity_tag> members = {member(parts, "A"), member(parts, "A"),
                                             member(parts, "B"), member(parts, "C")};
    struct Case {
        std::int32_t stop, out;
        std::vector<std::int32_t> numbers;
    };
    for (const Case& c : {Case{2, 2, {1, 2, 0, 0}}, Case{LISTING_NUMBER_ALL, 4, {1, 2, 3, 4}},
                          Case{0, 0, {0, 0, 0, 0}}}) {
        std::int32_t out = -1;
        listing_numbers_sequential(parts, c.stop, &out);
        EXPECT_EQ(out, c.out) << c.stop;
        EXPECT_EQ(numbers(members), c.numbers) << c.stop;
    }
}

TEST_F(Listings, FreeNumbersAndNumbersInUse) {
    const entity_tag parts = listing("PART=text/1;QTY=int/2");
    const entity_tag a = member(parts, "A"), b = member(parts, "B"), c = member(parts, "C");
    listing_number_set(a, 1);
    listing_number_set(b, 3);
    listing_number_set(c, 3);
    std::int32_t free[4] = {}, count = 0;
    listing_free_numbers(parts, 4, &count, free);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(free[0], 2);
    EXPECT_EQ(free[1], 4);
    const std::int32_t highest = 4;
    listing_free_number_count_ref(&parts, &highest, &count);
    EXPECT_EQ(count, 2);
    listing_numbers_in_use(parts, &count);
    EXPECT_EQ(count, 2);
    // A listing without members offers none.
    listing_free_numbers(listing("PART=text/1;QTY=int/2"), 4, &count, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(Listings, MemberNumbersWithoutAListing) {
    std::int32_t number = 0;
    EXPECT_TRUE(listing_number_get(static_cast<entity_tag>(-7), &number));
    EXPECT_EQ(number, 7);
    const entity_tag alone = make(model, 5);
    EXPECT_FALSE(listing_number_get(alone, &number));
    EXPECT_EQ(number, 0);
    listing_number_set(alone, 4);  // dropped
    EXPECT_FALSE(listing_number_get_ref(&alone, &number));
}

TEST_F(Listings, SettingsRecordAccessors) {
    const entity_tag parts = listing("PART=text/1;QTY=int/2");
    struct Case {
        std::int32_t stored, read;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{-1, 0}}) {
        set_attr877574_word5(parts, c.stored);
        std::int32_t read = -9;
        get_attr877574_word5(parts, &read);
        EXPECT_EQ(read, c.read) << c.stored;
    }
    const std::int32_t value = -12;
    set_attr877574_word2_ref(&parts, &value);
    std::int32_t word = 0;
    get_attr877574_word2_ref(&parts, &word);
    EXPECT_EQ(word, -12);  // kept as given

    attr877574_put(parts, 3, 4, "ABCDEFG", 7, 9, 11);
    std::int32_t word7 = 0, length = 0, word5 = 0, word6 = 0, word8 = 0;
    char text[LISTING_TEXT_MAX] = {};
    attr877574_get(parts, &word7, &length, text, &word5, &word6, &word8);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "ABCD");
    EXPECT_EQ((std::vector<std::int32_t>{word7, word5, word6, word8}),
              (std::vector<std::int32_t>{3, 0, 9, 11}));

    // An entity without the record reads zeros and takes no write.
    const entity_tag plain = make(model, 5);
    set_attr877574_word3(plain, 5);
    word = -1;
    get_attr877574_word3(plain, &word);
    EXPECT_EQ(word, 0);
    length = -1;
    attr877574_get(plain, &word7, &length, text, &word5, &word6, &word8);
    EXPECT_EQ(length, 0);
}

// The table of the current model's listing in each row order; free numbers follow the members.
TEST_F(Listings, TableRowsInEachOrder) {
    struct Case {
        std::int32_t primary, secondary;
        const char* table;
    };
    const Case cases[] = {
        {0, 2, "status 0\nm1 |B |2\nm2 |A |7\nm3 |C |2\nfree 3 |3 |\n"},
        {1, 0, "status 0\nm2 |A |7\nm1 |B |2\nm3 |C |2\nfree 3 |3 |\n"},
        {2, 0, "status 0\nm3 |C |2\nm1 |B |2\nm2 |A |7\nfree 3 |3 |\n"},
        {3, 1, "status 0\nm2 |A |7\nm3 |C |2\nm1 |B |2\nfree 3 |3 |\n"},
        {5, 0, "status 0\n"},  // no such rule: nothing written
    };
    for (const Case& c : cases) {
        const std::string name = "order" + std::to_string(c.primary) + ".mdl";
        const Model in = entitydb_test::model(dir.file(name).c_str());
        set_current_container_raw(in.id);
        model = in;
        const entity_tag parts =
            listing("PART=text/1;TOTAL=value/2;QTY=int/1", c.primary, c.secondary, 3);
        const std::vector<entity_tag> members = {member(parts, "B", 2), member(parts, "A", 7),
                                                 member(parts, "C", 2)};
        listing_number_set(members[0], 4);
        listing_number_set(members[1], 1);
        listing_number_set(members[2], 2);
        EXPECT_EQ(table_text(members), c.table) << c.primary << " " << c.secondary;
    }
}

TEST_F(Listings, ColumnsWithoutAKeyOrMarkerKindWriteNothing) {
    struct Case {
        const char* columns;
        bool with_member;
        std::int32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"PART=text/1;QTY=int/3", true, LISTING_TABLE_BAD_COLUMNS,
         "Listing table: no column of the marker kind"},
        {"TOTAL=value/2", true, LISTING_TABLE_BAD_COLUMNS, "Listing table: no key column"},
        {"", true, LISTING_TABLE_BAD_COLUMNS, "Listing table: no key column"},
        {"PART=text/1;QTY=int/2", false, LISTING_TABLE_NO_MEMBERS, ""},
    };
    for (const Case& c : cases) {
        stop_text.clear();
        entity_tag parts = listing(c.columns);
        if (c.with_member) member(parts, "A");
        std::int32_t key_columns = -1, status = -1;
        listing_table_build(&parts, &key_columns, &status);
        EXPECT_EQ(status, c.status) << c.columns;
        EXPECT_EQ(key_columns, 0) << c.columns;
        EXPECT_EQ(stop_text, c.message) << c.columns;
    }
}

TEST_F(Listings, MarkerColumnOnlyForTableKindsTwoAndFour) {
    struct Case {
        std::int32_t kind;
        const char* columns;
        bool marker;
        std::int32_t plain;
    };
    const Case cases[] = {{2, "POSITIONS=number/2;PART=text/1", true, 0},
                          {4, "PART=text/1;POSITION=number/2", true, 0},
                          {2, "PART=text/1;POSITIO=number/2", false, 0},
                          {1, "POSITION=number/2;PART=text/1", false, 1}};
    for (const Case& c : cases) {
        entity_tag parts = listing(c.columns, 0, 0, 0, c.kind);
        member(parts, "A");
        std::int32_t key_columns = 0, status = -1;
        listing_table_build(&parts, &key_columns, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(listing_has_marker_column(parts), c.marker) << c.columns;
        EXPECT_EQ(listing_mode_plain(), c.plain) << c.kind;
    }
}

// Rows of older models become member rows: a row without member goes, a row of a live member is
// converted with its fields and no number, and a settings record is added.
TEST_F(Listings, OlderMemberRowsAreConverted) {
    const std::int32_t class_code = CLASS_LISTING.value, subtype = 0;
    entity_tag old = 0;
    entity_create_in_context(&class_code, &subtype, &old);
    const attribute_key old_key = attribute_key_table[KEY_SLOT_LISTING_OLD_MEMBERS];
    const attribute_key inverse = LISTING_OLD_MEMBERS_INVERSE;
    const entity_tag a = make(model, 5), b = make(model, 5), none = 0;
    for (entity_tag target : {a, none, b}) {
        std::int32_t row = 0;
        attr_list_append_ref(&old, &old_key, &inverse, &target, &row);
        const std::int32_t one = 1, two = 2, at_value = 3, at_ints = 4, text_at = 1;
        const double value = 1.5 * row;
        const std::int32_t ints[2] = {10 * row, 0};
        const std::string text = "row " + std::to_string(row);
        const auto length = static_cast<std::int32_t>(text.size());
        attr_put_doubles(&old, &old_key, &row, &at_value, &one, &value);
        attr_put_ints(&old, &old_key, &row, &at_ints, &two, ints);
        attr_put_bytes(&old, &old_key, &row, &text_at, &length, text.data());
    }
    listing_rows_upgrade(old, 28);  // a current model keeps its rows
    EXPECT_EQ(attr_value_count(&old, &old_key), 3);

    listing_rows_upgrade(old, 20);
    EXPECT_EQ(attr_value_count(&old, &old_key), 0);
    ASSERT_EQ(listing_member_count(old), 2);
    std::int32_t word = -1;
    get_attr877574_word4(old, &word);  // the added settings record reads zeros
    EXPECT_EQ(word, 0);
    listing_member_row row;
    listing_member_row_get(old, 1, &row);  // converted last first
    EXPECT_EQ(row.member, b);
    EXPECT_EQ(row.value, 4.5);
    EXPECT_EQ(row.word6, 30);
    EXPECT_EQ(std::string(counted_view(row.text)), "row 3");
    EXPECT_EQ(row.number, 0);
    listing_member_row_get(old, 2, &row);
    EXPECT_EQ(row.member, a);
    EXPECT_EQ(row.word6, 10);
    std::int32_t number = -1;
    EXPECT_FALSE(listing_number_get(a, &number));  // found through the new rows, no number
    listing_number_set(a, 6);
    EXPECT_TRUE(listing_number_get(a, &number));
    EXPECT_EQ(number, 6);
}

// The current settings come from the first listing of the current model, or are the defaults;
// storing them makes a listing and tells its tag.
TEST_F(Listings, CurrentSettingsLoadAndStore) {
    entity_tag found = 1;
    current_settings_load(&found);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(current_settings().table.scale, 1.0);
    EXPECT_EQ(current_settings().table.words[listing_table_word(7)], 1);
    EXPECT_EQ(current_settings().table.text.length, 0);

    std::vector<std::int32_t> heard;
    event_channel* channel = event_channel_create(LISTING_SETTINGS_CHANNEL);
    const auto listener = [](const void* record, void* user) {
        static_cast<std::vector<std::int32_t>*>(user)->push_back(
            *static_cast<const std::int32_t*>(record));
    };
    event_channel_subscribe(channel, listener, &heard);
    entity_tag stored = 0;
    store_current_settings_record(&stored);
    (void)event_channel_unsubscribe(channel, listener, &heard);
    ASSERT_NE(stored, 0u);
    EXPECT_EQ(heard, std::vector<std::int32_t>{static_cast<std::int32_t>(stored)});
    current_settings_load(&found);
    EXPECT_EQ(found, stored);
}

// A listing saved with its model comes back from the file with its records, members and numbers.
TEST_F(Listings, AListingSurvivesASaveAndARestore) {
    const entity_tag parts = listing("PART=text/1;QTY=int/2", 1, 0, 5);
    member(parts, "B");
    member(parts, "A");
    member(parts, "B");
    // The rows of the five free numbers (none is carried yet) take numbers 3 to 7 after A and B.
    std::int32_t count = 0;
    listing_numbers_assign(parts, &count);
    ASSERT_EQ(count, 7);
    set_attr877574_word6(parts, 42);
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u);
    archive_result_clear(&list);
    set_current_container_raw(restored);
    entity_tag copy = 0;
    current_settings_load(&copy);
    ASSERT_NE(copy, 0u);
    ASSERT_NE(copy, parts);
    std::int32_t word = 0;
    get_attr877574_word6(copy, &word);
    EXPECT_EQ(word, 42);
    get_attr877574_word8(copy, &word);
    EXPECT_EQ(word, 5);
    ASSERT_EQ(listing_member_count(copy), 3);
    std::vector<std::int32_t> copied;
    for (std::int32_t row = 1; row <= 3; ++row) {
        listing_member_row member_row;
        listing_member_row_get(copy, row, &member_row);
        std::int32_t number = 0;
        (void)listing_number_get(member_row.member, &number);
        copied.push_back(number);
    }
    EXPECT_EQ(copied, (std::vector<std::int32_t>{2, 1, 2}));
    EXPECT_EQ(table_text({}), "status 0\n? |A\n? |B\n? |B\nfree 3 |3\nfree 4 |4\nfree 5 |5\n");
}

}  // namespace
