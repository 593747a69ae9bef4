// Word records of older models: where each word of the fixed layouts lands, old keys mapped to
// their current ones with the rows kept, rows converted by their fields (references by record
// number, placeholders completed later, the labelled rows), attributes in the record's own
// fields, references put by record number with their inverse links, and the codes of records
// that do not fit their layout (a short type-53 subtype-33 record among them).
#include "entitydb/wordrec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/kinds.h"
#include "entitydb/refs.h"
#include "runtime/log.h"
#include "testsupport/capture.h"

using namespace container_test;

namespace {

// Words 0, 1, 2, ... with values that tell them apart and some negative ones to show the sign.
std::vector<std::int16_t> numbered_words(std::int32_t count) {
    // The value of word k follows the same rule as word() below, so a test can name an expected
    // value by its index alone. Words 0 to 5 are -1, 2, 3, -4, 5 and 6.
    std::vector<std::int16_t> words(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        words[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(k % 3 == 0 ? -(k + 1) : k + 1);
    return words;
}
// The value numbered_words puts at index k, as the int a sign-extending conversion must give. Word
// 0 is -1; an element holding 65535 there would show that the sign was lost.
std::int32_t word(std::int32_t k) {
    return k % 3 == 0 ? -(k + 1) : k + 1;
}
// For k 0 the low word is -1 (0xFFFF) and the high word 2, so the element is 0x0002FFFF, or
// 196607. A negative low word must not spill into the high half.
std::int32_t pair(std::int32_t k) {  // words k and k + 1, low word first
    return word_pair_join(static_cast<std::int16_t>(word(k)),
                          static_cast<std::int16_t>(word(k + 1)));
}
// Both halves are 0x5A5A, which no numbered word reaches. An element written only in its low half
// therefore shows it: a word 5 stored there gives 0x5A5A0005, which the checks spell as the word
// or-ed with (KEPT & ~0xFFFF).
constexpr std::int32_t KEPT = 0x5A5A5A5A;  // an element a layout leaves alone

// Attributes of the tests.
constexpr attribute_key WIDE_INTS = attribute_key_make_plain(20, 1, VALUE_TYPE_INT32);
// Rows of two ints, so row r starts at element (r - 1) * 2. This tells the row arithmetic from the
// element arithmetic, which agree for a key of width 1.
constexpr attribute_key PAIR_INTS = attribute_key_make_plain(21, 2, VALUE_TYPE_INT32);
// Rows of two doubles. A double takes four words, so one row takes eight.
constexpr attribute_key DOUBLES = attribute_key_make_plain(22, 2, VALUE_TYPE_FLOAT64);
constexpr attribute_key TEXTS = KEY_TEXT_BIT | (23u << 5) | (1u << 16);
constexpr attribute_key TYPE1 = attribute_key_make_plain(24, 1, VALUE_TYPE_TYPE1);
constexpr attribute_key REFS = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);
// The same attribute as REFS apart from the inverse mode: the links that targets of REFS keep back
// to their referrers.
constexpr attribute_key REFS_BACK = attribute_key_make_reference(30, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key ONE_REF = attribute_key_make_reference(31, 0, INVERSE_MODE_FORWARD);
// Rows of five fields: a reference, 2 ints, 3 words, a double and a text.
constexpr std::int32_t FIELDS_NUMBER = 44;
constexpr attribute_key FIELD_ROWS =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | (FIELDS_NUMBER << 5) | (8u << 16);
// In each descriptor the second number counts values through the row from 1 (1, 2, 4, 7, 8), the
// third is the byte offset in the row record and the fourth the count of values. The three 16-bit
// words at byte 12 end at byte 18, and the double starts at byte 24, which is word 6. The text at
// byte 32 takes no words from a record, so a row is converted from 1 + 2 + 3 + 4 = 10 words.
constexpr field_descriptor row_fields_table[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                                 {0, 2, 4, 2, 0, FIELD_INT32},
                                                 {0, 4, 12, 3, 0, FIELD_WORDS16},
                                                 {0, 7, 24, 1, 0, FIELD_FLOAT64},
                                                 {0, 8, 32, 1, 0, FIELD_TEXT}};
// The labelled rows: the old key and the current one (attribute 470), twelve words a row.
constexpr attribute_key LABELLED_OLD = 7027394;
constexpr attribute_key LABELLED = 1784518;
// The ten ints and the last int are filled from 21 stored words: words 0 to 19 are joined in pairs
// into the ten ints, and word 20 goes alone to byte 44. The label becomes a text object at byte
// 40, which is word 10 of the row.
constexpr field_descriptor labelled_fields[] = {
    {0, 1, 0, 10, 0, FIELD_INT32}, {0, 11, 40, 1, 0, FIELD_TEXT}, {0, 12, 44, 1, 0, FIELD_INT32}};
// A row with its own layout in its second field (attribute 465): a reference, then 42 values.
constexpr attribute_key SPECIAL_ROWS = 69941411;
// The second field has 42 ints, but its words are not spread one to an element: the key has a
// layout of its own there, checked in the test for these rows.
constexpr field_descriptor special_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                               {0, 2, 4, 42, 0, FIELD_INT32}};
// The kind row of type-82 entities (attribute 489): the kind is the third word.
constexpr attribute_key KIND_ROW = 134429955;
// The second field starts at byte 4 and has two ints, so its second int is word 2 of the row. The
// tests write the kind there directly.
constexpr field_descriptor kind_fields[] = {{0, 1, 0, 1, 0, FIELD_REFERENCE},
                                            {0, 2, 4, 2, 0, FIELD_INT32}};
// A reference key replaced by a newer one (attribute 475).
constexpr attribute_key OLD_REFS = 134298977;
constexpr attribute_key NEW_REFS = 67190113;

// Records of type 90 keep attributes in their own fields (words 8 to 21).
constexpr std::int16_t INLINE_TYPE = 90;
constexpr attribute_key INLINE_INTS = attribute_key_make_plain(50, 3, VALUE_TYPE_INT32);
constexpr attribute_key INLINE_DOUBLES = attribute_key_make_plain(51, 1, VALUE_TYPE_FLOAT64);
constexpr attribute_key INLINE_SHORT = attribute_key_make_plain(52, 1, VALUE_TYPE_INT32);
constexpr attribute_key INLINE_REF = attribute_key_make_reference(53, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key INLINE_TYPE1 = attribute_key_make_plain(54, 1, VALUE_TYPE_TYPE1);
constexpr attribute_key SHORT_FIELD = 71712;
constexpr attribute_key NOT_KEPT = 146560;
constexpr attribute_key SIX_DOUBLES = 201588768;
// A piece gives the offset in the value's bytes, the byte offset in the entity record and a
// length; a piece of length 0 ends the list. Here bytes 0 to 7 of the value go to record byte 32
// (word 8) and bytes 8 to 11 to byte 48 (word 12), so three ints are split over two places.
constexpr inline_attribute_piece int_pieces[] = {{0, 32, 8}, {8, 48, 4}, {0, 0, 0}};
// The pieces need not rise in the record: the first two doubles go to byte 56 (word 14) and the
// third goes back to byte 40 (word 10). A conversion that ran straight on from the first piece
// would miss this.
constexpr inline_attribute_piece double_pieces[] = {{0, 56, 16}, {16, 40, 8}, {0, 0, 0}};
// Two bytes at byte 52, which is 16-bit element 26 of the record. INLINE_SHORT and SHORT_FIELD
// both use this place, but a row past the first raises a different code for each.
constexpr inline_attribute_piece short_pieces[] = {{0, 52, 2}, {0, 0, 0}};
constexpr inline_attribute_piece ref_pieces[] = {{0, 72, 4}, {0, 0, 0}};
// Six doubles from byte 80 end at byte 128, exactly the 32 words given to the record class in
// SetUp. The class must grow if these pieces do.
constexpr inline_attribute_piece six_pieces[] = {{0, 80, 48}, {48, 40, 8}, {0, 0, 0}};
// The entries form a chain by their last member, and a kind is registered with the entry its chain
// starts at. The second member is the number of values: three ints in 12 bytes, three doubles in
// 24, seven doubles in 56. NOT_KEPT has the real pieces of INLINE_INTS, so that a store under it
// would show in the record.
const inline_attribute inline_table[8] = {{INLINE_INTS, 3, 0, int_pieces, &inline_table[1]},
                                          {INLINE_DOUBLES, 3, 0, double_pieces, &inline_table[2]},
                                          {INLINE_SHORT, 1, 0, short_pieces, &inline_table[3]},
                                          {SHORT_FIELD, 1, 0, short_pieces, &inline_table[4]},
                                          {INLINE_REF, 1, 0, ref_pieces, &inline_table[5]},
                                          {INLINE_TYPE1, 1, 0, int_pieces, &inline_table[6]},
                                          {NOT_KEPT, 2, 0, int_pieces, &inline_table[7]},
                                          {SIX_DOUBLES, 7, 0, six_pieces, nullptr}};

// The name entries and the kind registrations take the addresses of these ids, so they live
// outside the fixture, which is made anew for each test. SetUp gives them their values.
class_id field_row_class = CLASS_NONE;
class_id labelled_row_class = CLASS_NONE;
class_id special_row_class = CLASS_NONE;
class_id kind_row_class = CLASS_NONE;
class_id inline_record_class = CLASS_NONE;
// Indexed by attribute number. The bind in SetUp is given a bare pointer to the entries, so keep
// the size fixed once it has run.
std::vector<attribute_name_entry> names(ATTRIBUTE_NUMBERS);

// Each test has one open model whose entities go by record number. A test makes entities with
// entity(), gives them marked attributes with ints(), feeds words in with convert(), and reads the
// result back through refs_of(), row_of() or the record's own words.
class WordRecords : public testing::Test {
protected:
    void SetUp() override {
        start();
        a = model("old_model");
        store_open_container_set(a.tag);
        record_number_mode_set(1);
        // The word count of a row class must cover the last byte its descriptors reach. The text
        // at byte 32 needs 9 words here; the int at byte 44 needs 12 for the labels, 4 + 42 * 4 =
        // 172 bytes need 43 for the special rows, and 4 + 2 * 4 need 3 for the kind row.
        field_row_class = class_define("test_field_row", CLASS_NONE, 9);
        // Words that hold an object instead of a number are marked by position: word 0 is the
        // reference, and word 8 is the text at byte 32 of the descriptors. Moving a field means
        // changing both places.
        class_word_kinds_set(field_row_class, 0, 1, WORD_REF);
        class_word_kinds_set(field_row_class, 8, 1, WORD_OWNED);
        labelled_row_class = class_define("test_labelled_row", CLASS_NONE, 12);
        class_word_kinds_set(labelled_row_class, 10, 1, WORD_OWNED);
        special_row_class = class_define("test_special_row", CLASS_NONE, 43);
        class_word_kinds_set(special_row_class, 0, 1, WORD_REF);
        kind_row_class = class_define("test_kind_row", CLASS_NONE, 3);
        // The record class extends the general entity record, and the pieces of the inline table
        // address bytes from the start of the whole record.
        inline_record_class = class_define("test_inline_record", entity_record_class(), 32);
        names[FIELDS_NUMBER] = {"fields", &field_row_class, row_fields_table, {}, 5};
        names[attribute_key_number(LABELLED)] = {
            "labels", &labelled_row_class, labelled_fields, {}, 3};
        names[attribute_key_number(SPECIAL_ROWS)] = {
            "special", &special_row_class, special_fields, {}, 2};
        names[attribute_key_number(KIND_ROW)] = {"kind", &kind_row_class, kind_fields, {}, 2};
        attribute_tables_bind(names.data(), attribute_key_pairs());
        entity_kind_register(INLINE_TYPE, -1, &inline_record_class, inline_table);
        // Type 3 enters the chain at its last entry, whose next pointer is null, so its records
        // keep only SIX_DOUBLES and none of the attributes of type 90.
        entity_kind_register(3, -1, &inline_record_class, &inline_table[7]);
    }

    // The entity of a record number, made in record-number mode.
    persistent_object* entity(std::uint32_t number, std::int32_t type, std::int32_t subtype = 0) {
        // Making an entity is also how a test lets a record arrive: references to the number that
        // were left on a placeholder are completed by this call.
        return container_create_entity(a.record, number, type, subtype);
    }
    // An int attribute of `elements` elements, each KEPT.
    static void ints(persistent_object* entity, attribute_key key, std::int32_t elements) {
        // The size is given in elements and turned into rows by the key: 6 elements of PAIR_INTS
        // are 3 rows. Tests often make the attribute larger than the record, so that elements
        // behind it can be checked too.
        std::int32_t first = 0;
        const std::int32_t rows = attribute_key_rows(key, elements);
        persistent_object* node = attr_find_or_create(entity, key, rows, &first);
        const std::vector<std::int32_t> kept(static_cast<std::size_t>(elements), KEPT);
        // Values are set through the key of the node's own kind and not the attribute key, for the
        // whole range from element 0.
        attr_array_set(node, attribute_node_value_key(attribute_node_kind_of(node)), 0, elements,
                       kept.data());
    }
    // Converts the words under the key from the row, out of a block of exactly their size.
    static void convert(std::uint32_t number, attribute_key key, std::int32_t row, std::int32_t n,
                        const std::vector<std::int16_t>& words) {
        // A vector may have spare room behind its last word, where a read past the record would go
        // unnoticed. In a block of the exact size the record ends where the block ends. Empty
        // input still gets one element, so there is a block to pass. The row count n is not
        // derived from the words: the caller must keep the two in step.
        const std::unique_ptr<std::int16_t[]> exact(
            new std::int16_t[words.size() + (words.empty() ? 1 : 0)]);
        std::copy(words.begin(), words.end(), exact.get());
        attr_convert_words(&number, &key, &row, &n, exact.get());
    }
    // One tag for each row in row order, 0 for a row without a target. Rows are read through the
    // store each time, so calling this again after a record has arrived shows the completed
    // reference.
    static std::vector<entity_tag> refs_of(persistent_object* entity, attribute_key key) {
        const entity_tag tag = entity_record_tag(entity);
        const std::int32_t rows = attr_value_count(&tag, &key);
        std::vector<entity_tag> targets(static_cast<std::size_t>(rows));
        const std::int32_t one = 1;
        if (rows > 0) attr_get_ref_rows(&tag, &key, &one, &rows, targets.data());
        return targets;
    }
    // Rows count from 1. The tests read the row's 32-bit words directly, and word k is byte 4 * k
    // of the field descriptors.
    static persistent_object* row_of(persistent_object* entity, attribute_key key,
                                     std::int32_t row) {
        const entity_tag tag = entity_record_tag(entity);
        return attr_row_pointer(tag, key, row, 1);
    }

    Model a;
};

// ---- Fixed layouts ------------------------------------------------------------------------------

TEST_F(WordRecords, FixedLayoutsPutEachWordInItsElement) {
    struct Check {
        std::int32_t element;
        std::int32_t value;
    };
    // `first` counts elements and `count` words, and the loop below divides both by the key's
    // width to get rows, so both must be multiples of it. For 4403808, of width 67, first 67
    // becomes row 2 and count 67 becomes one row.
    struct Case {
        const char* name;
        attribute_key key;
        std::int32_t type, subtype;
        std::int32_t elements;      // of the attribute
        std::int32_t first;         // element the record starts at
        std::int32_t count;         // words of the record
        std::vector<Check> checks;  // elements counted from `first`
    };
    // Gives the same number as pair(), since copying two words byte for byte on a little-endian
    // machine puts the first in the low half. The separate name marks the raw spans. A span
    // starting at word s fills element s + i from words s + 2i and s + 2i + 1: in type 53 subtype
    // 34, element 14 comes from word 5 + 2 * 9 = 23.
    const auto raw = [](std::int32_t k) { return pair(k); };  // a raw word span, two per element
    // An odd span ends with half an element. Type 131 copies words 20 to 94 raw: 37 pairs fill
    // elements 20 to 56, and word 94 goes into the low half of element 57, whose high half is
    // kept. Type 53 subtype 20 differs: its spans are cleared, so the rest reads 0. A cast to
    // unsigned with nothing or-ed in means zero extension, as in subtype 21, where word 48 is -49
    // and gives 65487.
    const std::vector<Case> cases = {
        {"146016: two pairs", 146016, 5, 0, 4, 0, 4, {{0, pair(0)}, {1, pair(2)}, {2, KEPT}}},
        {"146560: one pair", 146560, 5, 0, 2, 0, 2, {{0, pair(0)}, {1, KEPT}}},
        {"148608: one pair", 148608, 5, 0, 2, 0, 2, {{0, pair(0)}, {1, KEPT}}},
        {"1115680: 17 ordered words",
         1115680,
         5,
         0,
         34,
         0,
         34,
         {{0, pair(0)},
          {7, pair(14)},
          {8, static_cast<std::uint16_t>(word(16)) | (KEPT & ~0xFFFF)},
          {9, KEPT},
          {33, KEPT}}},
        {"4403808 at its second record",
         4403808,
         5,
         0,
         134,
         67,
         67,
         {{0, raw(0)},
          {19, raw(38)},
          {20, KEPT},
          {39, KEPT},
          {40, pair(40)},
          {41, pair(42)},
          {42, pair(44)},
          {43, KEPT},
          {46, word(46)},
          {56, word(56)},
          {57, raw(57)},
          {61, raw(65)},
          {62, KEPT}}},
        {"4601024",
         4601024,
         5,
         0,
         70,
         0,
         70,
         {{0, raw(0)},
          {23, raw(46)},
          {24, KEPT},
          {48, word(48)},
          {55, word(55)},
          {56, raw(56)},
          {61, raw(66)},
          {62, KEPT},
          {67, KEPT},
          {68, word(68)},
          {69, word(69)}}},
        {"6566208",
         6566208,
         5,
         0,
         100,
         0,
         100,
         {{0, raw(0)},
          {35, raw(70)},
          {36, KEPT},
          {72, word(72)},
          {91, word(91)},
          {92, KEPT},
          {93, pair(92)},
          {94, KEPT},
          {95, pair(94)},
          {96, word(96)},
          {99, word(99)}}},
        {"6566240",
         6566240,
         5,
         0,
         100,
         0,
         100,
         {{92, KEPT}, {93, pair(92)}, {94, word(94)}, {95, word(95)}, {99, word(99)}}},
        {"19674848: doubles, ints and text",
         19674848,
         5,
         0,
         300,
         0,
         300,
         {{0, raw(0)},
          {81, raw(162)},
          {82, KEPT},
          {163, KEPT},
          {164, word(164)},
          {199, word(199)},
          {200, raw(200)},
          {249, raw(298)},
          {250, KEPT},
          {299, KEPT}}},
        {"65600, type 53 subtype 34",
         65600,
         53,
         34,
         200,
         0,
         200,
         {{4, word(4)},
          {5, raw(5)},
          {14, raw(23)},
          {15, KEPT},
          {24, KEPT},
          {25, word(25)},
          {199, word(199)}}},
        {"65600, type 131",
         65600,
         131,
         0,
         95,
         0,
         95,
         {{19, word(19)},
          {20, raw(20)},
          {56, raw(92)},
          {57, static_cast<std::uint16_t>(word(94)) | (KEPT & ~0xFFFF)},
          {58, KEPT}}},
        {"65600, type 53 subtype 20",
         65600,
         53,
         20,
         89,
         0,
         89,
         {{50, word(50)},
          {51, raw(51)},
          {59, static_cast<std::uint16_t>(word(67))},
          {60, 0},
          {67, 0},
          {68, word(68)},
          {69, raw(69)},
          {77, static_cast<std::uint16_t>(word(85))},
          {85, 0},
          {86, word(86)},
          {88, word(88)}}},
        {"65600, type 53 subtype 22",
         65600,
         53,
         22,
         51,
         0,
         51,
         {{0, raw(0)},
          {8, static_cast<std::uint16_t>(word(16)) | (KEPT & ~0xFFFF)},
          {9, KEPT},
          {17, raw(17)},
          {34, raw(34)},
          {43, KEPT}}},
        {"65600, type 53 subtype 21 of two groups",
         65600,
         53,
         21,
         55,
         0,
         55,
         {{0, word(0)},
          {3, word(3)},
          {4, raw(4)},
          {21, raw(21)},
          {38, word(38)},
          {47, word(47)},
          {48, static_cast<std::uint16_t>(word(48))},
          {51, static_cast<std::uint16_t>(word(51))},
          {52, word(52)},
          {54, word(54)}}},
        {"65600, another type", 65600, 7, 0, 3, 0, 3, {{0, word(0)}, {2, word(2)}}},
        {"any other key", WIDE_INTS, 5, 0, 6, 2, 3, {{0, word(0)}, {2, word(2)}, {3, KEPT}}},
    };
    // A new entity for each case, because the layout of key 65600 is chosen by the type and
    // subtype an entity is made with.
    std::uint32_t number = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        persistent_object* made = entity(number, test.type, test.subtype);
        ints(made, test.key, test.elements);
        const std::int32_t width = attribute_key_width(test.key);
        convert(number, test.key, test.first / width + 1, test.count / width,
                numbered_words(test.count));
        const std::vector<std::int32_t> values = entitydb_test::int_elements(made, test.key);
        for (const Check& check : test.checks)
            EXPECT_EQ(values[static_cast<std::size_t>(test.first + check.element)], check.value)
                << "element " << check.element;
        ++number;
    }
}

// The loading path is tried with the order of the current file, and the exchanged order by calling
// words_to_ints_in_order with order word 0, so no file in the other order is needed.
TEST_F(WordRecords, OrderedWordsFollowTheByteOrderOfTheFile) {
    // A file in the reader's order (the order of every file read so far) keeps its words.
    persistent_object* made = entity(1, 5);
    // The key's width is 17, so 17 elements make one row and one row takes 17 words.
    ints(made, 1115680, 17);
    convert(1, 1115680, 1, 1, numbered_words(17));
    EXPECT_EQ(entitydb_test::int_elements(made, 1115680)[0], pair(0));

    // A file in the other order has each pair exchanged; an unpaired last word stays as it is.
    const std::vector<std::int16_t> words = numbered_words(5);
    std::int32_t swapped[3] = {KEPT, KEPT, KEPT};
    // The words are -1, 2, 3, -4, 5. The first pair is exchanged, so 2 becomes the low half and -1
    // the high half, giving 0xFFFF0002. The fifth word has no partner and lands in the low half of
    // the third element, making 0x5A5A0005.
    words_to_ints_in_order(swapped, words.data(), 5, 0);
    EXPECT_EQ(swapped[0], word_pair_join(static_cast<std::int16_t>(word(1)),
                                         static_cast<std::int16_t>(word(0))));
    EXPECT_EQ(swapped[1], word_pair_join(static_cast<std::int16_t>(word(3)),
                                         static_cast<std::int16_t>(word(2))));
    EXPECT_EQ(swapped[2], static_cast<std::uint16_t>(word(4)) | (KEPT & ~0xFFFF));
    // Any other order word is reported and nothing is copied.
    std::int32_t untouched[3] = {KEPT, KEPT, KEPT};
    // Code 65 is the generic error, used by the checks without a code of their own. Only 0 and 1
    // are order words.
    EXPECT_EQ(raised([&] { words_to_ints_in_order(untouched, words.data(), 5, 7); }), 65);
    EXPECT_EQ(untouched[0], KEPT);
}

TEST_F(WordRecords, Subtype33RecordsTakeAPairPerFlagSet) {
    persistent_object* made = entity(1, 53, 33);
    // More elements than the 25 words of the record, so that a store behind its last position
    // would have room to show up.
    ints(made, 65600, 60);
    // Words 7-10 hold the flags (ordered into elements 7 and 8): flags 0 and 33 are set.
    std::vector<std::int16_t> words = numbered_words(16);
    words[7] = 1;  // element 7, bit 0
    words[8] = 0;
    words[9] = 2;  // element 8, bit 1: flag 33
    words[10] = 0;
    // The record's length follows from its flags: 16 fixed words, two words for each of the two
    // flags set (words 16 to 19), a group of four ordered words (20 to 23) and one last word (24),
    // 25 in all. The ordered group fills only elements 20 and 21, so 22 and 23 keep their marks,
    // while word 24 still lands in element 24.
    for (const std::int16_t extra : {100, 101, 102, 103}) words.push_back(extra);  // the pairs
    for (const std::int16_t extra : {200, 201, 202, 203, 204}) words.push_back(extra);
    convert(1, 65600, 1, static_cast<std::int32_t>(words.size()), words);
    const std::vector<std::int32_t> values = entitydb_test::int_elements(made, 65600);
    EXPECT_EQ(values[15], word(15));
    EXPECT_EQ(values[16], 100);
    EXPECT_EQ(values[19], 103);
    EXPECT_EQ(values[20], word_pair_join(200, 201));  // the four ordered words after the pairs
    EXPECT_EQ(values[21], word_pair_join(202, 203));
    EXPECT_EQ(values[22], KEPT);
    EXPECT_EQ(values[24], 204);

    // With no flag set, 16 words end the record and 20 words end with one ordered group.
    std::vector<std::int16_t> plain = numbered_words(20);
    // The flags must be cleared by hand, since the numbered words at 7 to 10 are not zero and
    // would ask for pairs.
    plain[7] = plain[8] = plain[9] = plain[10] = 0;
    // Only n tells the two records apart, as both take their words from the same 20. Element 16
    // still held 100 from the flagged record, so finding pair(16) there shows that the four words
    // after the fixed part were read as an ordered group.
    convert(1, 65600, 1, 16, plain);
    convert(1, 65600, 1, 20, plain);
    EXPECT_EQ(entitydb_test::int_elements(made, 65600)[16], pair(16));
}

// A type-53 subtype-33 record whose flags ask for more pairs than its words hold was read past
// its end and written past the attribute. Found by reading the layout's length test, which came
// after the pairs were copied; the records here sit in blocks of exactly their size.
TEST_F(WordRecords, MalformedSubtype33RecordsAreRefusedBeforeAnyWordPastThem) {
    persistent_object* made = entity(1, 53, 33);
    // The key has one element to a row, and 40 elements are more than any of these records has
    // words. The refusal therefore comes from the layout and not from the row range check.
    ints(made, 65600, 40);
    std::vector<std::int16_t> flags_everywhere = numbered_words(18);
    // With -1 in all four flag words each bit of elements 7 and 8 is set, while only one pair of
    // words follows the 16 fixed ones.
    flags_everywhere[7] = flags_everywhere[8] = flags_everywhere[9] = flags_everywhere[10] = -1;
    // One flag needs 16 + 2 words, and an ordered group of four would bring the record to 22. The
    // case below cuts it to 20, which leaves two words after the pair, neither an end nor a whole
    // group.
    std::vector<std::int16_t> one_flag = numbered_words(22);
    one_flag[7] = 1;
    one_flag[8] = one_flag[9] = one_flag[10] = 0;
    struct Case {
        const char* name;
        std::vector<std::int16_t> words;
    } cases[] = {
        {"six words", numbered_words(6)},
        {"flags without the words after them", numbered_words(12)},
        {"every flag set, one pair of words", flags_everywhere},
        {"one flag, two words after the pair", {one_flag.begin(), one_flag.begin() + 20}},
    };
    for (const Case& test : cases) {
        // Taken before each conversion. An equal copy afterwards proves that the length was tested
        // before the first store, so a refused record leaves no partly converted attribute.
        const std::vector<std::int32_t> before = entitydb_test::int_elements(made, 65600);
        EXPECT_EQ(raised([&] {
                      convert(1, 65600, 1, static_cast<std::int32_t>(test.words.size()),
                              test.words);
                  }),
                  ENTITY_LAYOUT_LENGTH)
            << test.name;
        EXPECT_EQ(entitydb_test::int_elements(made, 65600), before) << test.name;
    }
}

TEST_F(WordRecords, RecordsThatDoNotFitTheirLayoutAreRefused) {
    // Three entities, so that each refusal has one cause: a plain type for the keys with a layout
    // of their own, a type-82 entity with a kind row, and a type-82 entity without one, which
    // gives the missing attribute code.
    persistent_object* plain_entity = entity(1, 5);
    persistent_object* kind_entity = entity(2, 82);
    persistent_object* other_kind = entity(3, 82);
    ints(plain_entity, 146016, 4);
    ints(plain_entity, 19674848, 600);
    ints(plain_entity, 4403808, 134);
    ints(kind_entity, 65600, 8);
    ints(other_kind, 65600, 8);
    std::int32_t row = 0;
    const entity_tag kind_tag = entity_record_tag(kind_entity);
    attr_list_append_row(&kind_tag, &KIND_ROW, &row);
    // The kind is set in the row's third word, the second int of its second field. A paired kind
    // needs at least two words, so a record of one is refused as too short.
    object_words(row_of(kind_entity, KIND_ROW, 1))[2] = 1;  // a paired kind
    struct Case {
        const char* name;
        std::uint32_t number;
        attribute_key key;
        std::int32_t row, count;
        message_code code;
    };
    // `count` is in rows, not words. Key 146016 has width 2, so count 1 passes two words where the
    // layout needs four. Its 4 elements are 2 rows, so row 2 with count 4 would end at row 5. Key
    // 146560 is never made on this entity, so it has no attribute to find.
    const Case cases[] = {
        {"146016 of two words", 1, 146016, 1, 1, 65},
        {"a kind record of one word", 2, 65600, 1, 1, ENTITY_KIND_RECORD_SHORT},
        {"a kind record at element 1", 2, 65600, 2, 2, ENTITY_KIND_RECORD_SHORT},
        {"no kind row", 3, 65600, 1, 2, ENTITY_NO_ATTRIBUTE},
        {"rows past the attribute", 1, 146016, 2, 4, ENTITY_BAD_ROW_RANGE},
        {"no entity for record 0", 0, 146016, 1, 4, ENTITY_TAG_ZERO},
        {"no attribute", 1, 146560, 1, 2, ENTITY_NO_ATTRIBUTE},
        {"a text key", 1, TEXTS, 1, 1, ENTITY_WORDS_TEXT_KEY},
        {"a type-1 key", 1, TYPE1, 1, 1, ENTITY_WORDS_VALUE_TYPE},
        {"an unnamed list key", 1, KEY_LIST_BIT | (3u << 16), 1, 1, ENTITY_BAD_KEY},
    };
    const entity_tag plain_tag = entity_record_tag(plain_entity);
    std::int32_t first = 0;
    const std::int32_t one = 1;
    // The text and type-1 attributes must exist, or the conversion could be refused for a missing
    // attribute before the value type mattered.
    attr_append_rows(&plain_tag, &TEXTS, &one, &first);
    attr_append_rows(&plain_tag, &TYPE1, &one, &first);
    // The list key has no attribute number bits and so uses entry 0. The entry is filled to let
    // the attribute be made; converting words under that key is still refused. The table is
    // shared, so the entry stays after this test.
    names[0] = {"unnamed", &kind_row_class, kind_fields, {}, 2};
    std::int32_t list_first = 0;
    attr_find_or_create(plain_entity, KEY_LIST_BIT | (3u << 16), 1, &list_first);
    for (const Case& test : cases)
        EXPECT_EQ(raised([&] {
                      // The block has as many words as the rows ask for, with at least one word to
                      // a row should a key's width be 0.
                      convert(
                          test.number, test.key, test.row, test.count,
                          numbered_words(test.count * std::max(1, attribute_key_width(test.key))));
                  }),
                  test.code)
            << test.name;

    // Through the converter itself, records of a length or place their layout does not allow.
    struct Direct {
        // Here `first` is an element counted from 0 and `count` a number of words, because the
        // converter is called below the routine that turns rows into elements.
        const char* name;
        attribute_key key;
        std::int32_t first, count;
        message_code code;
    };
    // The converter relies on its caller to check that the elements exist, so the attributes were
    // made large enough: 134 elements for 4403808, and 600 for 19674848, where 5 + 300 still fits.
    // What is refused is the length or the starting place.
    const Direct direct[] = {
        {"4403808 of 66 words", 4403808, 0, 66, ENTITY_LAYOUT_LENGTH},
        {"4403808 at element 1", 4403808, 1, 66, ENTITY_LAYOUT_LENGTH},
        {"19674848 past a whole record", 19674848, 0, 301, ENTITY_RECORD_RANGE},
        {"19674848 at element 5", 19674848, 5, 300, ENTITY_RECORD_RANGE},
    };
    for (const Direct& test : direct) {
        const std::vector<std::int16_t> words = numbered_words(test.count);
        const std::unique_ptr<std::int16_t[]> exact(new std::int16_t[words.size()]);
        std::copy(words.begin(), words.end(), exact.get());
        EXPECT_EQ(raised([&] {
                      attr_words_convert_ints(plain_entity, attr_node_get(plain_entity, test.key),
                                              test.first, test.count, exact.get());
                  }),
                  test.code)
            << test.name;
    }

    // A record range of two records converts the first and warns.
    FILE* messages = std::tmpfile();
    // The stream is put back before the results are compared, so that later messages go to their
    // usual place. The temporary file is closed only after its text has been searched.
    FILE* previous = message_stream();
    message_stream_set(messages);
    // 600 words are two whole records of 300, a multiple, so the range is accepted. Only elements
    // 0 to 299 can change: element 300 is the first of the second record and keeps its mark.
    attr_words_convert_ints(plain_entity, attr_node_get(plain_entity, 19674848), 0, 600,
                            numbered_words(600).data());
    message_stream_set(previous);
    const std::vector<std::int32_t> values = entitydb_test::int_elements(plain_entity, 19674848);
    EXPECT_EQ(values[164], word(164));
    EXPECT_EQ(values[300], KEPT);
    EXPECT_NE(testsupport::stream_text(messages).find("only the first is read"), std::string::npos);
    std::fclose(messages);
}

TEST_F(WordRecords, Type82EntitiesGoByTheKindTheirKindRowHolds) {
    // Makes the entity and its kind row before converting, because the layout of key 65600 is
    // looked up in that row when the words are converted.
    const auto made = [&](std::uint32_t number, std::int32_t kind) {
        persistent_object* record = entity(number, 82);
        ints(record, 65600, 4);
        std::int32_t row = 0;
        const entity_tag tag = entity_record_tag(record);
        attr_list_append_row(&tag, &KIND_ROW, &row);
        object_words(row_of(record, KIND_ROW, 1))[2] = static_cast<std::uint32_t>(kind);
        convert(number, 65600, 1, 4, numbered_words(4));
        return entitydb_test::int_elements(record, 65600);
    };
    // The same four words under two kinds. Kind 52 joins words 0 and 1 into element 0 and leaves
    // element 1 alone, so words 2 and 3 stay at their own positions; kind 4 stores each word by
    // itself.
    EXPECT_EQ(made(1, 52), (std::vector<std::int32_t>{pair(0), KEPT, word(2), word(3)}));
    EXPECT_EQ(made(2, 4), (std::vector<std::int32_t>{word(0), word(1), word(2), word(3)}));

    // A kind attribute of two rows is no single row.
    persistent_object* two_rows = entity(3, 82);
    ints(two_rows, 65600, 4);
    const entity_tag tag = entity_record_tag(two_rows);
    std::int32_t row = 0;
    attr_list_append_row(&tag, &KIND_ROW, &row);
    // The second row makes the kind ambiguous, so the record is refused without choosing one of
    // them.
    attr_list_append_row(&tag, &KIND_ROW, &row);
    EXPECT_EQ(raised([] { convert(3, 65600, 1, 4, numbered_words(4)); }),
              ENTITY_KIND_NOT_SINGLE_ROW);
}

TEST_F(WordRecords, ValuesByRowWidthSingleValuesAndDoubles) {
    persistent_object* made = entity(1, 5);
    ints(made, PAIR_INTS, 6);  // three rows of two
    // Row 2 of width 2 starts at element (2 - 1) * 2 = 2, and two rows take four words, filling
    // elements 2 to 5. Starting at row 3 instead would end at row 4 of 3.
    convert(1, PAIR_INTS, 2, 2, numbered_words(4));
    EXPECT_EQ(entitydb_test::int_elements(made, PAIR_INTS),
              (std::vector<std::int32_t>{KEPT, KEPT, word(0), word(1), word(2), word(3)}));
    EXPECT_EQ(raised([] { convert(1, PAIR_INTS, 3, 2, numbered_words(4)); }), ENTITY_BAD_ROW_RANGE);

    // A single int takes row 1 with one word only.
    const entity_tag tag = entity_record_tag(made);
    const std::int32_t one = 1, value = 0;
    std::int32_t appended = 0;
    attr_append_ints(&tag, &WIDE_INTS, &one, &value, &appended);
    convert(1, WIDE_INTS, 1, 1, {-7});
    std::int32_t back = 0;
    attr_get_int_rows(&tag, &WIDE_INTS, &one, &one, &back);
    EXPECT_EQ(back, -7);
    EXPECT_EQ(raised([] { convert(1, WIDE_INTS, 1, 2, {1, 2}); }), ENTITY_BAD_ROW_RANGE);

    // Doubles are copied raw, four words each.
    const double stored[4] = {0, 0, 0, 0};
    const std::int32_t two = 2;
    std::int32_t first = 0;
    // Two rows of two doubles, all 0. One row converted at row 2 takes 8 words and fills doubles 2
    // and 3, which are read back from row 1 on.
    attr_append_doubles(&tag, &DOUBLES, &two, stored, &first);
    const double given[2] = {1.5, -2.25e-300};
    std::vector<std::int16_t> words(8);
    std::memcpy(words.data(), given, sizeof given);
    convert(1, DOUBLES, 2, 1, words);
    double read[4] = {};
    attr_get_double_rows(&tag, &DOUBLES, &one, &two, read);
    // Exact comparison is right here: the bytes are copied and no arithmetic touches the value.
    EXPECT_EQ(read[2], 1.5);
    EXPECT_EQ(read[3], -2.25e-300);
    EXPECT_EQ(raised([&] { convert(1, DOUBLES, 2, 2, std::vector<std::int16_t>(16)); }),
              ENTITY_BAD_ROW_RANGE);
}

// ---- References, rows and old keys --------------------------------------------------------------

TEST_F(WordRecords, AnOldKeyEndsUnderItsCurrentKeyWithItsRows) {
    persistent_object* referrer = entity(1, 5);
    persistent_object* loaded = entity(2, 5);
    std::int32_t first = 0;
    attr_find_or_create(referrer, OLD_REFS, 3, &first);  // made under the old key
    // Row 2 names record 2 (loaded) and row 3 record 9, not read yet; row 1 stays empty.
    convert(1, OLD_REFS, 2, 2, {2, 9});
    // The node made under the old key is found only under the current one afterwards. Its three
    // rows came along, including row 1, to which no words were given.
    EXPECT_EQ(attr_node_find(referrer, OLD_REFS), nullptr);
    const std::vector<entity_tag> rows = refs_of(referrer, NEW_REFS);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], 0u);
    EXPECT_EQ(rows[1], entity_record_tag(loaded));
    const entity_tag placeholder = placeholder_table_entry(9);
    EXPECT_EQ(rows[2], placeholder);
    persistent_object* waiting = record_of(placeholder);
    ASSERT_NE(entity_record_first_node(waiting), nullptr);
    // The placeholder notes the attribute that waits on it, and it must note the current key: the
    // node no longer exists under the old one, so completing the reference by that key would not
    // find it.
    EXPECT_EQ(object_words(entity_record_first_node(waiting))[BACK_REFERENCE_WORD_KEY], NEW_REFS);
    // Record 9 arrives: the reference is completed.
    persistent_object* nine = entity(9, 5);
    // The row is read again through the store, and the tag is now the arrived entity's instead of
    // the placeholder's.
    EXPECT_EQ(refs_of(referrer, NEW_REFS)[2], entity_record_tag(nine));

