// Entity records and attribute keys: decoding key words, the node kind a key chooses and the
// keys it refuses, row counts, record words over the object store with the write barrier, and
// row fields.
#include "entitydb/records.h"

#include <gtest/gtest.h>

#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using entitydb_test::raised;

namespace {

// Checks the key-word arithmetic, the stored records and the bound tables against fixed numbers.
// The key and table tests run as plain tests, since they create no stored object; those that call
// object_create use this fixture, whose SetUp defines the store classes first. Most key tests walk
// a table of cases and put the key into the failure trace, so a new key usually needs only a new
// row. Record tests write through the setters and read back through the getters, and in places
// read the raw words to pin the stored layout. The key-pair table and the type flag words are
// process-wide state, so the last test depends on what ran before it.
class EntityRecords : public testing::Test {
protected:
    // Runs before every fixture test. Repeating it is harmless for the classes, because
    // entity_records_init defines them once and later calls do nothing.
    void SetUp() override {
        mem_messages_register();
        entity_records_init();
    }
};

// The keys are written as finished numbers, not built with the make functions, so an error shared
// by builder and decoder cannot hide. For example 671166977 is 0x28013201: bit 0 is set, bits 5-14
// give 400, bits 16-25 give 1, bits 26-28 give 2 and bits 29-30 give 1.
TEST(AttributeKeys, DecodeKeyWords) {
    struct Case {
        attribute_key key;
        std::int32_t number, width, mode, reference_kind;
        bool plain_reference, list, text;
    };
    // The plain single-width reference keys whose inverse removal is unordered (both sides of
    // attributes 12, 399, 561, 678, 729 and 797, the inverse side of 400 and 796), the counted
    // reference key of attribute 3, a reference list and a text list.
    const Case cases[] = {
        {671166977u, 400, 1, 1, 2, true, false, false},
        {671166945u, 399, 1, 1, 2, true, false, false},
        {134296033u, 399, 1, 0, 2, true, false, false},
        {671179649u, 796, 1, 1, 2, true, false, false},
        {671179681u, 797, 1, 1, 2, true, false, false},
        {134308769u, 797, 1, 0, 2, true, false, false},
        {134283649u, 12, 1, 0, 2, true, false, false},
        {671154561u, 12, 1, 1, 2, true, false, false},
        {134301217u, 561, 1, 0, 2, true, false, false},
        {671172129u, 561, 1, 1, 2, true, false, false},
        {67197729u, 729, 1, 0, 1, true, false, false},
        {604068641u, 729, 1, 1, 1, true, false, false},
        {268522689u, 678, 1, 0, 4, true, false, false},
        {805393601u, 678, 1, 1, 4, true, false, false},
        {0x40010061u, 3, 1, 2, 0, true, false, false},
        {0x1c056be3u, 863, 5, 0, 7, true, true, false},
        {1784518u, 470, 27, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        EXPECT_EQ(attribute_key_number(c.key), c.number);
        EXPECT_EQ(attribute_key_width(c.key), c.width);
        EXPECT_EQ(attribute_key_is_plain_reference(c.key), c.plain_reference);
        EXPECT_EQ(attribute_key_is_list(c.key), c.list);
        EXPECT_EQ(attribute_key_is_text(c.key), c.text);
        // Mode and reference kind are compared only for reference keys, since a plain key uses
        // bits 26-27 for its value type. The list key 0x1c056be3 also has bit 0 set, so it is
        // compared too.
        if (c.plain_reference) {
            EXPECT_EQ(attribute_key_inverse_mode(c.key), c.mode);
            EXPECT_EQ(attribute_key_reference_kind(c.key), c.reference_kind);
        }
    }
    // The two sides of a pair differ in the inverse mode alone.
    EXPECT_EQ(attribute_key_inverse(134283649u), 671154561u);
    // The inverse flips bit 29 alone, so applying it twice gives back the first key: 134283649 +
    // 536870912 = 671154561.
    EXPECT_EQ(attribute_key_inverse(671154561u), 134283649u);
    EXPECT_EQ(attribute_key_inverse(0x40010061u), 0x40010061u);  // mode 2 has no other side
    // The builder must reproduce the literal: 1 for bit 0, 12 * 32 = 384, 65536 for width 1 and 2
    // * 67108864 for the kind add up to 134283649.
    EXPECT_EQ(attribute_key_make_reference(12, 2, 0), 134283649u);
    // Bits 3-4 hold the field count minus one; they are 0 in this key, which means one text field.
    EXPECT_EQ(attribute_key_text_fields(1784518u), 1);
    // The index is the attribute number times two, plus one for the inverse side: 400 * 2 + 1.
    EXPECT_EQ(unordered_inverse_index(671166977u), 801);  // attribute 400, inverse side
    EXPECT_EQ(unordered_inverse_index(134283649u), 24);   // attribute 12, forward side
}

TEST(AttributeKeys, PlainValueTypesAndWidths) {
    // Bit 0 is left clear on purpose: bit 15 alone must make the key a reference. 2u << 29 sets
    // inverse mode 2.
    const attribute_key managed = KEY_MANAGED_BIT | (77u << 5) | (1u << 16) | (2u << 29);
    struct Case {
        attribute_key key;
        // rows_of_7 is the number of whole rows in 7 elements; a remainder is dropped, so width 3
        // gives 2 and width 2 gives 3.
        std::int32_t value_type, row_width, rows_of_7;
    };
    const Case cases[] = {
        {attribute_key_make_plain(5, 3, VALUE_TYPE_INT32), VALUE_TYPE_INT32, 3, 2},
        {attribute_key_make_plain(6, 2, VALUE_TYPE_TYPE1), VALUE_TYPE_TYPE1, 2, 3},
        {attribute_key_make_plain(7, 2, VALUE_TYPE_FLOAT64), VALUE_TYPE_FLOAT64, 2, 3},
        {attribute_key_make_plain(8, 1, VALUE_TYPE_INT32) | KEY_TEXT_BIT, VALUE_TYPE_INT32, 1, 7},
        {managed, 0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        // For a reference, bits 26-27 belong to the reference kind, so the value type is checked
        // only on the other keys.
        if (!attribute_key_is_reference(c.key)) {
            EXPECT_EQ(attribute_key_value_type(c.key), c.value_type);
        }
        EXPECT_EQ(attribute_key_row_width(c.key), c.row_width);
        EXPECT_EQ(attribute_key_rows(c.key, 7), c.rows_of_7);
    }
    EXPECT_TRUE(attribute_key_is_reference(managed));
    // Bit 15 wins over bit 0: with both set the key is still managed, not a plain reference.
    EXPECT_FALSE(attribute_key_is_plain_reference(managed | KEY_REFERENCE_BIT));
    EXPECT_EQ(attribute_key_inverse_mode(managed), INVERSE_MODE_COUNTED);

    // A float64 width comes from bits 18-25 alone: read as an int key the same word gives four
    // times the width plus bits 16-17.
    const attribute_key doubles = attribute_key_make_plain(9, 3, VALUE_TYPE_FLOAT64) | (1u << 16);
    EXPECT_EQ(attribute_key_double_width(doubles), 3);
    EXPECT_EQ(attribute_key_row_width(doubles), 3);
    // The builder stores width 3 as 3 << 2 = 12 from bit 16 up, and the extra bit makes it 13.
    // Reading from bit 18 drops that bit again: 13 >> 2 = 3.
    EXPECT_EQ(attribute_key_width(doubles), 13);
    EXPECT_EQ(attribute_key_number(doubles), 9);
}

// Several rows set more than one deciding bit, so they pin the order of the tests in
// attribute_node_kind_for and not just its outcomes. Changing that order would change how an
// attribute with such a key is stored.
TEST(AttributeKeys, NodeKindChosenFromTheKey) {
    const attribute_key list = KEY_LIST_BIT | (40u << 5) | (4u << 16);
    const attribute_key reference = attribute_key_make_reference(41, 3, INVERSE_MODE_FORWARD);
    const attribute_key managed = KEY_MANAGED_BIT | (42u << 5) | (1u << 16);
    const attribute_key counted = managed | (2u << 29);
    const attribute_key text = KEY_TEXT_BIT | (43u << 5) | (1u << 16);
    struct Case {
        attribute_key key;
        // The kinds expected with `single` true and false. They are equal for texts and float64
        // values, which have no one-value form.
        attribute_node_kind single, array;
    };
    // The last row has 2 in bits 26-27, the same bits that mean the refused type in a plain key.
    // It passes only because references are decided before the value type is looked at.
    const Case cases[] = {
        {list, NODE_SINGLE_ROW, NODE_ROW_LIST},
        {list | KEY_REFERENCE_BIT, NODE_SINGLE_ROW, NODE_ROW_LIST},  // list comes first
        {reference, NODE_SINGLE_REFERENCE, NODE_REFERENCE_ARRAY},
        {managed, NODE_MANAGED_SINGLE, NODE_MANAGED_ARRAY},
        {managed | KEY_REFERENCE_BIT, NODE_MANAGED_SINGLE, NODE_MANAGED_ARRAY},
        {counted, NODE_MANAGED_COUNTED_SINGLE, NODE_MANAGED_COUNTED_ARRAY},
        {text, NODE_TEXT_ARRAY, NODE_TEXT_ARRAY},
        {attribute_key_make_plain(44, 1, VALUE_TYPE_INT32), NODE_SINGLE_INT, NODE_INT_ARRAY},
        {attribute_key_make_plain(45, 1, VALUE_TYPE_TYPE1), NODE_SINGLE_TYPE1, NODE_TYPE1_ARRAY},
        {attribute_key_make_plain(46, 2, VALUE_TYPE_FLOAT64), NODE_DOUBLE_ARRAY, NODE_DOUBLE_ARRAY},
        // A reference kind of 2 is no refused value type.
        {attribute_key_make_reference(47, 2, INVERSE_MODE_FORWARD), NODE_SINGLE_REFERENCE,
         NODE_REFERENCE_ARRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        EXPECT_EQ(attribute_node_kind_for(c.key, true), c.single);
        EXPECT_EQ(attribute_node_kind_for(c.key, false), c.array);
    }
}

TEST(AttributeKeys, RefusedValueTypeAndInverseMode) {
    const attribute_key refused_type = attribute_key_make_plain(50, 1, VALUE_TYPE_REFUSED);
    const attribute_key refused_mode = attribute_key_make_reference(51, 0, INVERSE_MODE_REFUSED);
    struct Case {
        const char* what;
        message_code code;
        void (*body)();
    };
    // The bodies are plain function pointers, so their lambdas cannot capture; static variables
    // can be used without a capture.
    static attribute_key type_key, mode_key;
    type_key = refused_type;
    mode_key = refused_mode;
    const Case cases[] = {
        {"value type 2, one value", ENTITY_BAD_KEY,
         [] { (void)attribute_node_kind_for(type_key, true); }},
        {"value type 2, array", ENTITY_BAD_KEY,
         [] { (void)attribute_node_kind_for(type_key, false); }},
        {"inverse mode 3", ENTITY_BAD_INVERSE_MODE, [] { attribute_key_mode_check(mode_key); }},
        {"inverse mode 2 passes", 0,
         [] { attribute_key_mode_check(attribute_key_make_reference(52, 0, 2)); }},
        {"a plain key has no inverse mode", 0, [] { attribute_key_mode_check(type_key); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A code of 0 in the table stands for a body that raises nothing.
        EXPECT_EQ(raised(c.body), c.code);
    }
}

// Each pair of setters shares one 32-bit word, so a setter must keep the other half. The negative
// values catch sign extension spilling into the neighbouring half.
TEST_F(EntityRecords, HalfWordsOfTheRecordAreIndependent) {
    persistent_object* record = object_create(entity_record_class());
    entity_record_type_set(record, 70);
    entity_record_subtype_set(record, -3);
    entity_record_status_set(record, ENTITY_STATE_COMPLETE | ENTITY_STATUS_LISTED);
    entity_record_counted_refs_set(record, -2);
    entity_record_handle_value_set(record, 0xBEEF);
    entity_record_tag_set(record, 129);
    EXPECT_EQ(entity_record_type(record), 70);
    EXPECT_EQ(entity_record_subtype(record), -3);
    EXPECT_EQ(entity_record_status(record), ENTITY_STATE_COMPLETE | ENTITY_STATUS_LISTED);
    EXPECT_EQ(entity_record_counted_refs(record), -2);
    EXPECT_EQ(entity_record_handle_value(record), 0xBEEF);
    EXPECT_EQ(entity_record_tag(record), 129u);
    // Type 70 is 0x0046 in the low half and subtype -3 is 0xFFFD in the high half.
    EXPECT_EQ(object_words(record)[ENTITY_WORD_TYPE], 0xFFFD0046u);

    // Only records of the property class have the property fields.
    EXPECT_EQ(entity_record_property_word(record), 0);
    // Reading a missing property field answers 0, but writing one raises a message; the test does
    // not fix which code.
    EXPECT_NE(raised([&] { entity_record_property_word_set(record, 1); }), 0);
    persistent_object* property_record = object_create(property_entity_class());
    entity_record_property_value_set(property_record, 0, 5);
    entity_record_property_value_set(property_record, 1, -5);
    entity_record_property_word_set(property_record, 0x4001);
    EXPECT_EQ(entity_record_property_value(property_record, 0), 5);
    EXPECT_EQ(entity_record_property_value(property_record, 1), -5);
    EXPECT_EQ(entity_record_property_word(property_record), 0x4001);
}

// Both objects exist before the mark is taken, so the rollback has an earlier state to bring each
// of them back to.
TEST_F(EntityRecords, WritersTakeTheBarrierSoAMarkRollsThemBack) {
    persistent_object* record = object_create(entity_record_class());
    persistent_object* node = object_create(attribute_node_kind_class(NODE_SINGLE_INT));
    entity_record_type_set(record, 3);
    const std::uint32_t mark = store_mark_take();
    // The flag must be clear after a mark. If it were still set, the setters would skip
    // object_mark_modified and the changes below would not be recorded for the rollback.
    EXPECT_EQ(record->flags & OBJECT_FLAG_BARRIER, 0);
    entity_record_type_set(record, 5);
    entity_record_first_node_set(record, node);
    attribute_node_key_set(node, attribute_key_make_plain(44, 1, VALUE_TYPE_INT32));
    attribute_node_value_set(node, 17);
    EXPECT_NE(record->flags & OBJECT_FLAG_BARRIER, 0);
    EXPECT_NE(node->flags & OBJECT_FLAG_BARRIER, 0);
    EXPECT_EQ(entity_record_first_node(record), node);
    // The remaining checks mean something only after a successful rollback, so a failure here ends
    // the test.
    ASSERT_EQ(store_mark_rollback(mark), 0);
    // Type 3 was written before the mark and survives; the 5 written after it is undone. The node
    // link and the value go back to their state at creation, 0.
    EXPECT_EQ(entity_record_type(record), 3);
    EXPECT_EQ(entity_record_first_node(record), nullptr);
    EXPECT_EQ(attribute_node_value(node), 0u);
}

TEST_F(EntityRecords, NodeClassesKnowTheirKindAndHoldTheirValues) {
    // Covers every kind below NODE_KIND_COUNT, including the legacy one that
    // attribute_node_kind_for is not expected to choose in these tests. Each node has exactly
    // three words: next, key and value.
    for (std::int32_t kind = 0; kind < NODE_KIND_COUNT; ++kind) {
        persistent_object* node = object_create(attribute_node_kind_class(kind));
        EXPECT_EQ(attribute_node_kind_of(node), kind);
        EXPECT_EQ(node->word_count, 3u) << kind;
    }
    EXPECT_EQ(attribute_node_kind_of(object_create(entity_record_class())), NODE_KIND_NONE);
    EXPECT_TRUE(attribute_node_kind_is_single(NODE_SINGLE_INT));
    EXPECT_FALSE(attribute_node_kind_is_single(NODE_TEXT_ARRAY));

    // An int array of a width-3 key: 7 elements are 2 rows; new elements are zero.
    const attribute_key key = attribute_key_make_plain(60, 3, VALUE_TYPE_INT32);
    persistent_object* node = object_create(attribute_node_kind_class(NODE_INT_ARRAY));
    attribute_node_key_set(node, key);
    persistent_object* block = attr_array_resize(node, attribute_node_value_key(NODE_INT_ARRAY), 7);
    // The node's value word holds the object id of the block, not a pointer. Since a resize may
    // move the block, use the pointer returned by the latest resize.
    EXPECT_EQ(attribute_node_value(node), object_id(block));
    EXPECT_EQ(value_block_count(block), 7);
    EXPECT_EQ(value_block_elements(block)[6], 0u);
    // 7 / 3 gives 2 whole rows; the seventh element belongs to no row.
    EXPECT_EQ(attribute_key_rows(attribute_node_key(node), value_block_count(block)), 2);

    // A chain of two nodes from a record, newest first.
    persistent_object* record = object_create(entity_record_class());
    persistent_object* older = object_create(attribute_node_kind_class(NODE_SINGLE_INT));
    // The newer node points to the older one and the record points to the newer, so a walk from
    // the record meets the newest first.
    attribute_node_next_set(node, older);
    entity_record_first_node_set(record, node);
    EXPECT_EQ(attribute_node_next(entity_record_first_node(record)), older);
    EXPECT_EQ(attribute_node_next(older), nullptr);
}

TEST_F(EntityRecords, RowFieldsLieInsideTheRecord) {
    // Four words make 16 bytes, the limit that the locations below are measured against.
    const class_id row_class = class_define("test_row", CLASS_NONE, 4);
    persistent_object* row = object_create(row_class);
    struct Case {
        field_descriptor field;
        bool inside;
    };
    // A field fits when its location plus value count times value size is at most 16. The float64
    // at 8 ends exactly at 16 and fits, at 12 it would end at 20; a reference at 16 starts where
    // the record ends.
    const Case cases[] = {
        {{0, 1, 0, 2, 0, FIELD_INT32}, true},
        {{0, 3, 8, 1, 0, FIELD_FLOAT64}, true},
        {{0, 3, 12, 1, 0, FIELD_FLOAT64}, false},  // runs past the fourth word
        {{0, 1, 12, 1, 0, FIELD_TEXT}, true},
        {{0, 1, 16, 1, 0, FIELD_REFERENCE}, false},
        {{0, 1, 2, 1, 0, FIELD_INT32}, false},  // not on a word
        {{0, 1, 0, 1, 0, 9}, false},            // unknown type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "location " << c.field.location << " type " << c.field.field_type);
        std::uint32_t* field = attribute_row_field(row, c.field);
        EXPECT_EQ(field != nullptr, c.inside);
        if (field != nullptr) {
            // Locations are byte offsets from word 0, not from the object's header, hence the char
            // pointers: location 8 is two words in.
            EXPECT_EQ(reinterpret_cast<char*>(field) - reinterpret_cast<char*>(object_words(row)),
                      static_cast<std::ptrdiff_t>(c.field.location));
        }
    }
}

// The first check holds only while no earlier code in the process has bound a key-pair table.
TEST(AttributeTables, OtherSideFromTheBoundKeyPairs) {
    EXPECT_EQ(attribute_key_pair_other(134283649u), 0u);  // nothing bound yet
    // Static, so the table outlives the binding that points to it. The slots for attribute 12 are
    // 24 (forward) and 25 (inverse).
    static attribute_key pairs[2 * ATTRIBUTE_NUMBERS] = {};
    pairs[12 * 2] = 134283649u;
    pairs[12 * 2 + 1] = 671154561u;
    attribute_tables_bind(nullptr, pairs);
    EXPECT_EQ(attribute_key_pair_other(134283649u), 671154561u);  // mode 0: the second word
    EXPECT_EQ(attribute_key_pair_other(671154561u), 134283649u);  // any other: the first
    // Unbinds the test's table so that later tests do not see it.
    attribute_tables_bind(nullptr, nullptr);
    // Flag words are indexed by type minus 1, so types 0 and 256 lie just outside the valid 1 to
    // 255 and must answer 0.
    EXPECT_EQ(entity_type_flag_word(0), 0u);
    EXPECT_EQ(entity_type_flag_word(256), 0u);
    entity_type_flag_word_set(70, TYPE_FLAG_LISTED);
    EXPECT_EQ(entity_type_flag_word(70), TYPE_FLAG_LISTED);
}

}  // namespace
