/*
 * Builds notes and dimensions with chosen subtypes, keys and lists, runs annotation_repair_pass
 * over them and compares what is stored afterwards. The fixture first defines the attributes the
 * keys need, then offers helpers that add rows and read back subtypes, texts and the repair
 * working set. In most tests the entities of a table are all made before one shared pass, so each
 * must come out right in the presence of the others. The text cut is also tested by itself,
 * without entities.
 */
#include "graphics/display/annotation_repair.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves_testing.h"
#include "curves/curves.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "graphics/display/gcontext.h"

namespace {

// The selecting key comes first, as in the repair pass. The second set is made from this one by
// exchanging that first entry for SET_B_SELECTOR.
constexpr attribute_key SET_A_KEYS[] = {1460898, 608704, 0x4c2e4b23, 1901218, 0x40010061};
constexpr attribute_key SET_B_SELECTOR = 3099266;

class AnnotationRepair : public curves_testing::CurveEntities {
protected:
    void SetUp() override {
        CurveEntities::SetUp();
        set_begin_1();
        // Older notes keep rows under list keys of their own: their rows take the row class of
        // the item records.
        annotation_attributes_define();
        // Read after annotation_attributes_define, which sets up the item records' entry. Being
        // static, the copy is made in the first SetUp and lives until the program ends.
        static const attribute_name_entry rows_entry =
            attribute_name_table()[attribute_key_number(annotation_keys::item_records())];
        for (const attribute_key key :
             {SET_A_KEYS[0], SET_A_KEYS[2], SET_A_KEYS[3], SET_B_SELECTOR})
            if (attribute_name_table()[attribute_key_number(key)].row_class == nullptr)
                attribute_name_define(attribute_key_number(key), rows_entry);
    }
    // One value under the key, of whatever form the key takes.
    void give(entity_tag tag, attribute_key key) {
        // The classification only counts rows, so the contents do not matter: a list key gets a
        // bare row, a reference key a new point, and another key as many ones as it is wide, which
        // makes one row.
        if (attribute_key_is_list(key)) {
            std::int32_t row = 0;
            attr_list_append_row(&tag, &key, &row);
        } else if (attribute_key_is_reference(key)) {
            add_ref(tag, key, make(CLASS_POINT.value));
        } else {
            append_ints(tag, key, std::vector<std::int32_t>(attribute_key_width(key), 1));
        }
    }
    entity_tag note(std::int32_t subtype, std::vector<attribute_key> keys) {
        const entity_tag tag = make(CLASS_NOTE.value, subtype);
        for (const attribute_key key : keys) give(tag, key);
        return tag;
    }
    static void add_ref(entity_tag tag, attribute_key key, entity_tag target) {
        // The inverse key makes the append record a back link on the target too; the test of
        // dimension links counts such rows.
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &one, &target, &first);
    }
    static bool queued(entity_tag tag) { return set_member_find(tag) != 0; }
    static std::int32_t subtype(entity_tag tag) { return entity_subtype_code(&tag); }
    static std::string first_text(entity_tag tag) {
        const std::int32_t row = 1;
        char text[TEXT_ITEM_CAPACITY + 1] = {};
        std::int32_t length = 0;
        annotation_item_text_get(&tag, &row, 1, &length, text);
        // Built with the returned length, so the end code is part of the string and the
        // comparisons see it.
        return std::string(text, length);
    }
    void text_note(entity_tag tag, const char* line) {
        annotation_text_item item = {0, 1, 0, {1, 0, 0, 0, 3, 1, 0.5, 1, 1, 1}};
        // The line is stored as given, without an end code added, so a case can start from a text
        // that lacks one.
        const char* lines[] = {line};
        annotation_text_item_append(&tag, &item, 1, lines);
    }
    static std::int32_t rows(entity_tag tag, attribute_key key) {
        return attr_value_count(&tag, &key);
    }
};

TEST_F(AnnotationRepair, UnclassifiedNotesTakeTheSubtypeOfACompleteKeySet) {
    const std::vector<attribute_key> all(std::begin(SET_A_KEYS), std::end(SET_A_KEYS));
    std::vector<attribute_key> one_missing = all;
    // Takes out the third key and leaves the selecting key in front. The note is therefore judged
    // by the first set, found incomplete and queued, while a note with no selecting key stays
    // unclassified without being queued.
    one_missing.erase(one_missing.begin() + 2);
    std::vector<attribute_key> set_b = all;
    set_b[0] = SET_B_SELECTOR;
    struct Case {
        const char* what;
        std::vector<attribute_key> keys;
        std::int32_t want_subtype;
        bool want_queued;
    } const cases[] = {
        {"set A complete", all, NOTE_PLAIN, false},
        {"set A without one key", one_missing, NOTE_UNCLASSIFIED, true},
        {"set B complete", set_b, NOTE_KEYED, false},
        {"no selecting key", {608704, 1901218}, NOTE_UNCLASSIFIED, false},
    };
    std::vector<entity_tag> notes;
    for (const Case& c : cases) notes.push_back(note(NOTE_UNCLASSIFIED, c.keys));
    annotation_repair_pass();
    for (std::size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(subtype(notes[k]), cases[k].want_subtype) << cases[k].what;
        EXPECT_EQ(queued(notes[k]), cases[k].want_queued) << cases[k].what;
    }
}

