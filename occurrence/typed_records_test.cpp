// Typed records of annotation entities: values found by position across the fields of a row,
// readers through occurrences (lengths divided by the placement scale, plane points placed, the
// override colour), writers refusing occurrences, the single-value arrays, the connection lists
// chosen by class and subtype, the attachment block, and the item cursor over the kinds a mask
// selects.
#include "occurrence/typed_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "access/accessors.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "graphics/display/gcontext.h"
#include "occurrence/occurrence.h"
#include "occurrence/occurrence_test_support.h"
#include "testsupport/raised.h"

namespace {

using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;

// The accessors under test take tags, row numbers and values by address, so the tests keep them in
// named locals. The helpers build the usual starting point: an annotation, item rows on it and,
// where a test needs one, its occurrence under a scaled placement.
class TypedRecords : public occurrence_test::Model {
protected:
    // Annotations are entities with display properties, as the program's type table makes them.
    // Annotations take part in occurrences, so an occurrence has counterparts of them.
    void SetUp() override {
        // Class 25 alone gets this flag word, while the loop below registers both 25 and 26. The
        // tests that make an occurrence use class 25.
        entity_type_flag_word_set(25, TYPE_FLAG_REFRESH_OWNER);
        occurrence_test::Model::SetUp();
        // Being static, the class id keeps a valid address after SetUp returns, and it is looked
        // up once however many tests run.
        static const class_id with_properties = property_entity_class();
        for (const std::int32_t type : {25, 26})
            entity_kind_register(type, -1, &with_properties, nullptr);
    }
    // An annotation with one item row of the kind's list (kinds 1 to 3 refer to a sub-object).
    std::int32_t item_row(entity_tag entity, std::int32_t slot, entity_tag sub = 0) {
        // A reference list and its inverse use neighbouring slots: the list on the entity is at
        // slot, and the list the target keeps of its referrers is at slot + 1.
        const attribute_key key = attribute_key_of_slot(slot);
        const attribute_key inverse = attribute_key_of_slot(slot + 1);
        std::int32_t row = 0;
        if (sub != 0)
            attr_list_append_ref(&entity, &key, &inverse, &sub, &row);
        else
            attr_list_append_row(&entity, &key, &row);
        // The append call writes the number of the new row here. Rows count from 1, so the first
        // item of a list gives 1, and the 0 set above is no valid row.
        return row;
    }
    // An occurrence of the entity under the placement.
    entity_tag occurrence_of(entity_tag entity, std::int32_t quarter_turns, const double (&t)[3],
                             double s) {
        // The instance is made and placed before the counterpart is asked for. The entity keeps
        // its stored values; only reads through the returned tag see the placement.
        const entity_tag instance = occurrences->instance(model.tag, entity);
        occurrences->place(instance, occurrence_double::placement(quarter_turns, t, s));
        return occurrences->proxy(instance, entity);
    }
    entity_tag annotation_of(std::int32_t class_code, std::int32_t subtype) {
        return make(class_code, subtype);
    }
    static void override_set(entity_tag entity) {
        persistent_object* record = handle_to_object(entity);
        // The bit is ORed in so that the other property bits survive. The cast is needed because
        // the OR yields an int while the property word has 16 bits.
        entity_record_property_word_set(
            record,
            static_cast<std::uint16_t>(entity_record_property_word(record) | PROPERTY_OVERRIDE));
    }
};

TEST_F(TypedRecords, OccurrencesReadLengthsUnscaledPointsPlacedAndRefuseWriters) {
    const entity_tag note = annotation_of(25, 1);
    const std::int32_t row = item_row(note, typed_slots::KIND2_ITEMS, annotation_of(25, 1));
    const double point[2] = {1, 2}, length = 3;
    annot_kind2_point_put(&note, &row, point);
    annot_kind2_length_put(&note, &row, &length);
    double got[2], got_length = 0;
    annot_kind2_point_get(&note, &row, got);
    annot_kind2_length_get(&note, &row, &got_length);
    EXPECT_EQ(Doubles(got, got + 2), (Doubles{1, 2}));
    EXPECT_EQ(got_length, 3);

    // Scaled by 2, turned a quarter turn and moved along x.
    const entity_tag proxy = occurrence_of(note, 1, {100.0, 0.0, 0.0}, 2.0);
    annot_kind2_length_get(&proxy, &row, &got_length);
    EXPECT_EQ(got_length, 1.5) << "half the stored length";
    annot_kind2_point_get(&proxy, &row, got);
    double want[3];
    const double stored[3] = {1, 2, 0};
    // The expected point comes from the general placement transform with z = 0, so the test
    // compares two routes to the same result and allows for rounding.
    transform_point_by_placement_ref(stored, &proxy, want);
    EXPECT_NEAR(got[0], want[0], 1e-12);
    EXPECT_NEAR(got[1], want[1], 1e-12);
    // Guards against both routes leaving the point as stored, in which case the two comparisons
    // above would still agree.
    EXPECT_NE(got[0], 1.0) << "the point is placed";

    // Every writer refuses the occurrence before it writes.
    const double values[16] = {};
    const std::int32_t ints[34] = {};
    // Not const like the array above, because typed_record_1362_put changes words of the caller's
    // array while it writes.
    std::int32_t words[34] = {};
    const entity_tag other = make(3);
    const std::int32_t one = 1;
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { annot_kind2_length_put(&proxy, &row, &length); },
             [&] { annot_kind3_record_put(&proxy, &row, values); },
             [&] { typed_record_1566_put(&proxy, ints, values); },
             [&] { typed_record_1362_put(&proxy, words, values); },
             [&] { typed_record_1368_append(&proxy, values); },
             [&] { typed_record_1194_put(&proxy, ints, values); },
             [&] { annot_conn_ref_put(&proxy, &other, &one, &one); },
         })
        EXPECT_EQ(testsupport::raised(write), ACCESS_PROXY_REFUSED);
    // Counted on the note and not on the occurrence: a writer that refused only after writing
    // through to the stored entity would leave a row here.
    const attribute_key list = attribute_key_of_slot(1194);
    EXPECT_EQ(attr_value_count(&note, &list), 0) << "nothing was appended";
}