    // Words under an old key whose attribute already has the current key go to it; a single
    // reference takes row 1 only.
    convert(1, OLD_REFS, 1, 1, {2});
    EXPECT_EQ(refs_of(referrer, NEW_REFS)[0], entity_record_tag(loaded));
    attr_find_or_create(referrer, ONE_REF, 1, &first);
    convert(1, ONE_REF, 1, 1, {9});
    EXPECT_EQ(refs_of(referrer, ONE_REF), std::vector<entity_tag>{entity_record_tag(nine)});
    // One row exists, so two rows from row 1 end outside it. The next line does the same at the
    // end of three rows: row 3 with count 2 would need row 4.
    EXPECT_EQ(raised([] { convert(1, ONE_REF, 1, 2, {9, 9}); }), ENTITY_BAD_ROW_RANGE);
    EXPECT_EQ(raised([] { convert(1, OLD_REFS, 3, 2, {2, 2}); }), ENTITY_BAD_ROW_RANGE);
}

TEST_F(WordRecords, ListRowsAreConvertedFieldByField) {
    persistent_object* referrer = entity(1, 5);
    persistent_object* loaded = entity(2, 5);
    const double value = 2.5;
    // Each row: the reference, two ints, three words, a double (4 words): 10 words.
    std::vector<std::int16_t> words = {2, -3, 4,  11, 12, 13, 0, 0, 0, 0,
                                       8, 5,  -6, 21, 22, 23, 0, 0, 0, 0};
    // The double takes words 6 to 9 of its row, after the reference, two ints and three words. The
    // second row starts at word 10, so its double is at word 16.
    std::memcpy(&words[6], &value, 8);
    std::memcpy(&words[16], &value, 8);
    std::int32_t first_row = 0;
    const std::uint32_t number = 1;
    const std::int32_t two = 2;
    // The count is in rows, and the words of each row follow straight after those of the row
    // before. No attribute exists yet, so the first appended row is row 1.
    attr_append_words(&number, &FIELD_ROWS, &two, words.data(), &first_row);
    EXPECT_EQ(first_row, 1);
    persistent_object* first = row_of(referrer, FIELD_ROWS, 1);
    persistent_object* second = row_of(referrer, FIELD_ROWS, 2);
    EXPECT_EQ(object_at(object_words(first)[0]), loaded);
    EXPECT_EQ(static_cast<std::int32_t>(object_words(first)[1]), -3);
    EXPECT_EQ(object_words(first)[2], 4u);
    // The three 16-bit values are stored unwidened from byte 12 on, two to a 32-bit word, so they
    // are read as halves from word 3.
    const auto* halves = reinterpret_cast<const std::int16_t*>(object_words(first) + 3);
    EXPECT_EQ(halves[0], 11);
    EXPECT_EQ(halves[2], 13);
    double back = 0;
    std::memcpy(&back, object_words(first) + 6, 8);
    EXPECT_EQ(back, 2.5);
    EXPECT_EQ(static_cast<std::int32_t>(object_words(second)[2]), -6);
    // Record 8 is not read yet: its placeholder waits at row index 1.
    persistent_object* placeholder = object_at(object_words(second)[0]);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(entity_record_type(placeholder), 0);
    // The reference word of the row leads to the placeholder until now. Making record 8 completes
    // it, and the same word of the same row then leads to the new entity.
    persistent_object* eight = entity(8, 5);
    EXPECT_EQ(object_at(object_words(second)[0]), eight);

    EXPECT_EQ(raised([] { convert(1, FIELD_ROWS, 2, 2, numbered_words(20)); }),
              ENTITY_BAD_ROW_RANGE);
}