TEST_F(AnnotationRepair, AKeyedNoteMissingOneOfItsKeysIsQueued) {
    std::vector<attribute_key> keys = {608704, 0x4c2e4b23, SET_B_SELECTOR, 1901218, 0x40010061};
    const entity_tag whole = note(NOTE_KEYED, keys);
    // Drops 0x40010061, the last key tested, so the check has to run through the whole set to
    // notice. The subtype is given outright, so no classification takes part.
    keys.pop_back();
    const entity_tag short_of_one = note(NOTE_KEYED, keys);
    annotation_repair_pass();
    EXPECT_FALSE(queued(whole));
    EXPECT_TRUE(queued(short_of_one));
}

TEST_F(AnnotationRepair, TheFirstTextIsCutToItsFirstLineAndEndedByTheEndCode) {
    const std::string ended = std::string("ab") + TEXT_END_CODE;
    // The first four cases end as "ab" and the end code by different ways. The last keeps its line
    // feed, because a NOTE_LISTED note has its lists trimmed but not its text.
    struct Case {
        const char* what;
        std::int32_t subtype;
        std::string text, want;
    } const cases[] = {
        {"a line feed", NOTE_PLAIN, "ab\ncd", ended},
        {"returns are dropped", NOTE_LISTED_TEXT, "a\rb\r\ncd", ended},
        {"no end code", NOTE_PLAIN, "ab", ended},
        {"already whole", NOTE_PLAIN, ended, ended},
        {"another subtype", NOTE_LISTED, "ab\ncd", "ab\ncd"},
    };
    std::vector<entity_tag> notes;
    for (const Case& c : cases) {
        notes.push_back(make(CLASS_NOTE.value, c.subtype));
        text_note(notes.back(), c.text.c_str());
    }
    annotation_repair_pass();
    for (std::size_t k = 0; k < notes.size(); ++k)
        EXPECT_EQ(first_text(notes[k]), cases[k].want) << cases[k].what;

    // A note without a text item gets one holding only the end code.
    const entity_tag bare = make(CLASS_NOTE.value, NOTE_PLAIN);
    // Called directly, since the pass above ran before this note was made.
    annotation_text_first_line(bare);
    EXPECT_EQ(first_text(bare), std::string(1, TEXT_END_CODE));
}

TEST(AnnotationRepairTexts, TheCutNeverWritesPastItsRoom) {
    // "abcdef" loses its fourth character to the end code, while "abc" with its own end code fills
    // the same 4 places exactly. With capacity 1 only the end code fits, and with capacity 0
    // nothing is written.
    struct Case {
        std::string text;
        std::int32_t capacity;
        std::string want;
    } const cases[] = {
        {"abcdef", 4, std::string("abc") + TEXT_END_CODE},
        {"abc\x03", 4, "abc\x03"},
        {"", 4, "\x03"},
        {"\nab", 4, "\x03"},
        {"abc", 1, "\x03"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        // One place more than the capacity, filled with '#', shows a write past the end. It also
        // gives the case of capacity 0 a real buffer.
        std::vector<char> out(static_cast<std::size_t>(c.capacity) + 1, '#');
        const std::int32_t n = text_first_line_cut(
            c.text.data(), static_cast<std::int32_t>(c.text.size()), out.data(), c.capacity);
        EXPECT_EQ(std::string(out.data(), n), c.want) << c.text;
        EXPECT_EQ(out[static_cast<std::size_t>(c.capacity)], '#') << c.text;
    }
}

TEST_F(AnnotationRepair, LongStyleListsAreCutToSevenRowsAndShortOnesLeftAlone) {
    namespace keys = annotation_repair_keys;
    // The second style list and both value lists share one length, because the pass cuts the
    // values by the length of that style list.
    auto listed = [&](std::int32_t style_rows, std::int32_t member_rows, std::int32_t value_rows) {
        const entity_tag tag = make(CLASS_NOTE.value, NOTE_LISTED);
        append_ints(tag, keys::style_list(), std::vector<std::int32_t>(style_rows, 4));
        append_ints(tag, keys::second_style_list(), std::vector<std::int32_t>(value_rows, 5));
        append_reals(tag, keys::first_values(), std::vector<double>(value_rows, 1.5));
        append_reals(tag, keys::second_values(), std::vector<double>(value_rows, 2.5));
        const attribute_key members = keys::member_list();
        for (std::int32_t k = 0; k < member_rows; ++k) {
            add_ref(tag, members, make(CLASS_POINT.value));
        }
        return tag;
    };
    const entity_tag long_lists = listed(10, 9, 10), members_longer = listed(8, 12, 8);
    const entity_tag short_lists = listed(7, 9, 10);
    annotation_repair_pass();
    // With 10 style rows and 9 members, 7 members stay; with 8 and 12 the member list is the
    // longer one and keeps 8. Exactly 7 style rows stop the trimming at once, so 9 members and 10
    // values remain.
    struct Want {
        entity_tag tag;
        std::int32_t style, members, second_style, values;
    } const wants[] = {
        {long_lists, 7, 7, 7, 7},
        {members_longer, 7, 8, 7, 7},
        {short_lists, 7, 9, 10, 10},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.tag);
        EXPECT_EQ(rows(w.tag, keys::style_list()), w.style);
        EXPECT_EQ(rows(w.tag, keys::member_list()), w.members);
        EXPECT_EQ(rows(w.tag, keys::second_style_list()), w.second_style);
        EXPECT_EQ(rows(w.tag, keys::first_values()), w.values);
        EXPECT_EQ(rows(w.tag, keys::second_values()), w.values);
    }
}