TEST_F(TypedRecords, AnOccurrenceHandsOutTheSubItemsCounterpartWithItsRowsScaled) {
    // Two levels are built: a row of the note refers to sub, and a row of sub refers to the
    // symbol. The scale has to reach the second level for the last check to hold.
    const entity_tag note = annotation_of(25, 1), sub = annotation_of(25, 1);
    const std::int32_t row = item_row(note, typed_slots::KIND1_ITEMS, sub);
    const entity_tag symbol = make(3);
    const std::int32_t sub_row = item_row(sub, typed_slots::SUB_ITEMS, symbol);
    // Ints at positions 2 to 4, the two doubles at positions 5 and 9.
    const std::int32_t ints[3] = {7, 8, 9}, int_at = 2, three = 3, one = 1, at_5 = 5, at_9 = 9;
    const attribute_key key = attribute_key_of_slot(typed_slots::SUB_ITEMS);
    attr_put_ints(&sub, &key, &sub_row, &int_at, &three, ints);
    const double first = 4, second = 6;
    attr_put_doubles(&sub, &key, &sub_row, &at_5, &one, &first);
    attr_put_doubles(&sub, &key, &sub_row, &at_9, &one, &second);

    entity_tag found = 0;
    std::int32_t count = 0;
    annot_sub_item_of_kind1(&note, &row, &found, &count);
    EXPECT_EQ(found, sub);
    EXPECT_EQ(count, 1);

    const entity_tag proxy = occurrence_of(note, 0, {0.0, 0.0, 0.0}, 2.0);
    annot_sub_item_of_kind1(&proxy, &row, &found, &count);
    EXPECT_EQ(count, 1);
    ASSERT_NE(found, sub) << "the counterpart inside the occurrence";
    EXPECT_EQ(proxy_target(found), sub);
    entity_tag again = 0;
    annot_sub_item_of_kind1(&proxy, &row, &again, &count);
    EXPECT_EQ(again, found) << "made once, found after";
    entity_tag reference = 0;
    std::int32_t got_ints[3] = {};
    double got[2] = {};
    // The counterpart is itself read as an occurrence: 4 / 2 = 2 and 6 / 2 = 3. The ints are
    // unscaled, and the reference comes back as the stored symbol, not as a counterpart of it.
    annot_sub_item_fields_get(&found, &sub_row, &reference, got_ints, got);
    EXPECT_EQ(reference, symbol);
    EXPECT_EQ(Ints(got_ints, got_ints + 3), (Ints{7, 8, 9}));
    EXPECT_EQ(Doubles(got, got + 2), (Doubles{2, 3})) << "lengths under the occurrence's scale";
}

