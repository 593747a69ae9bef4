// Attribute values: int, float64 and text rows appended, inserted, read, overwritten and
// deleted; values of list rows through their positions (int fields mixed with float64 fields);
// text fields; packed rows written and read back, attributes kept in the record's own fields
// included; counting; and the codes of bad keys, row ranges, row numbers and missing attributes.
#include "entitydb/attr_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "entitydb/names.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "occurrence/occurrence_testing.h"

namespace {

using entitydb_test::bare_entity;
using entitydb_test::bare_store_start;
using entitydb_test::raised;

// ---- Attributes of the tests --------------------------------------------------------------------
constexpr std::int32_t MIXED_NUMBER = 40;   // int fields at 1-2, 3-5 and 8, float64 at 6-7
constexpr std::int32_t EMPTY_NUMBER = 41;   // an int field at 2 without values
constexpr std::int32_t PACKED_NUMBER = 42;  // reference, two ints, one float64, one text
constexpr std::int32_t TEXTS_NUMBER = 43;   // two text fields

// A list key carries the attribute number from bit 5 and the number of positions in a row from bit
// 16. That number has to agree with the field table below: MIXED says 8 because its last field is
// the single int at position 8, and PACKED says 5 because its text sits at position 5.
constexpr attribute_key MIXED = KEY_LIST_BIT | (MIXED_NUMBER << 5) | (8u << 16);
constexpr attribute_key EMPTY = KEY_LIST_BIT | (EMPTY_NUMBER << 5) | (2u << 16);
constexpr attribute_key PACKED =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | (PACKED_NUMBER << 5) | (5u << 16);
// Twelve positions cover two text fields. The descriptors start at 1 and 7, so one text takes up
// several positions, and a position inside its span still means that text: TextFieldsOfListRows
// writes the first text through position 3.
constexpr attribute_key TEXTS =
    KEY_LIST_BIT | KEY_TEXT_BIT | (1u << 3) | (TEXTS_NUMBER << 5) | (12u << 16);
// The second argument is the width of a row in elements. The value routines count in rows, so a
// call for 2 rows of INT3 passes 6 ints and row 2 is the elements 4 to 6.
constexpr attribute_key INT1 = attribute_key_make_plain(10, 1, VALUE_TYPE_INT32);
constexpr attribute_key INT2 = attribute_key_make_plain(14, 2, VALUE_TYPE_INT32);
constexpr attribute_key INT3 = attribute_key_make_plain(16, 3, VALUE_TYPE_INT32);
constexpr attribute_key DBL2 = attribute_key_make_plain(11, 2, VALUE_TYPE_FLOAT64);
constexpr attribute_key DBL3 = attribute_key_make_plain(17, 3, VALUE_TYPE_FLOAT64);
constexpr attribute_key TYPE1 = attribute_key_make_plain(12, 1, VALUE_TYPE_TYPE1);
constexpr attribute_key TEXT = KEY_TEXT_BIT | (13u << 5) | (1u << 16);
constexpr attribute_key REF = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key REF_INVERSE = attribute_key_make_reference(30, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key MANAGED = KEY_MANAGED_BIT | (31u << 5) | (1u << 16);
constexpr attribute_key INLINE_INTS = attribute_key_make_plain(50, 3, VALUE_TYPE_INT32);
constexpr attribute_key INLINE_DOUBLE = attribute_key_make_plain(51, 1, VALUE_TYPE_FLOAT64);

// Mixed rows, 44 bytes: A ints 1-2 at 0, B ints 3-5 at 8, C doubles 6-7 at 24, D int 8 at 40.
constexpr field_descriptor mixed_fields[] = {{0, 1, 0, 2, 0, FIELD_INT32},
                                             {0, 3, 8, 3, 0, FIELD_INT32},
                                             {0, 6, 24, 2, 0, FIELD_FLOAT64},
                                             {0, 8, 40, 1, 0, FIELD_INT32}};
// The second descriptor has a place in the row, byte 4, but a count of 0. The key therefore covers
// position 2 while there is nothing to read there, which is how RefusalsCarryTheirCodes gets
// ENTITY_FIELD_WITHOUT_VALUES instead of a range error.
constexpr field_descriptor empty_fields[] = {{0, 1, 0, 1, 0, FIELD_INT32},
                                             {0, 2, 4, 0, 0, FIELD_INT32}};
// Packed rows of 20 bytes: tag, two ints, one double (the text packs to nothing).
constexpr field_descriptor packed_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                              {0, 2, 4, 2, 0, FIELD_INT32},
                                              {0, 4, 16, 1, 0, FIELD_FLOAT64},
                                              {0, 5, 24, 1, 0, FIELD_TEXT}};
// The number after the first position is the byte offset in the row record: the text at position 1
// is word 0 and the text at position 7 is word 1. Both words must be declared as owned for the row
// class in SetUp.
constexpr field_descriptor text_fields[] = {{0, 1, 0, 1, 0, FIELD_TEXT},
                                            {0, 7, 4, 1, 0, FIELD_TEXT}};

// Records of type 90 keep INLINE_INTS in words 8, 9 and 12 and INLINE_DOUBLE in words 10-11.
constexpr std::int16_t INLINE_TYPE = 90;
// Each piece gives the start byte within the attribute's values, the byte offset in the record and
// the length. The first two ints (value bytes 0 to 7) go to byte 32, which is word 8, and the
// third (value byte 8) goes to byte 48, which is word 12. The piece of length 0 ends the list and
// must stay last.
constexpr inline_attribute_piece inline_int_pieces[] = {{0, 32, 8}, {8, 48, 4}, {0, 0, 0}};
constexpr inline_attribute_piece inline_double_pieces[] = {{0, 40, 8}, {0, 0, 0}};
constexpr inline_attribute inline_double = {INLINE_DOUBLE, 1, 0, inline_double_pieces, nullptr};
// The last member links to the next inline attribute of the same record type, so registering this
// one descriptor brings in INLINE_DOUBLE as well. The pieces of the two must not overlap: the
// double fills words 10 and 11, the gap the ints leave.
constexpr inline_attribute inline_ints = {INLINE_INTS, 3, 0, inline_int_pieces, &inline_double};

// SetUp fills these ids for each test. The name table and the kind registration take their
// addresses, not their values, so they are kept in static storage rather than in the fixture,
// which is destroyed after each test.
class_id mixed_row_class = CLASS_NONE;
class_id empty_row_class = CLASS_NONE;
class_id packed_row_class = CLASS_NONE;
class_id text_row_class = CLASS_NONE;
class_id inline_record_class = CLASS_NONE;
// Indexed by attribute number and sized for all of them at the start. SetUp binds it through the
// address of its first element, so it should not be resized later; entries that are not set stay
// value-initialized.
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);