TEST_F(WordRecords, LabelledRowsOfTheOldKeyTakeALowerCaseLabel) {
    persistent_object* made = entity(1, 5);
    const std::uint32_t number = 1;
    const std::int32_t two = 2;
    // Two stored rows of 107 words each: 21 values, then an 86-character label.
    std::vector<std::int16_t> words(214, 0);
    // The second stored row starts at word 107. Its values are the first row's with the sign
    // turned, so a row read at the wrong place or without its sign shows.
    for (std::int32_t k = 0; k < 21; ++k) {
        words[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k + 1);
        words[static_cast<std::size_t>(107 + k)] = static_cast<std::int16_t>(-(k + 1));
    }
    // The label is 86 characters filled up with blanks, two characters to a word. It takes 43
    // words from word 21 of the row, and the remaining words up to 107 stay 0.
    const auto label = [&](std::size_t at, const std::string& text) {
        std::string padded = text;
        padded.resize(86, ' ');
        std::memcpy(&words[at + 21], padded.data(), padded.size());
    };
    label(0, "Outer WALL Left");
    // A label of full length has no blank to stop at, so the conversion must end it by its length.
    label(107, std::string(86, 'X'));
    std::int32_t first_row = 0;
    attr_append_words(&number, &LABELLED_OLD, &two, words.data(), &first_row);
    EXPECT_EQ(attr_node_find(made, LABELLED_OLD), nullptr);
    persistent_object* first = row_of(made, LABELLED, 1);
    persistent_object* second = row_of(made, LABELLED, 2);
    // Stored words 0 and 1 are 1 and 2, joined to 2 * 65536 + 1 = 131073. The tenth int takes
    // words 18 and 19, and word 20, the value 21, is sign-extended alone into the last field.
    EXPECT_EQ(object_words(first)[0], static_cast<std::uint32_t>(word_pair_join(1, 2)));
    EXPECT_EQ(object_words(first)[9], static_cast<std::uint32_t>(word_pair_join(19, 20)));
    EXPECT_EQ(object_words(first)[11], 21u);
    // The 71 blanks that filled the label up are gone, and the letters are lower case.
    EXPECT_STREQ(text_record_chars(object_at(object_words(first)[10])), "outer wall left");
    EXPECT_EQ(static_cast<std::int32_t>(object_words(second)[11]), -21);
    EXPECT_EQ(std::string(text_record_chars(object_at(object_words(second)[10]))),
              std::string(86, 'x'));
}