TEST_F(TypedRecords, ValuesAreTakenByPositionAcrossTheFieldsOfARow) {
    // Twenty ints and six doubles from position 19: the last two ints lie after the doubles.
    const entity_tag note = annotation_of(25, 1);
    // The array has the full width the record expects, but only the first twenty words get values,
    // 10 to 29; the rest stay 0.
    Ints ints(TYPED_WIDE_INTS);
    for (std::int32_t k = 0; k < 20; ++k) ints[k] = 10 + k;
    const double doubles[6] = {1, 2, 3, 4, 5, 6};
    typed_record_1192_put(&note, ints.data(), doubles);
    // Filled with -1 so that a word the reader does not write can be told from one it sets to 0.
    Ints got(TYPED_WIDE_INTS, -1);
    double got_doubles[6];
    typed_record_1192_get(&note, got.data(), got_doubles);
    EXPECT_EQ(Ints(got.begin(), got.begin() + 20), Ints(ints.begin(), ints.begin() + 20));
    EXPECT_EQ(Doubles(got_doubles, got_doubles + 6), Doubles(doubles, doubles + 6));
    EXPECT_EQ(got[21], -1) << "the colour word is left alone without the override";

    // The kind-3 record is scattered over positions 17, 14, 7-8 and 20-25.
    const std::int32_t row = item_row(note, typed_slots::KIND3_ITEMS, annotation_of(25, 1));
    // Each value is its index plus one, so a misplaced value shows at once. In the order of
    // positions above, index 0 goes to position 17, index 1 to 14, indices 2 and 3 to 7 and 8, and
    // indices 4 to 9 to 20 to 25. The three sizes are indices 7 to 9, hence 8, 9, 10.
    const double record[KIND3_RECORD_DOUBLES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    annot_kind3_record_put(&note, &row, record);
    double size = 0, sizes[3], value14 = 0;
    annot_kind3_size_get(&note, &row, &size, sizes);
    annot_kind3_value14_get(&note, &row, &value14);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(value14, 2);
    EXPECT_EQ(Doubles(sizes, sizes + 3), (Doubles{8, 9, 10}));

    // A marker item's first word packs two bytes.
    const std::int32_t marker = item_row(note, typed_slots::KIND4_ITEMS);
    // In 0x0203 the low byte is 3 and comes out first; the high byte is 2 and comes out second.
    const std::int32_t marker_ints[KIND4_WRITE_INTS] = {0x0203, 7, 8};
    const double marker_doubles[KIND4_DOUBLES] = {1, 2, 3, 4, 5, 6};
    annot_kind4_record_put(&note, &marker, marker_ints, marker_doubles);
    std::int32_t first = 0, second = 0;
    annot_kind4_bytes_get(&note, &marker, &first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 2);
}

TEST_F(TypedRecords, TheOverrideColourReplacesTheStoredOne) {
    const entity_tag note = annotation_of(25, 1);
    const std::int32_t ints[6] = {1, 2, 3, 4, 5, 6};
    const double doubles[4] = {};
    typed_record_1194_put(&note, ints, doubles);
    const entity_tag target = make(3);
    // The target's tag travels as the first int of the record, hence the cast. The word at index
    // 3, here 9, is the one the override replaces.
    const std::int32_t record[5] = {static_cast<std::int32_t>(target), 7, 8, 9, 10};
    const double values[3] = {1, 2, 3};
    annot_text_ref_put(&note, record, values);
    // Set after both records are written, so the stored colours are still 4 and 9 and the 12 seen
    // below must come from the readers.
    override_set(note);
    override_colour_set(12);
    std::int32_t got[6];
    double got_doubles[4];
    typed_record_1194_get(&note, got, got_doubles);
    EXPECT_EQ(Ints(got, got + 6), (Ints{1, 2, 3, 12, 5, 6}));
    std::int32_t got_record[5];
    double got_values[3];
    const std::int32_t row = 1;
    annot_text_ref_get(&note, &row, got_record, got_values);
    EXPECT_EQ(Ints(got_record, got_record + 5),
              (Ints{static_cast<std::int32_t>(target), 7, 8, 12, 10}));
    EXPECT_EQ(Doubles(got_values, got_values + 3), (Doubles{1, 2, 3}));
}

TEST_F(TypedRecords, ArraysAnswerTheirValueOnlyInTheCountsTheyExpect) {
    const entity_tag note = annotation_of(25, 1);
    // Starts at 9 so that the reader has to write 0.0 itself for the empty array; an untouched
    // output would fail the next check.
    double value = 9;
    typed_record_1368_get(&note, &value);
    EXPECT_EQ(value, 0.0);
    const double a = 2.5, b = 4.0;
    typed_record_1368_append(&note, &a);
    typed_record_1368_get(&note, &value);
    EXPECT_EQ(value, 2.5);
    typed_record_1368_append(&note, &b);
    typed_record_1368_get(&note, &value);
    EXPECT_EQ(value, 0.0) << "two values give 0.0";

    // Unlike entry 1368, two values are accepted here and the first one counts. With 4.0 appended
    // first the occurrence gives 4.0 / 2 = 2.0; taking the second would give 1.25.
    typed_record_106_append(&note, &b);
    typed_record_106_append(&note, &a);
    const entity_tag proxy = occurrence_of(note, 0, {0.0, 0.0, 0.0}, 2.0);
    typed_record_106_get(&proxy, &value);
    EXPECT_EQ(value, 2.0) << "the first value, a length";

    // The single-row record keeps one row: a second write goes into it.
    const double one[2] = {1, 2}, two[2] = {3, 4};
    typed_record_1366_put(&note, one);
    // Had this put appended a row, the count below would be 2 and the first row would still hold 1
    // and 2.
    typed_record_1366_put(&note, two);
    std::int32_t count = 0;
    double got[3] = {};
    typed_record_1366_get(&note, &count, got);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Doubles(got, got + 3), (Doubles{3, 4, 0}));

    // Entry 1362 passes a byte of the caller's word 33 through word 32 and clears it again.
    std::int32_t ints[TYPED_1362_INTS] = {};
    ints[31] = 0x0001;
    // During the write word 32 carries this byte in its bits 8-15, that is 0x7F01, and afterwards
    // it must be back at 0x0001. The array is the caller's, so a byte left behind would be seen by
    // the caller.
    ints[32] = 0x7F;
    double doubles[TYPED_1362_DOUBLES] = {};
    // The values run 2, 4, up to 26. Under the scale of 2 the first reads 1 and the thirteenth 26
    // / 2 = 13, while the twelfth stays 24.
    for (int k = 0; k < 13; ++k) doubles[k] = 2.0 * (k + 1);
    typed_record_1362_put(&note, ints, doubles);
    EXPECT_EQ(ints[31], 0x0001) << "bits 8-15 of word 32 are cleared after the write";
    double read[TYPED_1362_DOUBLES] = {};
    std::int32_t read_ints[TYPED_1362_INTS] = {};
    // The reader splits the word the caller passes in: 0x3C05 gives 0x3C in word 33 and leaves
    // 0x05 in word 32. The stored 0x7F and 0x01 do not appear in these two words.
    read_ints[31] = 0x3C05;
    // The occurrence was made before this record was written, so the read also shows that a
    // counterpart follows later changes of its entity.
    typed_record_1362_get(&proxy, read_ints, read);
    EXPECT_EQ(read_ints[32], 0x3C);
    EXPECT_EQ(read_ints[31], 0x0005);
    EXPECT_EQ(read[0], 1.0);
    EXPECT_EQ(read[11], 24.0) << "the twelfth double is no length";
    EXPECT_EQ(read[12], 13.0);
}