// Fixture that starts a store with the root "model", defines the row and record classes and binds
// the attribute tables before a test makes its first entity. The tests then work through tags as a
// caller of the public routines would, and use node_of and row_of to look behind those routines at
// what was really stored.
class ValueAttributes : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        handle_tables_init();
        root = bare_store_start("model");
        // The last argument is the size in words and has to reach the end of the last field. For
        // the mixed row that is byte 40 plus 4, so 44 bytes or 11 words; for the packed row it is
        // byte 24 plus 4, so 7 words. A field outside its record would be reported by
        // row_field_address.
        mixed_row_class = class_define("test_mixed_row", CLASS_NONE, 11);
        empty_row_class = class_define("test_empty_row", CLASS_NONE, 2);
        packed_row_class = class_define("test_packed_row", CLASS_NONE, 7);
        // Words that hold references or owned texts have to be declared, since a plain word would
        // be taken for a number. The indexes are the byte offsets of packed_fields divided by 4:
        // the reference at byte 0 is word 0 and the text at byte 24 is word 6.
        class_word_kinds_set(packed_row_class, 0, 1, WORD_REF);
        class_word_kinds_set(packed_row_class, 6, 1, WORD_OWNED);
        text_row_class = class_define("test_text_row", CLASS_NONE, 2);
        class_word_kinds_set(text_row_class, 0, 2, WORD_OWNED);
        // The five extra words follow those of the entity record and are words 8 to 12, exactly
        // the ones the inline pieces name. A piece added beyond them needs a larger number here,
        // because a write outside the record's words is refused.
        inline_record_class = class_define("test_inline_record", entity_record_class(), 5);
        names[MIXED_NUMBER] = {"mixed", &mixed_row_class, mixed_fields, {}, 4};
        names[EMPTY_NUMBER] = {"empty", &empty_row_class, empty_fields, {}, 2};
        names[PACKED_NUMBER] = {"packed", &packed_row_class, packed_fields, {}, 4};
        names[TEXTS_NUMBER] = {"labels", &text_row_class, text_fields, {}, 2};
        attribute_tables_bind(names.data(), attribute_key_pairs());
        // Ties the inline descriptors to the type number. The pieces only have room in a record of
        // inline_record_class, so a test must pass both that class and INLINE_TYPE to entity().
        entity_kind_register(INLINE_TYPE, -1, &inline_record_class, &inline_ints);
        attachment_table_create();
    }

    // Makes a bare entity under the root and answers its tag, which is what the public routines
    // take. CLASS_NONE stands for the plain entity record class, and the default type 5 is not the
    // one registered with inline attributes, so values of such an entity go into attribute nodes.
    entity_tag entity(class_id cls = CLASS_NONE, std::int16_t type = 5) {
        persistent_object* record =
            bare_entity(root, cls == CLASS_NONE ? entity_record_class() : cls);
        entity_record_type_set(record, type);
        return entity_record_tag(record);
    }
    // Null when the entity has no node for exactly this key; several tests use that to show that a
    // call created nothing or removed the node.
    static persistent_object* node_of(entity_tag tag, attribute_key key) {
        return attr_node_find(handle_to_object(tag), key);
    }
    // Gives the row record itself, so a test can fill or check its words without going through the
    // positions that it is testing.
    static persistent_object* row_of(entity_tag tag, attribute_key key, std::int32_t row) {
        return attr_row_pointer(tag, key, row, 1);
    }

    // The values of list row 1 of MIXED: A0 A1 B0 B1 B2 D0, and the two doubles of C.
    static std::vector<std::int32_t> mixed_ints(entity_tag tag) {
        // Six is the number of ints in a mixed row (2 + 3 + 1). The one read starts in A and runs
        // through B to D, stepping over the doubles, so this helper itself relies on the walk that
        // PositionsOverMixedIntFieldsReadTheRightElements checks.
        std::vector<std::int32_t> ints(6);
        const std::int32_t row = 1, position = 1, n = 6;
        attr_get_ints(&tag, &MIXED, &row, &position, &n, ints.data());
        return ints;
    }

    persistent_object* root = nullptr;
};

// ---- Positions of list rows ---------------------------------------------------------------------