TEST_F(WordRecords, RowsWithALayoutOfTheirOwnInTheirSecondField) {
    persistent_object* made = entity(1, 5);
    persistent_object* loaded = entity(2, 5);
    std::vector<std::int16_t> words = numbered_words(43);
    words[0] = 2;  // the reference field: record 2
    std::int32_t first_row = 0;
    const std::uint32_t number = 1;
    const std::int32_t one = 1;
    attr_append_words(&number, &SPECIAL_ROWS, &one, words.data(), &first_row);
    persistent_object* row = row_of(made, SPECIAL_ROWS, 1);
    EXPECT_EQ(object_at(object_words(row)[0]), loaded);
    // The second field starts at word 1 of the row. Its element i takes words 1 + 2i and 2 + 2i,
    // so elements 0 to 19 use up words 1 to 40. The last two words keep their own positions,
    // elements 40 and 41, and the elements between stay 0 as in the new row.
    const std::uint32_t* values = object_words(row) + 1;
    EXPECT_EQ(values[0], static_cast<std::uint32_t>(pair(1)));  // words 1-40 raw
    EXPECT_EQ(values[19], static_cast<std::uint32_t>(pair(39)));
    EXPECT_EQ(values[20], 0u);  // left as it was
    EXPECT_EQ(static_cast<std::int32_t>(values[40]), word(41));
    EXPECT_EQ(static_cast<std::int32_t>(values[41]), word(42));
}