TEST_F(TypedRecords, ConnectionsGoToTheListOfTheirClassAndSubtype) {
    const entity_tag split = annotation_of(26, 18);
    // Class 26 with subtype 18 keeps two lists. A plain target goes into both, a class-135 target
    // into one, so the two kinds of target give different counts.
    const entity_tag excluded = make(135), plain = make(3);
    const std::int32_t a = 4, b = 5;
    annot_conn_ref_put(&split, &excluded, &a, &b);
    std::int32_t count = 0;
    annot_conn_ref_count(&split, &count);
    EXPECT_EQ(count, 1) << "a class-135 target goes only to the list of every target";
    annot_conn_ref_put(&split, &plain, &a, &b);
    annot_conn_ref_count(&split, &count);
    // One row from the first put plus two from the second. Rows are numbered through both lists,
    // the restricted one first: row 1 is plain, row 2 excluded, and row 3 plain again.
    EXPECT_EQ(count, 3);
    entity_tag reference = 0;
    std::int32_t got_a = 0, got_b = 0;
    const std::int32_t first = 1, second = 2;
    annot_conn_ref_get(&split, &first, &reference, &got_a, &got_b);
    EXPECT_EQ(reference, plain);
    EXPECT_EQ(got_a, 4);
    EXPECT_EQ(got_b, 5);
    annot_conn_ref_get(&split, &second, &reference, &got_a, &got_b);
    EXPECT_EQ(reference, excluded) << "row 2 is the first of every target";

    struct Case {
        std::int32_t class_code, subtype, slot;
    };
    // For class 25 the subtype picks the list: 3 and 11 have lists of their own, while subtype 1
    // shares its list with class 26, subtype 1. Fresh entities in each round keep the expected
    // counts at 1.
    for (const Case c : {Case{25, 3, typed_slots::LINKS_B}, Case{25, 11, typed_slots::LINKS_C},
                         Case{25, 1, typed_slots::LINKS}, Case{26, 1, typed_slots::LINKS}}) {
        const entity_tag annotation = annotation_of(c.class_code, c.subtype);
        const entity_tag target = make(3);
        annot_conn_ref_put(&annotation, &target, &a, &b);
        const attribute_key key = attribute_key_of_slot(c.slot);
        EXPECT_EQ(attr_value_count(&annotation, &key), 1) << c.class_code << " " << c.subtype;
        annot_conn_ref_get(&annotation, &first, &reference, &got_a, &got_b);
        EXPECT_EQ(reference, target);
        // The target lists the annotation under the inverse key.
        const attribute_key inverse = attribute_key_of_slot(c.slot + 1);
        EXPECT_EQ(attr_value_count(&target, &inverse), 1);
    }
}