TEST_F(ValueAttributes, PositionsOverMixedIntFieldsReadTheRightElements) {
    const entity_tag tag = entity();
    std::int32_t row = 0;
    attr_list_append_row(&tag, &MIXED, &row);
    ASSERT_EQ(row, 1);
    // Fill the fields through the record itself: A = 11 12, B = 21 22 23, C = 0.5 1.5, D = 41.
    persistent_object* record = row_of(tag, MIXED, 1);
    const std::int32_t ints[] = {11, 12, 21, 22, 23};
    // The five ints can be copied in one go because A (bytes 0 to 7) and B (bytes 8 to 19) are
    // adjacent. The doubles start at word 6, byte 24, which leaves word 5 as padding, and D is
    // word 10, byte 40.
    std::memcpy(object_words(record), ints, sizeof ints);
    const double doubles[] = {0.5, 1.5};
    std::memcpy(object_words(record) + 6, doubles, sizeof doubles);
    object_words(record)[10] = 41;

    struct Case {
        std::int32_t position, n;
        std::vector<std::int32_t> expected;
    };
    // A read starts at the element the position names and goes on through the later int fields
    // until n values are found. With position 5 and n = 2 it takes the last value of B, 23, skips
    // the double field and continues with D, 41.
    const Case cases[] = {
        {1, 2, {11, 12}}, {2, 4, {12, 21, 22, 23}},  // the second value of A, then B from its first
        {4, 2, {22, 23}}, {5, 2, {23, 41}},  // the double field between B and D is no int field
        {8, 1, {41}},     {1, 6, {11, 12, 21, 22, 23, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", " << c.n << " values");
        std::vector<std::int32_t> read(static_cast<std::size_t>(c.n));
        attr_get_ints(&tag, &MIXED, &row, &c.position, &c.n, read.data());
        EXPECT_EQ(read, c.expected);
    }
    struct DoubleCase {
        std::int32_t position, n;
        std::vector<double> expected;
    };
    // Position 1 lies in an int field, so for doubles the read starts at the next float64 field
    // and yields the same values as position 6. Position 7 is the second element of C.
    const DoubleCase double_cases[] = {{6, 2, {0.5, 1.5}}, {7, 1, {1.5}}, {1, 2, {0.5, 1.5}}};
    for (const DoubleCase& c : double_cases) {
        SCOPED_TRACE(testing::Message() << "double position " << c.position);
        std::vector<double> read(static_cast<std::size_t>(c.n));
        attr_get_doubles(&tag, &MIXED, &row, &c.position, &c.n, read.data());
        EXPECT_EQ(read, c.expected);
    }
    // Asking for more values than the int fields hold is a range error; so is a double past C.
    const std::int32_t position = 2, too_many = 6, one = 1, past = 8;
    std::int32_t ignored[8] = {};
    double ignored_double = 0.0;
    EXPECT_EQ(raised([&] { attr_get_ints(&tag, &MIXED, &row, &position, &too_many, ignored); }),
              ENTITY_BAD_ROW_RANGE);
    EXPECT_EQ(raised([&] { attr_get_doubles(&tag, &MIXED, &row, &past, &one, &ignored_double); }),
              ENTITY_BAD_ROW_RANGE);
}

TEST_F(ValueAttributes, PositionsWriteOnlyTheElementsTheyName) {
    const entity_tag tag = entity();
    std::int32_t row = 0;
    attr_list_append_row(&tag, &MIXED, &row);
    struct Case {
        std::int32_t position;
        std::vector<std::int32_t> values;
        std::vector<std::int32_t> row_after;  // A0 A1 B0 B1 B2 D0
    };
    // The cases build on one another, because they all write to the same row; changing one changes
    // the expected rows after it. The zeros in the first also show that an appended row starts
    // cleared. In the last, three values from position 2 fill A1, B0 and B1 and leave B2 and D0 at
    // 3 and 4.
    const Case cases[] = {
        {1, {1, 2}, {1, 2, 0, 0, 0, 0}},
        {5, {3, 4}, {1, 2, 0, 0, 3, 4}},  // the last of B and then D
        {2, {5, 6, 7}, {1, 5, 6, 7, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        const auto n = static_cast<std::int32_t>(c.values.size());
        attr_put_ints(&tag, &MIXED, &row, &c.position, &n, c.values.data());
        EXPECT_EQ(mixed_ints(tag), c.row_after);
    }
    // Position 6 is the start of C, so the two values fill the double field exactly. Reading the
    // ints again afterwards shows that the write kept within bytes 24 to 39.
    const std::int32_t position = 6, n = 2;
    const double doubles[] = {2.25, -1.0};
    attr_put_doubles(&tag, &MIXED, &row, &position, &n, doubles);
    double read[2] = {};
    attr_get_doubles(&tag, &MIXED, &row, &position, &n, read);
    EXPECT_EQ(read[0], 2.25);
    EXPECT_EQ(read[1], -1.0);
    EXPECT_EQ(mixed_ints(tag), (std::vector<std::int32_t>{1, 5, 6, 7, 3, 4}));  // ints untouched
}

TEST_F(ValueAttributes, PositionsOfPlainAttributesAddressWholeElements) {
    const entity_tag tag = entity();
    const std::int32_t n = 3, values[] = {1, 2, 3, 4, 5, 6};
    std::int32_t first = 0;
    attr_append_ints(&tag, &INT2, &n, values, &first);
    ASSERT_EQ(first, 1);
    // Positions 1 to 4 name a row's first element, 5 to 8 its second.
    struct Case {
        std::int32_t row, position, expected;
    };
    // On a plain attribute the zero-based element is (position - 1) / 4, whatever the rest of the
    // division is. Position 3 gives element 0, position 5 gives element 1, and row 3 with position
    // 8 gives element 1 of the third row, the value 6.
    const Case cases[] = {{1, 1, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 2}, {2, 3, 3}, {3, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " position " << c.position);
        const std::int32_t one = 1;
        std::int32_t read = 0;
        attr_get_ints(&tag, &INT2, &c.row, &c.position, &one, &read);
        EXPECT_EQ(read, c.expected);
    }
    // Position 9 works out to element 2, counted from 0, while a row of INT2 has only elements 0
    // and 1. Row 3 is also the last row, so there is nothing behind it that could be read instead.
    const std::int32_t row = 3, position = 5, one = 1, beyond = 9;
    std::int32_t read = 0;
    EXPECT_EQ(raised([&] { attr_get_ints(&tag, &INT2, &row, &beyond, &one, &read); }),
              ENTITY_BAD_ROW_RANGE);
    const std::int32_t changed = 60;
    // Row 3, position 5 is the sixth int of the attribute. All rows are read back to show that its
    // neighbours kept their values.
    attr_put_ints(&tag, &INT2, &row, &position, &one, &changed);
    std::int32_t all[6] = {};
    const std::int32_t from = 1;
    attr_get_int_rows(&tag, &INT2, &from, &n, all);
    EXPECT_EQ(std::vector<std::int32_t>(all, all + 6),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 60}));
}

// ---- Rows of plain values -----------------------------------------------------------------------

TEST_F(ValueAttributes, IntRowsAppendedInsertedAndOverwritten) {
    const entity_tag tag = entity();
    // A value no append would answer, so the check after the empty append can tell "not written"
    // from "written as 0 or 1". With a count of 0 the routine does not need the values, which may
    // be null, and it creates no node either.
    std::int32_t first = -7;
    const std::int32_t none = 0;
    attr_append_ints(&tag, &INT3, &none, nullptr, &first);
    EXPECT_EQ(first, -7);  // nothing appended, nothing said
    EXPECT_EQ(node_of(tag, INT3), nullptr);

    const std::int32_t two = 2, rows[] = {1, 2, 3, 4, 5, 6};
    attr_append_ints(&tag, &INT3, &two, rows, &first);
    EXPECT_EQ(first, 1);
    const std::int32_t one = 1, more[] = {7, 8, 9};
    attr_append_ints(&tag, &INT3, &one, more, &first);
    EXPECT_EQ(first, 3);
    const std::int32_t row2 = 2, inserted[] = {-1, -2, -3};
    // Inserting at row 2 moves the old rows 2 and 3 to 3 and 4. The overwrite that follows at row
    // 3 therefore hits 4, 5, 6, which stood in row 2 before, and 7, 8, 9 end up in row 4.
    attr_insert_ints(&tag, &INT3, &row2, &one, inserted);
    const std::int32_t row3 = 3, replaced[] = {40, 50, 60};
    attr_put_int_rows(&tag, &INT3, &row3, &one, replaced);
    EXPECT_EQ(attr_value_count(&tag, &INT3), 4);
    std::int32_t read[12] = {};
    const std::int32_t from = 1, four = 4;
    attr_get_int_rows(&tag, &INT3, &from, &four, read);
    EXPECT_EQ(std::vector<std::int32_t>(read, read + 12),
              (std::vector<std::int32_t>{1, 2, 3, -1, -2, -3, 40, 50, 60, 7, 8, 9}));

    // A single int takes one value and reads as row 1.
    const entity_tag single = entity();
    const std::int32_t value = 17;
    attr_append_ints(&single, &INT1, &one, &value, &first);
    // A key of width 1 gets the one-value node kind, which has no array block behind it. The row
    // reader must still answer its value as row 1, so callers need not know which kind they have.
    EXPECT_EQ(attribute_node_kind_of(node_of(single, INT1)), NODE_SINGLE_INT);
    std::int32_t got = 0;
    attr_get_int_rows(&single, &INT1, &one, &one, &got);
    EXPECT_EQ(got, 17);
}

TEST_F(ValueAttributes, DoubleRowsAndTheirCount) {
    const entity_tag tag = entity();
    const std::int32_t two = 2;
    const double values[] = {1.0, 2.0, 3.0, 4.0};
    std::int32_t first = 0;
    attr_append_doubles(&tag, &DBL2, &two, values, &first);
    const std::int32_t row1 = 1, one = 1;
    const double inserted[] = {-1.5, -2.5};
    // Inserting before row 1 puts the new row at the front and moves both existing rows up by one.
    attr_insert_doubles(&tag, &DBL2, &row1, &one, inserted);
    double read[6] = {};
    const std::int32_t three = 3;
    attr_get_double_rows(&tag, &DBL2, &row1, &three, read);
    EXPECT_EQ(std::vector<double>(read, read + 6),
              (std::vector<double>{-1.5, -2.5, 1.0, 2.0, 3.0, 4.0}));
    // Rows are whole: 7 elements of double width 3 are 2 rows.
    const entity_tag wide = entity();
    const double nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    attr_append_doubles(&wide, &DBL3, &three, nine, &first);
    persistent_object* node = node_of(wide, DBL3);
    // The routines add and remove whole rows, so an incomplete last row can only be made here by
    // shrinking the node's array directly. Of the 9 elements 7 remain, and 7 / 3 counts as 2 rows;
    // the odd element is left out of the count.
    attr_array_resize(node, attribute_node_value_key(attribute_node_kind_of(node)), 7);
    EXPECT_EQ(attr_value_count(&wide, &DBL3), 2);
}

TEST_F(ValueAttributes, TextsAppendedInsertedReadAndReplaced) {
    const entity_tag tag = entity();
    const std::int32_t zero = 0, five = 5, three = 3;
    // The length alone decides how much of the text is taken; the characters behind it are not
    // looked at. So "gammaXX" with length 3 is stored as "gam", and length 0 stores a null row
    // whatever the pointer holds.
    attr_append_text(&tag, &TEXT, &five, "alpha");
    attr_append_text(&tag, &TEXT, &zero, "ignored");  // a null row
    attr_append_text(&tag, &TEXT, &three, "gammaXX");
    const std::int32_t row2 = 2, four = 4;
    // Inserted before the null row, so the order becomes alpha, beta, null, gam and the null row
    // moves to row 3. The later check at zero-based index 2 depends on this.
    attr_insert_text(&tag, &TEXT, &row2, &four, "beta");
    EXPECT_EQ(attr_value_count(&tag, &TEXT), 4);
    struct Case {
        std::int32_t row;
        std::string text;
    };
    const Case cases[] = {{1, "alpha"}, {2, "beta"}, {3, ""}, {4, "gam"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        char buffer[16] = {};
        const std::int32_t max = 16;
        // Starts at -1 so that a reader that left the length unset for the null row could not pass
        // for one that answered an empty text.
        std::int32_t length = -1;
        attr_get_text(&tag, &TEXT, &c.row, &max, buffer, &length);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.text);
    }
    // The reader copies at most max characters.
    char two_chars[2] = {};
    const std::int32_t max = 2, row1 = 1;
    std::int32_t length = 0;
    attr_get_text(&tag, &TEXT, &row1, &max, two_chars, &length);
    EXPECT_EQ(length, 2);
    // A text longer than the stack buffer goes through a heap copy.
    const std::string long_text(300, 'x');
    const auto long_length = static_cast<std::int32_t>(long_text.size());
    attr_put_text(&tag, &TEXT, &row1, &long_length, long_text.data());
    EXPECT_EQ(attr_text_length(&tag, &TEXT, &row1, &row1), 300);
    // The plain writer of text fields stores an empty text as one.
    attr_put_bytes(&tag, &TEXT, &row1, &row1, &zero, "");
    persistent_object* node = node_of(tag, TEXT);
    const attr_key values = attribute_node_value_key(NODE_TEXT_ARRAY);
    ASSERT_NE(attr_strings_get(node, values, 0), nullptr);
    EXPECT_STREQ(attr_strings_get(node, values, 0), "");
    EXPECT_EQ(attr_strings_get(node, values, 2), nullptr);  // the null row stays null
}

// Insertion opens a row anywhere from the first to one past the last; any other row is refused
// and the texts stay as they were.
TEST_F(ValueAttributes, TextInsertedFromTheFirstRowToOnePastTheLast) {
    struct Case {
        std::int32_t row;
        message_code code;
        std::vector<std::string> texts;
    };
    // Code 0 means that nothing was raised. With two texts present the rows 1 to 3 are open for
    // insertion, 3 being the place behind the last; row 4 would leave a gap. The very large row
    // checks that it is refused just like 4.
    const Case cases[] = {
        {1, 0, {"new", "one", "two"}},
        {2, 0, {"one", "new", "two"}},
        {3, 0, {"one", "two", "new"}},
        {4, ENTITY_BAD_ROW, {"one", "two"}},
        {0, ENTITY_BAD_ROW, {"one", "two"}},
        {-1, ENTITY_BAD_ROW, {"one", "two"}},
        {1 << 30, ENTITY_BAD_ROW, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        // Each case gets an entity of its own, so a successful insertion does not change the
        // number of rows the next case starts with.
        const entity_tag tag = entity();
        const std::int32_t three = 3;
        attr_append_text(&tag, &TEXT, &three, "one");
        attr_append_text(&tag, &TEXT, &three, "two");
        EXPECT_EQ(raised([&] { attr_insert_text(&tag, &TEXT, &c.row, &three, "new"); }), c.code);
        std::vector<std::string> texts;
        for (std::int32_t row = 1; row <= attr_value_count(&tag, &TEXT); ++row) {
            char buffer[8] = {};
            const std::int32_t max = 8;
            std::int32_t length = 0;
            attr_get_text(&tag, &TEXT, &row, &max, buffer, &length);
            texts.emplace_back(buffer, static_cast<std::size_t>(length));
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(ValueAttributes, TextFieldsOfListRows) {
    const entity_tag tag = entity();
    std::int32_t row = 0;
    attr_list_append_row(&tag, &TEXTS, &row);
    // Positions of the 12 in a row, not field numbers: 3 lies within the first text, which runs up
    // to the start of the second at 7.
    const std::int32_t first_field = 3, second_field = 7, five = 5, three = 3, zero = 0;
    attr_put_bytes(&tag, &TEXTS, &row, &first_field, &five, "north");
    attr_put_bytes(&tag, &TEXTS, &row, &second_field, &three, "sea");
    char buffer[8] = {};
    const std::int32_t max = 8;
    std::int32_t length = 0;
    attr_get_bytes(&tag, &TEXTS, &row, &second_field, &max, buffer, &length);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "sea");
    // Here the routine takes the number of the text field, unlike attr_put_bytes and
    // attr_get_bytes. Number 2 answers 3, the length of "sea"; read as a position, 2 would still
    // lie within the first text and the answer would be 5.
    const std::int32_t field1 = 1, field2 = 2;
    EXPECT_EQ(attr_text_length(&tag, &TEXTS, &row, &field1), 5);
    EXPECT_EQ(attr_text_length(&tag, &TEXTS, &row, &field2), 3);
    // Length 0 clears a text field to null.
    attr_put_bytes(&tag, &TEXTS, &row, &first_field, &zero, "");
    EXPECT_EQ(object_words(row_of(tag, TEXTS, 1))[0], 0u);
    EXPECT_EQ(attr_text_length(&tag, &TEXTS, &row, &field1), 0);
    // Positions beyond the two text fields, and a key without the text bit.
    const std::int32_t position13 = 13;
    EXPECT_EQ(raised([&] { attr_put_bytes(&tag, &TEXTS, &row, &position13, &five, "north"); }),
              ENTITY_BAD_ROW_RANGE);
    // The writer reports a list key without the text bit under a code of its own, while
    // attr_get_bytes on the same key reports ENTITY_BAD_KEY, as RefusalsCarryTheirCodes shows.
    // Callers that test for one code have to keep the two apart.
    EXPECT_EQ(raised([&] { attr_put_bytes(&tag, &MIXED, &row, &field1, &five, "north"); }),
              ENTITY_NOT_TEXT_KEY);
}

// ---- Packed rows --------------------------------------------------------------------------------

TEST_F(ValueAttributes, PackedRowsRoundTrip) {
    const entity_tag tag = entity();
    const entity_tag target = entity();
    // Two rows of 20 bytes: tag, two ints, a double (unaligned in the buffer).
    std::vector<char> buffer(40);
    // Fields are packed without the padding of the row record: the double stands at byte 12 of the
    // buffer but at byte 16 of the record. In the second row it starts at buffer byte 32. Copying
    // with memcpy avoids an unaligned double access.
    const auto put = [&](std::size_t at, entity_tag reference, std::int32_t a, std::int32_t b,
                         double value) {
        std::memcpy(&buffer[at], &reference, 4);
        std::memcpy(&buffer[at + 4], &a, 4);
        std::memcpy(&buffer[at + 8], &b, 4);
        std::memcpy(&buffer[at + 12], &value, 8);
    };
    put(0, target, 1, 2, 0.25);
    // A tag of 0 stands for no reference. It must come back as 0, since the whole buffer is
    // compared byte by byte.
    put(20, 0, -3, 4, 1e300);
    const std::int32_t two = 2;
    std::int32_t first = 0;
    attr_append_packed(&tag, &PACKED, &two, buffer.data(), &first);
    EXPECT_EQ(first, 1);
    std::vector<char> read(40);
    const std::int32_t row1 = 1;
    attr_get_packed_rows(&tag, &PACKED, &row1, &two, read.data());
    EXPECT_EQ(read, buffer);
    // The reference field holds the target's record; no inverse link was made.
    EXPECT_EQ(object_at(object_words(row_of(tag, PACKED, 1))[0]), handle_to_object(target));
    EXPECT_EQ(attr_node_find(handle_to_object(target), REF_INVERSE), nullptr);

    // Plain ints, doubles, references and managed handles pack as their values.
    const entity_tag plain = entity();
    const std::int32_t three = 3, ints[] = {5, 6, 7, 8, 9, 10};
    attr_append_ints(&plain, &INT2, &three, ints, &first);
    std::int32_t packed_ints[4] = {};
    const std::int32_t row2 = 2;
    // Starting at row 2 skips 5 and 6, so the two rows are 7, 8 and 9, 10. The rewrite below then
    // replaces row 2 only, and the single row read back fills just the first two places of
    // packed_ints.
    attr_get_packed_rows(&plain, &INT2, &row2, &two, packed_ints);
    EXPECT_EQ(std::vector<std::int32_t>(packed_ints, packed_ints + 4),
              (std::vector<std::int32_t>{7, 8, 9, 10}));
    const std::int32_t rewritten[] = {70, 80};
    const std::int32_t one = 1;
    attr_put_packed_rows(&plain, &INT2, &row2, &one, rewritten);
    attr_get_packed_rows(&plain, &INT2, &row2, &one, packed_ints);
    EXPECT_EQ(packed_ints[0], 70);
    EXPECT_EQ(packed_ints[1], 80);
    const entity_tag handles[] = {target, 0, tag};
    // The managed key is passed for both keys of the call. The 0 in the middle takes a row of its
    // own and is read back as 0, so the rows after it keep their numbers.
    attr_append_refs(&plain, &MANAGED, &MANAGED, &three, handles, &first);
    entity_tag handles_read[3] = {};
    attr_get_packed_rows(&plain, &MANAGED, &row1, &three, handles_read);
    EXPECT_EQ(std::vector<entity_tag>(handles_read, handles_read + 3),
              std::vector<entity_tag>(handles, handles + 3));
}

TEST_F(ValueAttributes, PackedWritesReachAttributesKeptInTheRecord) {
    // Both arguments are needed: the type leads to the inline descriptors, and the class provides
    // the words they point to.
    const entity_tag tag = entity(inline_record_class, INLINE_TYPE);
    persistent_object* record = handle_to_object(tag);
    const std::int32_t one = 1, ints[] = {101, 102, 103};
    std::int32_t first = -5;
    // The 12 bytes of the row are spread over the pieces: the first takes 8 bytes into words 8 and
    // 9, the second the remaining 4 into word 12. Since the value goes into the record there is no
    // new row to report, so first keeps its -5.
    attr_append_packed(&tag, &INLINE_INTS, &one, ints, &first);
    EXPECT_EQ(first, -5);  // no row was appended
    EXPECT_EQ(node_of(tag, INLINE_INTS), nullptr);
    const std::uint32_t* words = object_words(record);
    EXPECT_EQ(words[8], 101u);
    EXPECT_EQ(words[9], 102u);
    EXPECT_EQ(words[12], 103u);  // the third value is the second piece's
    const double value = -2.75;
    const std::int32_t row1 = 1;
    attr_put_packed_rows(&tag, &INLINE_DOUBLE, &row1, &one, &value);
    double kept = 0.0;
    // The words are 32 bits wide, so the double is put together from words 10 and 11 by memcpy
    // instead of being read through a cast pointer.
    std::memcpy(&kept, words + 10, sizeof kept);
    EXPECT_EQ(kept, -2.75);
    // The record holds one row: a second row does not fit.
    const std::int32_t row2 = 2;
    EXPECT_EQ(raised([&] { attr_put_packed_rows(&tag, &INLINE_INTS, &row2, &one, ints); }),
              ENTITY_BAD_ROW_RANGE);
    EXPECT_EQ(words[8], 101u);
}

// ---- Deleting and counting ----------------------------------------------------------------------

TEST_F(ValueAttributes, RowsDeletedAndAttributesRemoved) {
    const entity_tag tag = entity();
    const std::int32_t four = 4, ints[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::int32_t first = 0;
    attr_append_ints(&tag, &INT2, &four, ints, &first);
    const std::int32_t row2 = 2, two = 2;
    // The arguments are the first row and the number of rows, not the last row: rows 2 and 3 (3, 4
    // and 5, 6) go, and 7, 8 moves up to row 2.
    attr_delete_rows(&tag, &INT2, &row2, &two);
    std::int32_t read[4] = {};
    const std::int32_t row1 = 1;
    attr_get_int_rows(&tag, &INT2, &row1, &two, read);
    EXPECT_EQ(std::vector<std::int32_t>(read, read + 4), (std::vector<std::int32_t>{1, 2, 7, 8}));
    attr_delete_rows_raw(tag, INT1, 1, 1);  // a missing attribute is no error
    // The answer tells whether there was something to remove: null for a missing attribute, the
    // entity's record when the node was taken off.
    EXPECT_EQ(attr_remove(&tag, &INT1), nullptr);
    EXPECT_EQ(attr_remove(&tag, &INT2), handle_to_object(tag));
    EXPECT_EQ(node_of(tag, INT2), nullptr);
    // The entity has no REF attribute at all, yet the code is that of a bad key: the key is tested
    // before the attribute is looked up. References also have a side on the target, so they are
    // not removed by these value routines.
    EXPECT_EQ(raised([&] { attr_remove(&tag, &REF); }), ENTITY_BAD_KEY);
    EXPECT_EQ(raised([&] { attr_delete_rows(&tag, &REF, &row1, &row1); }), ENTITY_BAD_KEY);
}

TEST_F(ValueAttributes, DeletedManagedRowsTakeTheirAttachments) {
    // attr_delete_rows on a managed key of mode 0 left the deleted value's attachment behind: the
    // delete's own mode (2, targets left alone) was read where the key's mode was meant.
    struct Case {
        const char* what;
        attribute_key key;
        std::int32_t attached;  // attachments of each value while it is held
    };
    // The mode is held from bit 29 of the key. A value held under mode 0 puts one attachment
    // between the entity and its target, and under mode 2 none, so the rows that remain are
    // expected to show 1 and 0.
    const Case cases[] = {
        {"mode 0", KEY_MANAGED_BIT | (41u << 5) | (1u << 16), 1},
        {"mode 2, counted", KEY_MANAGED_BIT | (42u << 5) | (1u << 16) | (2u << 29), 0},
    };
    for (const Case& c : cases) {
        const entity_tag tag = entity();
        // Three different targets, so that each attachment count belongs to one row. Deleting row
        // 2 must clear the count of targets[1] alone and leave those of the rows around it.
        const entity_tag targets[3] = {entity(), entity(), entity()};
        const std::int32_t three = 3, row2 = 2, one = 1;
        std::int32_t first = 0;
        attr_append_refs(&tag, &c.key, &c.key, &three, targets, &first);
        attr_delete_rows(&tag, &c.key, &row2, &one);
        EXPECT_EQ(attr_value_count(&tag, &c.key), 2) << c.what;
        EXPECT_EQ(attachment_count_tag(tag, targets[0]), c.attached) << c.what;
        EXPECT_EQ(attachment_count_tag(tag, targets[1]), 0) << c.what;
        EXPECT_EQ(attachment_count_tag(tag, targets[2]), c.attached) << c.what;
    }
}

TEST_F(ValueAttributes, NodesAndReferencesCounted) {
    const entity_tag tag = entity();
    const entity_tag target = entity();
    const std::int32_t one = 1, value = 3;
    std::int32_t first = 0;
    attr_append_ints(&tag, &INT1, &one, &value, &first);
    attr_append_text(&tag, &TEXT, &one, "t");
    // The mark bit is set in both keys, so the node on this entity and the inverse node on the
    // target are both marked. That is why the mark count is 1 on either side.
    const attribute_key marked = REF | KEY_MARK_BIT;
    const attribute_key marked_inverse = REF_INVERSE | KEY_MARK_BIT;
    attr_append_refs(&tag, &marked, &marked_inverse, &one, &target, &first);
    attr_append_refs(&tag, &MANAGED, &MANAGED, &one, &target, &first);
    EXPECT_EQ(entity_attr_node_count(&tag), 4);
    const std::int32_t newest = 1, oldest = 4, outside = 5;
    // Nodes are numbered from the newest: the managed attribute appended last is number 1 and
    // INT1, appended first, is number 4.
    EXPECT_EQ(entity_attr_key_at(&tag, &newest), MANAGED);
    EXPECT_EQ(entity_attr_key_at(&tag, &oldest), INT1);
    EXPECT_EQ(raised([&] { entity_attr_key_at(&tag, &outside); }), ENTITY_BAD_ROW);
    std::int32_t forward = 0, inverse = 0, marks = 0, texts = 0;
    entity_ref_counts(&tag, &forward, &inverse, &marks, &texts);
    // The managed attribute counts as a forward reference along with REF, which makes 2. It adds
    // nothing to the target's inverse count, which is 1 from REF alone.
    EXPECT_EQ(forward, 2);
    EXPECT_EQ(inverse, 0);
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(texts, 1);
    entity_ref_counts(&target, &forward, &inverse, &marks, &texts);
    EXPECT_EQ(inverse, 1);
    EXPECT_EQ(marks, 1);
    // Neither the plain reference nor the managed one is counted on the target. Only the reference
    // made below with the counted mode raises the number to 1.
    EXPECT_EQ(entity_ref_count(&target), 0);
    const attribute_key counted = attribute_key_make_reference(33, 0, INVERSE_MODE_COUNTED);
    attr_append_refs(&tag, &counted, &counted, &one, &target, &first);
    EXPECT_EQ(entity_ref_count(&target), 1);
    // A proxy record counts nothing.
    occurrence_class_bind(occurrence_role::light_proxy,
                          class_define("test_values_proxy", entity_record_class(), 0));
    const entity_tag proxy = entity(light_proxy_class());
    // The proxy record is given the tag of an entity that does have attributes, INT1 among them.
    // The zeros below therefore show that the routines stop at the proxy and do not go on to the
    // entity behind that tag.
    entity_record_tag_set(handle_to_object(proxy), tag);
    EXPECT_EQ(entity_attr_node_count(&proxy), 0);
    EXPECT_EQ(attr_value_count(&proxy, &INT1), 0);
}

TEST_F(ValueAttributes, KeyFieldsDecoded) {
    struct Case {
        attribute_key key;
        std::int32_t list, kind, mode, mark, texts, ints;
    };
    // The mark is -1 for keys that are neither references nor managed, and 0 or 1 for those that
    // are. The mode is not the raw bits: the managed key with 2 from bit 29 on is expected to
    // decode as 3.
    const Case cases[] = {
        {INT3, 0, 0, 1, -1, 0, 3},
        {DBL2, 0, 0, 4, -1, 0, 8},
        {TEXT, 0, 0, 1, -1, 1, 0},
        {TEXTS, 1, 0, 1, -1, 2, 0},
        {TEXTS | KEY_REFERENCE_BIT | (1u << 16), 1, 1, 1, 0, 2, 0},  // 13 positions: 12 + 1
        {attribute_key_make_reference(30, 3, INVERSE_MODE_INVERSE) | KEY_MARK_BIT, 0, 4, 2, 1, 0,
         1},
        {MANAGED | (2u << 29), 0, 9, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key);
        // None of the expected values is -9, so an output that the decoder leaves unwritten fails
        // its check.
        std::int32_t list = -9, kind = -9, mode = -9, mark = -9, texts = -9, ints = -9;
        attr_key_decode(&c.key, &list, &kind, &mode, &mark, &texts, &ints);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(mark, c.mark);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(ints, c.ints);
    }
}

// ---- Refusals -----------------------------------------------------------------------------------

TEST_F(ValueAttributes, RefusalsCarryTheirCodes) {
    const entity_tag tag = entity();
    const std::int32_t two = 2, ints[] = {1, 2, 3, 4};
    std::int32_t first = 0;
    attr_append_ints(&tag, &INT2, &two, ints, &first);
    const std::int32_t five = 5;
    attr_append_text(&tag, &TEXT, &five, "first");
    std::int32_t row = 0;
    attr_list_append_row(&tag, &MIXED, &row);
    attr_list_append_row(&tag, &EMPTY, &row);
    // The node is made through the engine so that the attribute exists. The refusal when it is
    // counted then comes from its kind and not from its absence.
    attr_find_or_create(handle_to_object(tag), TYPE1, 1, &first);  // the engine's own kind
    const std::int32_t zero = 0, one = 1, three = 3, position2 = 2;
    std::int32_t buffer[16] = {};
    double doubles[4] = {};
    char text[8] = {};
    std::int32_t length = 0;
    struct Case {
        const char* what;
        std::function<void()> call;
        message_code code;
    };
    // The keys are tested before the attributes: DBL2 is not on this entity, but reading it as
    // ints reports a bad key. The int test ignores the text bit, so TEXTS passes it and fails only
    // at the missing list. Out-of-range rows have two codes: ENTITY_BAD_ROW_RANGE where a first
    // row and a count are given, as for ints and packed rows, and ENTITY_BAD_ROW where a single
    // text or list row is named.
    const Case cases[] = {
        // Bad keys.
        {"ints of a float64 key", [&] { attr_append_ints(&tag, &DBL2, &one, ints, &first); },
         ENTITY_BAD_KEY},
        {"ints of a managed key", [&] { attr_append_ints(&tag, &MANAGED, &one, ints, &first); },
         ENTITY_BAD_KEY},
        {"doubles of an int key", [&] { attr_get_double_rows(&tag, &INT2, &one, &one, doubles); },
         ENTITY_BAD_KEY},
        {"text of an int key", [&] { attr_get_text(&tag, &INT2, &one, &five, text, &length); },
         ENTITY_BAD_KEY},
        {"a list row of an int key", [&] { attr_list_append_row(&tag, &INT2, &row); },
         ENTITY_BAD_KEY},
        {"type-1 values counted", [&] { attr_value_count(&tag, &TYPE1); }, ENTITY_BAD_KEY},
        {"text bytes of a list without texts",
         [&] { attr_get_bytes(&tag, &MIXED, &one, &one, &five, text, &length); }, ENTITY_BAD_KEY},
        // Row ranges.
        {"int rows past the end", [&] { attr_get_int_rows(&tag, &INT2, &two, &two, buffer); },
         ENTITY_BAD_ROW_RANGE},
        {"int rows from row 0", [&] { attr_put_int_rows(&tag, &INT2, &zero, &one, ints); },
         ENTITY_BAD_ROW_RANGE},
        {"ints inserted past the end", [&] { attr_insert_ints(&tag, &INT2, &five, &one, ints); },
         ENTITY_BAD_ROW_RANGE},
        {"packed rows past the end", [&] { attr_get_packed_rows(&tag, &INT2, &two, &two, buffer); },
         ENTITY_BAD_ROW_RANGE},
        {"a field without values at the position",
         [&] { attr_get_ints(&tag, &EMPTY, &one, &position2, &one, buffer); },
         ENTITY_FIELD_WITHOUT_VALUES},
        // Row numbers.
        {"text row 2 of 1", [&] { attr_get_text(&tag, &TEXT, &two, &five, text, &length); },
         ENTITY_BAD_ROW},
        {"text row 0 replaced", [&] { attr_put_text(&tag, &TEXT, &zero, &five, "other"); },
         ENTITY_BAD_ROW},
        {"list row 2 of 1", [&] { attr_get_ints(&tag, &MIXED, &two, &one, &one, buffer); },
         ENTITY_BAD_ROW},
        {"text inserted after the row past the end",
         [&] { attr_insert_text(&tag, &TEXT, &three, &five, "later"); }, ENTITY_BAD_ROW},
        {"text inserted before row 0",
         [&] { attr_insert_text(&tag, &TEXT, &zero, &five, "early"); }, ENTITY_BAD_ROW},
        // Missing attributes.
        {"ints of a missing attribute", [&] { attr_get_int_rows(&tag, &INT3, &one, &one, buffer); },
         ENTITY_NO_ATTRIBUTE},
        {"text inserted into a missing attribute",
         [&] {
             // Adding 1 at bit 5 gives the attribute number 14 and leaves the text bit and the
             // width as they are, so the key test passes. INT2 has number 14 too and is present,
             // but nodes are found by the whole key, so it does not match.
             const attribute_key other = TEXT + (1u << 5);
             attr_insert_text(&tag, &other, &one, &five, "first");
         },
         ENTITY_NO_ATTRIBUTE},
        {"positions of a missing list",
         [&] { attr_put_ints(&tag, &TEXTS, &one, &one, &one, ints); }, ENTITY_NO_ATTRIBUTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run in turn on the same entity and share the output buffers. This works
        // because each call is refused and so leaves the rows that the next cases count on.
        EXPECT_EQ(raised(c.call), c.code);
    }
    // A refused insertion changed nothing: one text, as appended.
    EXPECT_EQ(attr_value_count(&tag, &TEXT), 1);
    EXPECT_EQ(attr_text_length(&tag, &TEXT, &one, &one), 5);
}

}  // namespace