TEST_F(AnnotationRepair, MembersAndLinksOfNotes) {
    namespace keys = annotation_repair_keys;
    const attribute_key members = keys::member_list(), first = keys::first_links(),
                        second = keys::second_links();
    // A note of members: its unclassified note members that have links become attachments.
    const entity_tag group = make(CLASS_NOTE.value, NOTE_OF_MEMBERS);
    const entity_tag linked = make(CLASS_NOTE.value, NOTE_UNCLASSIFIED);
    // Neither member carries a selecting key, so the pass leaves both unclassified until it
    // reaches the group. The result is therefore the same whichever note the walk visits first.
    const entity_tag unlinked = make(CLASS_NOTE.value, NOTE_UNCLASSIFIED);
    const entity_tag target = make(CLASS_POINT.value);
    add_ref(linked, first, target);
    for (const entity_tag m : {linked, unlinked}) add_ref(group, members, m);
    // A named note linked only through its second links to an entity without members is queued.
    const entity_tag named = make(CLASS_NOTE.value, NOTE_NAMED);
    const entity_tag lonely = make(CLASS_POINT.value);
    add_ref(named, second, lonely);
    annotation_repair_pass();
    EXPECT_EQ(subtype(linked), NOTE_ATTACHMENT);
    EXPECT_EQ(subtype(unlinked), NOTE_UNCLASSIFIED);
    EXPECT_TRUE(queued(named));
    EXPECT_FALSE(queued(group));
}