TEST_F(TypedRecords, TheAttachmentBlockKeepsItsValuesAndUpToTwoReferences) {
    const entity_tag block = annotation_of(25, 37), a = make(3), b = make(3), c = make(3);
    const std::int32_t ints[3] = {2, 7, 8}, int_count = 3, double_count = 2;
    const double doubles[2] = {1.5, 2.5};
    const entity_tag refs[2] = {a, b};
    annot_block37_put(&block, &int_count, ints, &double_count, doubles, refs);

    std::int32_t got[3] = {}, got_count = 0, got_double_count = 0;
    double record[BLOCK37_DOUBLE_RECORD];
    entity_tag got_refs[2] = {};
    annot_block37_get(&block, got, &got_count, record, &got_double_count, got_refs);
    EXPECT_EQ(Ints(got, got + 3), (Ints{2, 7, 8}));
    EXPECT_EQ(got_double_count, 2);
    EXPECT_EQ(record[1], 2.5);
    EXPECT_EQ(got_refs[1], b);

    // A second write overwrites the values and replaces the references.
    const std::int32_t new_ints[3] = {2, 9, 9};
    // The entity a moves from first to second place and b drops out. If the new references were
    // added behind the old ones, the first would still be a.
    const entity_tag new_refs[2] = {c, a};
    annot_block37_put(&block, &int_count, new_ints, &double_count, doubles, new_refs);
    annot_block37_get(&block, got, &got_count, record, &got_double_count, got_refs);
    EXPECT_EQ(got[1], 9);
    EXPECT_EQ(got_refs[0], c);
    EXPECT_EQ(got_refs[1], a);

    // Another subtype: nothing written, the outputs cleared.
    const entity_tag other = annotation_of(25, 1);
    annot_block37_put(&other, &int_count, ints, &double_count, doubles, refs);
    annot_block37_get(&other, got, &got_count, record, &got_double_count, got_refs);
    EXPECT_EQ(got_count, 0);
    EXPECT_EQ(got_refs[0], 0u);
}