// ---- Attributes in the record's own fields ------------------------------------------------------

TEST_F(WordRecords, InlineAttributesFillTheRecordsPieces) {
    persistent_object* made = entity(1, INLINE_TYPE);
    persistent_object* target = entity(2, 5);
    // Three ints over a piece of 8 bytes at word 8 and one of 4 at word 12, sign-extended.
    convert(1, INLINE_INTS, 1, 1, {-1, 2, -3});
    // Words 8, 9 and 12 are bytes 32, 36 and 48 of int_pieces: the third int goes to the second
    // piece. Each 16-bit word is widened before it is laid over the pieces.
    EXPECT_EQ(static_cast<std::int32_t>(object_words(made)[8]), -1);
    EXPECT_EQ(object_words(made)[9], 2u);
    EXPECT_EQ(static_cast<std::int32_t>(object_words(made)[12]), -3);
    // Doubles raw over pieces of 16 and 8 bytes.
    const double values[3] = {1.25, -8.0, 3.5};
    std::vector<std::int16_t> words(12);
    std::memcpy(words.data(), values, sizeof values);
    convert(1, INLINE_DOUBLES, 1, 3, words);
    double back[3] = {};
    // The first piece begins at word 14 (byte 56) and has two doubles; the third double is at word
    // 10 (byte 40). Copying by memcpy avoids reading doubles through 32-bit words.
    std::memcpy(&back[0], object_words(made) + 14, 16);
    std::memcpy(&back[2], object_words(made) + 10, 8);
    EXPECT_EQ(back[0], 1.25);
    EXPECT_EQ(back[1], -8.0);
    EXPECT_EQ(back[2], 3.5);
    // A 16-bit field takes one word; a reference field the record number's entity.
    convert(1, INLINE_SHORT, 1, 1, {-2});
    EXPECT_EQ(reinterpret_cast<const std::int16_t*>(object_words(made))[26], -2);
    convert(1, INLINE_REF, 1, 1, {2});
    EXPECT_EQ(object_at(object_words(made)[18]), target);
    convert(1, INLINE_REF, 1, 1, {12});
    persistent_object* placeholder = object_at(object_words(made)[18]);
    EXPECT_EQ(entity_record_type(placeholder), 0);
    EXPECT_EQ(object_at(object_words(made)[18]), placeholder);
    persistent_object* twelve = entity(12, 5);
    // The word in the record is completed when record 12 arrives, just as a row of a separate
    // attribute would be.
    EXPECT_EQ(object_at(object_words(made)[18]), twelve);
    // Key 146560 keeps nothing in the record.
    const std::vector<std::uint32_t> before(object_words(made), object_words(made) + 24);
    convert(1, NOT_KEPT, 1, 2, {9, 9});
    // The copy covers words 8, 9 and 12, the places its pieces name, so a store would be seen. The
    // call itself succeeds.
    EXPECT_EQ(std::vector<std::uint32_t>(object_words(made), object_words(made) + 24), before);

    struct Case {
        const char* name;
        attribute_key key;
        std::int32_t row, n;
        message_code code;
    };
    // The pieces give the limits. INLINE_INTS has three values, so two rows of three do not fit,
    // and INLINE_REF has one. Key 71712 past its first value has a code of its own, unlike
    // INLINE_SHORT at the same two bytes.
    const Case cases[] = {
        {"ints past the record's values", INLINE_INTS, 1, 2, ENTITY_BAD_ROW_RANGE},
        {"row 0", INLINE_INTS, 0, 1, ENTITY_BAD_ROW_RANGE},
        {"a reference at row 2", INLINE_REF, 2, 1, ENTITY_BAD_ROW_RANGE},
        {"two words for a 16-bit field", INLINE_SHORT, 1, 2, ENTITY_BAD_ROW_RANGE},
        {"key 71712 past its first value", SHORT_FIELD, 2, 1, ENTITY_SHORT_FIELD_PLACE},
        {"type-1 values", INLINE_TYPE1, 1, 1, ENTITY_WORDS_VALUE_TYPE},
    };
    for (const Case& test : cases)
        EXPECT_EQ(raised([&] { convert(1, test.key, test.row, test.n, numbered_words(8)); }),
                  test.code)
            << test.name;
}