// A named note's fourth placed value keeps a magnitude within the limits; a larger one or no
// number at all is set to 0, the other values untouched.
TEST_F(AnnotationRepair, AFourthPlacedValueOutsideItsLimitsIsSetToZero) {
    const attribute_key placed = annotation_repair_keys::placed_values();
    // The limit itself is kept and a hundred times the limit is not, on either side of zero. NaN
    // has a case of its own because it compares false with everything.
    struct Case {
        double fourth, want;
    } const cases[] = {
        {5.0, 5.0},
        {-3.0, -3.0},
        {NOTE_FOURTH_VALUE_HIGH, NOTE_FOURTH_VALUE_HIGH},
        {NOTE_FOURTH_VALUE_HIGH * 100, 0.0},
        {-NOTE_FOURTH_VALUE_HIGH * 100, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    std::vector<entity_tag> notes;
    for (const Case& c : cases) {
        notes.push_back(make(CLASS_NOTE.value, NOTE_NAMED));
        append_reals(notes.back(), placed, {1.0, 2.0, 3.0, c.fourth});
    }
    annotation_repair_pass();
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const std::int32_t row = 1, one = 1;
        double values[4] = {};
        attr_get_double_rows(&notes[k], &placed, &row, &one, values);
        EXPECT_EQ(values[3], cases[k].want) << cases[k].fourth;
        // The row is written back whole, so the sum 1 + 2 + 3 shows that the other three values
        // survived.
        EXPECT_EQ(values[0] + values[1] + values[2], 6.0);
    }
}

// A dimension of linked notes whose second link of packed fields (2, 9) points at an attachment
// record gets its first link of that row replaced by the entity the record's matching row names
// (with the inverse link); other rows, and links to records of other subtypes, stay.
TEST_F(AnnotationRepair, LinksOfADimensionFollowTheAttachmentRecordsMatchingRow) {
    namespace keys = annotation_repair_keys;
    const attribute_key first = keys::first_links(), second = keys::second_links(),
                        words = keys::link_words();
    // 2 in the low half and 9 in the high half: 2 + 9 * 65536 = 589826.
    const std::int32_t matching = NOTE_LINK_FIELD_A | (NOTE_LINK_FIELD_B << 16);
    auto record = [&](std::int32_t subtype, entity_tag named) {
        const entity_tag tag = make(CLASS_NOTE.value, subtype);
        add_ref(tag, second, make(CLASS_POINT.value));
        add_ref(tag, second, named);
        // The first row's word is 0, so the search has to go on to row 2 to find the named entity.
        append_ints(tag, words, {0, matching});
        return tag;
    };
    auto dimension = [&](std::int32_t subtype, entity_tag linked_record) {
        const entity_tag tag = make(CLASS_DIMENSION.value, subtype);
        for (int k = 0; k < 2; ++k) add_ref(tag, first, make(CLASS_POINT.value));
        add_ref(tag, second, linked_record);
        add_ref(tag, second, make(CLASS_POINT.value));
        // Both rows carry the matching fields, but row 2 points at a point. It is therefore turned
        // away by its class and not by its fields.
        append_ints(tag, words, {matching, matching});
        return tag;
    };
    const auto link = [&](entity_tag tag, std::int32_t row) {
        const std::int32_t one = 1;
        entity_tag out = 0;
        attr_get_ref_rows(&tag, &first, &row, &one, &out);
        return out;
    };
    const entity_tag named = make(CLASS_POINT.value);
    const entity_tag fixed = dimension(DIMENSION_ANGULAR_LINKED, record(NOTE_ATTACHMENT, named));
    const entity_tag other_record = dimension(DIMENSION_ANGULAR, record(NOTE_PLAIN, named));
    const entity_tag other_subtype = dimension(DIMENSION_RADIUS, record(NOTE_ATTACHMENT, named));
    const entity_tag before_second_row = link(fixed, 2);
    const entity_tag untouched[] = {link(other_record, 1), link(other_subtype, 1)};
    annotation_repair_pass();
    EXPECT_EQ(link(fixed, 1), named);
    EXPECT_EQ(link(fixed, 2), before_second_row) << "its second row points at no record";
    const attribute_key inverse = attribute_key_inverse(first);
    // The three records refer to this entity under the second link key. The single row under the
    // inverse of the first key can come only from the repaired link.
    EXPECT_EQ(rows(named, inverse), 1) << "the inverse link is kept";
    EXPECT_EQ(link(other_record, 1), untouched[0]);
    EXPECT_EQ(link(other_subtype, 1), untouched[1]);
}

// The module's justification and alignment words outside 1..3 are reset from its defaults; a
// text item created afterwards takes them, and its style record the pen its container keeps.
TEST_F(AnnotationRepair, StyleWordsAreResetAndACreatedTextItemTakesTheDefaults) {
    annotation_text_style& style = annotation_text_style_get();
    // The reference is to the module's own style, so the pass sees these words. 7 lies outside
    // 1..3 and must be reset, while 3 is the upper end and must stay.
    style.justification = 7;
    style.alignment = NOTE_STYLE_WORD_LAST;
    annotation_repair_pass();
    EXPECT_EQ(style.justification, NOTE_STYLE_WORD_FIRST);
    EXPECT_EQ(style.alignment, NOTE_STYLE_WORD_LAST);

    const entity_tag bare = make(CLASS_NOTE.value, NOTE_PLAIN);
    // A second pass, because the note is made after the first one has corrected the words; this
    // one creates its text item.
    annotation_repair_pass();
    EXPECT_EQ(first_text(bare), std::string(1, TEXT_END_CODE));
    std::int32_t words[ANNOTATION_TEXT_ATTR_INTS] = {};
    double reals[ANNOTATION_TEXT_ATTR_REALS] = {};
    ASSERT_EQ(annotation_text_attrs_read(&bare, words, reals), 1);
    std::int32_t pen[3] = {};
    (void)keyed_triple_lookup(entity_container_id(bare), 0, -1, 0, &pen[0], &pen[1], &pen[2]);
    // Words 2, 3 and 4 are the pen; the lookup above uses the same three keys as the repair pass.
    EXPECT_EQ(std::vector<std::int32_t>(words + 2, words + 5),
              std::vector<std::int32_t>(pen, pen + 3));
}

}  // namespace