TEST_F(TypedRecords, TheItemCursorWalksTheSelectedKindsThatHaveRows) {
    const entity_tag note = annotation_of(25, 1);
    // One item of kind 1 and two of kind 4; kinds 2 and 3 stay empty so that the walk has
    // something to skip.
    item_row(note, typed_slots::KIND1_ITEMS, annotation_of(25, 1));
    item_row(note, typed_slots::KIND4_ITEMS);
    item_row(note, typed_slots::KIND4_ITEMS);
    const std::int32_t mask = (1 << 2) | (1 << 4);  // kinds 2 (no rows) and 4
    // Filled with 9 so that a part of the cursor left unset would show.
    std::int32_t cursor[3] = {9, 9, 9};
    annot_item_cursor_first(&note, &mask, cursor);
    // The cursor holds the kind, the row within that kind and the number of rows of that kind.
    // Kind 2 is selected but empty, so the walk starts at kind 4, row 1 of 2. Three zeros mark the
    // end.
    EXPECT_EQ(Ints(cursor, cursor + 3), (Ints{4, 1, 2}));
    EXPECT_EQ(gcontext_current(), note);
    annot_item_cursor_next(&note, &mask, cursor);
    EXPECT_EQ(Ints(cursor, cursor + 3), (Ints{4, 2, 2}));
    annot_item_cursor_next(&note, &mask, cursor);
    EXPECT_EQ(Ints(cursor, cursor + 3), (Ints{0, 0, 0}));

    // Bits 1 to 4, that is 2 + 4 + 8 + 16, select the kinds 1 to 4.
    const std::int32_t all = 0x1E;
    annot_item_cursor_first(&note, &all, cursor);
    EXPECT_EQ(cursor[0], 1);
    std::int32_t count = -1;
    // No entity is passed here. The annot_item_cursor_first call before it made the note the
    // current one, so the order of the two calls matters.
    annot_item_point_count(cursor, &count);
    EXPECT_EQ(count, 0) << "the item's sub-object has no points yet";
    const double points[KIND1_POINT_DOUBLES] = {1, 2, 3, 4};
    const std::int32_t sub_row = 1;
    // Two row numbers are in play: cursor[1] is the item's row on the note, and sub_row is the row
    // inside the item's sub-object. The four doubles fill one such row, so the point count becomes
    // 1 and not 2.
    annot_kind1_row_put(&note, &cursor[1], &sub_row, points);
    annot_item_point_count(cursor, &count);
    EXPECT_EQ(count, 1);
    double got[KIND1_POINT_DOUBLES];
    const std::int32_t n = 1;
    annot_item_points_get(&note, cursor, &sub_row, &n, got);
    EXPECT_EQ(Doubles(got, got + 4), (Doubles{1, 2, 3, 4}));
}

TEST_F(TypedRecords, AnEntityRefersToTheMarkedTargetByItsClassesListOrByItsGroups) {
    // The tags are taken by value so that their addresses can be passed on to the append call.
    const auto refer = [](entity_tag from, std::int32_t slot, entity_tag to) {
        const attribute_key key = attribute_key_of_slot(slot);
        const attribute_key inverse = attribute_key_of_slot(slot + 1);
        const std::int32_t one = 1;
        attr_append_refs_wrap(&from, &key, &inverse, &one, &to);
    };
    const entity_tag target = make(3), other = make(3);
    const entity_tag grouped = make(87), bare = make(86);
    refer(grouped, typed_slots::GROUPS, target);
    // A line held as an item by two groups; the second group's first group is the target.
    const entity_tag line = make(3), first = make(15), second = make(15);
    refer(first, typed_slots::GROUP_ITEMS, line);
    refer(second, typed_slots::GROUP_ITEMS, line);
    refer(first, typed_slots::GROUPS, other);
    refer(second, typed_slots::GROUPS, target);

    EXPECT_EQ(marked_target_get(), 0u);
    EXPECT_EQ(entity_refers_to_marked_target(&bare), 0) << "no target marked";
    marked_target_set(&target);
    EXPECT_EQ(entity_refers_to_marked_target(&grouped), 1);
    EXPECT_EQ(entity_refers_to_marked_target(&bare), 0) << "a class-86 entity without its list";
    EXPECT_EQ(entity_refers_to_marked_target(&line), 1) << "through its second group";
    EXPECT_EQ(entity_refers_to_marked_target(&other), 0);
    // Moving the mark changes the answers with no change to the entities: grouped refers only to
    // target and now gives 0, while line matches through its first group.
    marked_target_set(&other);
    EXPECT_EQ(entity_refers_to_marked_target(&grouped), 0);
    EXPECT_EQ(entity_refers_to_marked_target(&line), 1) << "through its first group";
}

TEST_F(TypedRecords, DisplayWordAndPickFactorHaveTheirDefaults) {
    const entity_tag note = annotation_of(25, 1);
    EXPECT_EQ(entity_display_word_get(&note), 0);
    EXPECT_EQ(entity_pick_factor_get(&note), 1.0);
    const attribute_key words = attribute_key_of_slot(typed_slots::DISPLAY_WORDS);
    // Each value equals its place in the row, so the 9 read back shows that the display word is
    // the ninth of the eleven.
    const std::int32_t eleven[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, one = 1;
    std::int32_t first = 0;
    attr_append_ints(&note, &words, &one, eleven, &first);
    EXPECT_EQ(entity_display_word_get(&note), 9);
}

}  // namespace