TEST_F(WordRecords, Type3EntitiesKeepAtMostSixDoublesUnderKey201588768) {
    persistent_object* made = entity(1, 3);
    std::vector<double> values(8);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k) + 0.5;
    std::vector<std::int16_t> words(32);
    std::memcpy(words.data(), values.data(), 64);
    // The low word of 0.5 is 0, the same as in a new record, so an unwritten first double could
    // pass half of its check. The mark makes sure that word 20 was really stored.
    object_words(made)[20] = 0xCCCCCCCC;
    // Eight doubles are 32 words. The first six go to bytes 80 to 127, words 20 to 31, although
    // the table entry has seven values with a piece for the last one.
    convert(1, SIX_DOUBLES, 1, 8, words);
    double back[6] = {};
    std::memcpy(back, object_words(made) + 20, 48);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(back[k], values[k]) << k;
    EXPECT_EQ(object_words(made)[10], 0u);  // the seventh double is not stored
}

// ---- References put by record number ------------------------------------------------------------

TEST_F(WordRecords, ReferencesPutByRecordNumberKeepTheInverseLinks) {
    persistent_object* referrer = entity(1, 5);
    persistent_object* first_target = entity(2, 5);
    persistent_object* second_target = entity(3, 5);
    std::int32_t first = 0;
    attr_find_or_create(referrer, REFS, 2, &first);
    // Calls the routine with one inverse key for all cases, since the targets of REFS keep their
    // links under REFS_BACK.
    const auto put = [](std::uint32_t number, attribute_key key, std::int32_t row,
                        std::uint32_t target) {
        attr_put_ref_by_record_number(&number, &key, &REFS_BACK, &row, &target);
    };
    // A target without the inverse attribute counts as having no links, so the node is looked up
    // before its rows are counted.
    const auto back_rows = [](persistent_object* target) {
        const entity_tag tag = entity_record_tag(target);
        return attr_node_find(target, REFS_BACK) != nullptr ? attr_value_count(&tag, &REFS_BACK)
                                                            : 0;
    };
    put(1, REFS, 2, 2);
    EXPECT_EQ(refs_of(referrer, REFS)[1], entity_record_tag(first_target));
    EXPECT_EQ(back_rows(first_target), 1);
    // Replacing a target changes three places: the row, the old target's inverse links and the new
    // target's. Leaving out the old one would leave a link from an entity no longer referred to.
    put(1, REFS, 2, 3);  // the old target loses its link, the new one gains it
    EXPECT_EQ(refs_of(referrer, REFS)[1], entity_record_tag(second_target));
    EXPECT_EQ(back_rows(first_target), 0);
    EXPECT_EQ(back_rows(second_target), 1);
    // Putting the same target again must not add a second inverse row, or the count would become 2
    // with one reference behind it.
    put(1, REFS, 2, 3);  // the same target again: nothing changes
    EXPECT_EQ(back_rows(second_target), 1);

    // A record not read yet: the placeholder waits, and the reference follows the record.
    put(1, REFS, 1, 20);
    persistent_object* twenty = entity(20, 5);
    // Row 1 was put on the placeholder of record 20 and follows the record once it is made. Row 2
    // keeps its own target.
    EXPECT_EQ(refs_of(referrer, REFS)[0], entity_record_tag(twenty));

    // Record number 0 takes the target away.
    put(1, REFS, 2, 0);
    EXPECT_EQ(refs_of(referrer, REFS)[1], 0u);
    // Clearing the row also removes the inverse link, so record 3 no longer lists the referrer.
    EXPECT_EQ(back_rows(second_target), 0);

    // The attribute has two rows, so row 3 is refused; unlike the append routine, this one adds no
    // rows. The int key has no reference to set, and record number 0 names no referrer, although 0
    // is allowed as a target.
    EXPECT_EQ(raised([&] { put(1, REFS, 3, 2); }), ENTITY_BAD_ROW);
    EXPECT_EQ(raised([&] { put(1, WIDE_INTS, 1, 2); }), ENTITY_BAD_KEY);
    EXPECT_EQ(raised([&] { put(0, REFS, 1, 2); }), ENTITY_TAG_ZERO);
}

TEST_F(WordRecords, ReferencesPutByRecordNumberIntoListRows) {
    persistent_object* referrer = entity(1, 5);
    persistent_object* target = entity(2, 5);
    const entity_tag tag = entity_record_tag(referrer);
    std::int32_t row = 0;
    // The row must exist before a reference is put into it: row 2 is refused below because only
    // this one was appended.
    attr_list_append_row(&tag, &FIELD_ROWS, &row);
    const std::uint32_t number = 1, target_number = 2;
    const std::int32_t one = 1, two = 2;
    // The inverse key has the list attribute's number, so the target's link names the attribute
    // whose rows refer to it.
    const attribute_key inverse =
        attribute_key_make_reference(FIELDS_NUMBER, 0, INVERSE_MODE_INVERSE);
    attr_put_ref_by_record_number(&number, &FIELD_ROWS, &inverse, &one, &target_number);
    // In a list row the reference goes into the row's reference field, word 0, and the inverse
    // link is made just as for a plain reference attribute.
    EXPECT_EQ(object_at(object_words(row_of(referrer, FIELD_ROWS, 1))[0]), target);
    EXPECT_NE(attr_node_find(target, inverse), nullptr);
    EXPECT_EQ(raised([&] {
                  attr_put_ref_by_record_number(&number, &FIELD_ROWS, &inverse, &two,
                                                &target_number);
              }),
              ENTITY_BAD_ROW);
}

}  // namespace
