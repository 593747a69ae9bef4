// The placed items on real entities: the statuses of the row reader, the run-key merge of row
// ranges, rows of every subtype built and read back unchanged, the writers of the current item,
// the single-row readers, the flag word with its stamp, the element cursor over runs, and the
// rows of a class-109 list.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "motion/interp/placed_items.h"
#include "motion/motion.h"
#include "runtime/shims.h"

namespace {

// The expected or observed content of one placed row. ints must hold PLACED_ITEM_INTS values and
// reals PLACED_ITEM_REALS, because the builders are handed bare pointers from data() with no
// lengths.
struct Row {
    entity_tag ref;
    std::vector<std::int32_t> ints;
    std::vector<double> reals;
};

// Every test gets its own fixture, so the named entities start without flag words or rows, and a
// test may expect exact values on them.
class PlacedItems : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("placed-items");
        first_ = make(CLASS_MOTION_ENTITY.value);
        second_ = make(CLASS_MOTION_ENTITY.value);
        third_ = make(CLASS_MOTION_ENTITY.value);
    }

    // The default subtype 0 lies outside 1 to 10, so a class-111 item must be given its subtype
    // explicitly to be readable.
    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model_, type, subtype);
    }
    entity_tag item(std::int32_t subtype) { return make(CLASS_MOTION_STATEMENTS.value, subtype); }
    static void add(entity_tag tag, const Row& row) {
        item_row_add(&tag, &row.ref, row.ints.data(), row.reals.data());
    }
    // The seed makes rows distinguishable and the key goes into the second integer, where the
    // range merge looks for it. Key 6 and seed 2 give integers {2, 6, 3, 4} and doubles {2.5, 1,
    // 2, 3, 4, -2}. All these doubles are exactly representable, so rows can be compared without a
    // tolerance.
    static Row row_of(entity_tag ref, std::int32_t key, std::int32_t seed) {
        return {ref, {seed, key, seed + 1, seed + 2}, {seed + 0.5, 1.0, 2.0, 3.0, 4.0, -seed * 1.0}};
    }
    // Copies the fields out of the shared current item, which the next successful read overwrites.
    // The copy therefore stays usable as a "before" value.
    static Row current_row() {
        const placed_item_state* c = placed_item_current();
        return {c->row_ref, {c->ints, c->ints + PLACED_ITEM_INTS},
                {c->reals, c->reals + PLACED_ITEM_REALS}};
    }
    // The row reader works on the current item, so the tag has to be selected first. The two empty
    // ranges only satisfy the selection's arguments and its result is dropped. The returned status
    // starts at -1, which is none of the reader's own values.
    static std::int32_t read(entity_tag tag, std::int32_t kind, std::int32_t row) {
        std::int32_t a[2] = {0, 0};
        const std::int32_t b[2] = {0, 0};
        std::int32_t result = 0;
        placed_item_select(&tag, a, b, &result);
        std::int32_t status = -1;
        placed_item_row_read(&kind, &row, &status);
        return status;
    }
    // An item of the subtype with 20 rows: elements 1-7 name the first entity, 8-12 the second,
    // 13-20 the third; every run key is 5 except row 3's.
    entity_tag runs_item(std::int32_t subtype) {
        const entity_tag item_tag = item(subtype);
        for (std::int32_t r = 1; r <= 20; ++r) {
            const entity_tag named = r <= 7 ? first_ : (r <= 12 ? second_ : third_);
            // The row number serves as the seed, so the first integer of each row tells which row
            // was read. Key 9 at row 3 breaks the run key inside the first entity's rows, which
            // makes runs by key and runs by entity differ.
            add(item_tag, row_of(named, r == 3 ? 9 : 5, r));
        }
        return item_tag;
    }
    entitydb_test::Model model_;
    entity_tag first_ = 0, second_ = 0, third_ = 0;  // the entities the rows name
};

// Exact equality on all three parts; the reference counts too, so equal values that name another
// entity do not match.
bool operator==(const Row& a, const Row& b) {
    return a.ref == b.ref && a.ints == b.ints && a.reals == b.reals;
}

TEST_F(PlacedItems, TheRowReaderTellsWhatItCannotRead) {
    const entity_tag other = make(112, 1);
    EXPECT_EQ(read(other, 2, 1), 1);
    for (const std::int32_t subtype : {0, 11}) {
        const entity_tag bad = item(subtype);
        // The row is added so that row 1 exists: the refusal then comes from the subtype, not from
        // an empty item.
        add(bad, row_of(first_, 5, 1));
        EXPECT_EQ(read(bad, 2, 1), 2) << subtype;
    }
    const entity_tag good = item(2);
    add(good, row_of(first_, 5, 1));
    // Row 1 exists and the item is valid, so status 3 here can only be about the kind.
    for (const std::int32_t kind : {5, 6, 7, 9}) EXPECT_EQ(read(good, kind, 1), 3) << kind;
    EXPECT_EQ(read(good, 2, 1), 0);
    const Row before = current_row();
    EXPECT_EQ(before, row_of(first_, 5, 1));
    // Row 0 and a row past the count: every reader refuses and the fields stay.
    for (const std::int32_t row : {0, 2}) {
        std::int32_t status = -1;
        // The readers are called directly, on an item of subtype 2 whatever their kind, to show
        // that the row bounds alone give status 1.
        placed_item_read_kind2(&row, &status);
        EXPECT_EQ(status, 1);
        placed_item_read_kind10(&row, &status);
        EXPECT_EQ(status, 1);
        placed_item_read_kind1(&row, &status);
        EXPECT_EQ(status, 1);
        // Through the dispatcher the same refusal arrives as 3, the reader's own status 1 not
        // being passed on. Selecting the item again must not clear the row fields either, or the
        // comparison below would fail.
        EXPECT_EQ(read(good, 2, row), 3);
        EXPECT_EQ(current_row(), before);
    }
}

TEST_F(PlacedItems, RowRangesMergeWithinARun) {
    const entity_tag statements = runs_item(8);
    struct Case {
        std::int32_t a[2], b[2];
        std::int32_t result;
        std::int32_t merged[2];
    };
    // Ranges are {first row, rows}. Rows 10-12 and 5-7 are covered by 5-12, hence {5, 8}, although
    // rows 8 and 9 were in neither; that gap lies within one entity's run. With {5, 2} the gap is
    // rows 7-9, which crosses from the first entity to the second, and a collapses to {8, 0}. Row
    // 8 is where the second entity begins, whereas key 5 already starts at row 4: the run start
    // goes by entity. In the last three cases an empty range on either side leaves 0 rows.
    for (const Case& c : std::vector<Case>{{{10, 3}, {5, 3}, 0, {5, 8}},
                                           {{10, 3}, {14, 4}, 0, {10, 8}},
                                           {{10, 3}, {5, 2}, 0, {8, 0}},  // apart: a's run start
                                           {{15, 2}, {1, 1}, 0, {13, 0}},
                                           {{10, 3}, {3, 1}, 1, {10, 3}},  // other run key
                                           {{0, 0}, {5, 3}, 0, {0, 0}},
                                           {{10, 3}, {11, 0}, 0, {11, 0}},
                                           {{10, 0}, {11, 4}, 0, {10, 0}}}) {
        // A fresh copy for each case, since the merge writes its answer into a.
        std::int32_t a[2] = {c.a[0], c.a[1]}, result = -1;
        placed_item_select(&statements, a, c.b, &result);
        EXPECT_EQ(result, c.result) << c.a[0] << "+" << c.b[0];
        EXPECT_EQ(a[0], c.merged[0]) << c.a[0] << "+" << c.b[0];
        EXPECT_EQ(a[1], c.merged[1]) << c.a[0] << "+" << c.b[0];
    }
    // The change handler's pair merge reports a merge as 1 and different runs as 0.
    std::int32_t pair[2] = {10, 3}, status = -1;
    const std::int32_t added[2] = {5, 3}, other_run[2] = {3, 1};
    class111_pair_merge(&statements, pair, added, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pair[0], 5);
    EXPECT_EQ(pair[1], 8);
    // The pair still holds the merged {5, 8}; its first row has key 5 and row 3 has key 9, so
    // nothing merges.
    class111_pair_merge(&statements, pair, other_run, &status);
    EXPECT_EQ(status, 0);

    // Subtype 2 takes a range into an empty one; subtype 4 tells whether the first rows differ.
    const entity_tag taking = item(2);
    std::int32_t empty[2] = {0, 0}, result = -1;
    const std::int32_t b[2] = {4, 2};
    // This item has no rows at all: taking a range does not depend on the rows, and neither does
    // the comparison for subtype 4 below.
    placed_item_select(&taking, empty, b, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(empty[0], 4);
    const entity_tag differing = item(4);
    std::int32_t a[2] = {4, 1};
    // Both ranges start at row 4, so they count as equal although one has 1 row and the other 2.
    placed_item_select(&differing, a, b, &result);
    EXPECT_EQ(result, 0);
    a[0] = 6;
    placed_item_select(&differing, a, b, &result);
    EXPECT_EQ(result, 1);
}

// Rows built through the builders read back unchanged by the reader of every subtype; those of
// subtypes 1 and 3 through the row entity each row names.
TEST_F(PlacedItems, RowsOfEverySubtypeReadBackAsBuilt) {
    for (const std::int32_t subtype : {2, 4, 8, 10}) {
        const entity_tag tag = item(subtype);
        add(tag, row_of(first_, 5, 1));
        add(tag, row_of(second_, 6, 2));
        EXPECT_EQ(read(tag, subtype, 2), 0) << subtype;
        EXPECT_EQ(current_row(), row_of(second_, 6, 2)) << subtype;
    }
    for (const std::int32_t subtype : {1, 3}) {
        const entity_tag tag = item(subtype);
        for (std::int32_t r = 1; r <= 2; ++r) {
            entity_tag row_entity = 0;
            const std::int32_t element_subtype = subtype;
            item_create_class_118(&element_subtype, &row_entity);
            add(row_entity, row_of(r == 1 ? first_ : second_, 4 + r, r));
            // The item's own row holds only zeros beside the reference, so the values read back
            // below can come only from the row entity.
            add(tag, {row_entity, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
        }
        EXPECT_EQ(read(tag, subtype, 2), 0) << subtype;
        EXPECT_EQ(current_row(), row_of(second_, 6, 2)) << subtype;
        std::int32_t count = 0;
        placed_item_row_count(&count);
        EXPECT_EQ(count, 2);

        // The writer puts the edited fields into the row entity; the reader gives them back.
        placed_item_state* c = placed_item_current();
        // c points at the live current item, so these assignments are the edits that the row
        // writer picks up.
        c->ints[0] = 77;
        c->reals[5] = 7.5;
        c->second_int = 3;
        // These bits are not those of item_row_put, where 4 means the integers and 8 the doubles.
        // Here 2 | 4, without 8, must store the integers, the doubles and the further integer.
        const std::int32_t row = 2, values_and_extra = 2 | 4, kind = subtype;
        std::int32_t status = -1;
        placed_item_row_write(&kind, &row, &values_and_extra, &status);
        EXPECT_EQ(status, 0);
        // Cleared so that the values checked below must come from storage. reals[5] needs no
        // clearing: had the write missed it, the read would bring back the built value -2.
        c->ints[0] = c->second_int = 0;
        EXPECT_EQ(read(tag, subtype, 2), 0);
        EXPECT_EQ(c->ints[0], 77);
        EXPECT_EQ(c->reals[5], 7.5);
        EXPECT_EQ(c->second_int, 3);
    }
    // Kind 10 keeps its row flag and second doubles.
    const entity_tag tag = item(10);
    add(tag, row_of(first_, 5, 1));
    EXPECT_EQ(read(tag, 10, 1), 0);
    placed_item_state* c = placed_item_current();
    c->row_flag = 12;
    c->second_reals[2] = -2.25;
    c->row_ref = third_;
    // The changed reference is written as well, so the row must afterwards name the third entity
    // instead of the first.
    const std::int32_t row = 1, all = 1 | 2 | 4 | 8, kind = 10;
    std::int32_t status = -1;
    placed_item_row_write(&kind, &row, &all, &status);
    EXPECT_EQ(status, 0);
    c->row_flag = 0;
    c->second_reals[2] = 0;
    EXPECT_EQ(read(tag, 10, 1), 0);
    EXPECT_EQ(c->row_flag, 12);
    EXPECT_EQ(c->second_reals[2], -2.25);
    EXPECT_EQ(c->row_ref, third_);
}

// The writer numbers its refusals differently from the reader: a wrong class is 2 here and 1
// there, a wrong subtype 3 here and 2 there. Callers cannot share one status check.
TEST_F(PlacedItems, TheWritersRefuseAnotherClassOrSubtype) {
    const std::int32_t kind = 2, row = 1, flags = 3;
    struct Case {
        entity_tag tag;
        std::int32_t status;
    };
    for (const Case& c : std::vector<Case>{{make(112, 2), 2}, {item(0), 3}, {item(11), 3}}) {
        add(c.tag, row_of(first_, 5, 1));
        std::int32_t a[2] = {}, result = 0;
        const std::int32_t b[2] = {};
        placed_item_select(&c.tag, a, b, &result);
        std::int32_t status = -1;
        placed_item_row_write(&kind, &row, &flags, &status);
        EXPECT_EQ(status, c.status);
    }
}

// The single-row readers and writers refuse two rows; the links are read back with their values.
TEST_F(PlacedItems, SingleRowReadersRefuseTwoRows) {
    const entity_tag tag = item(2);
    const Row one = row_of(first_, 5, 1);
    add(tag, one);
    const std::int32_t refs_only = 1;
    std::int32_t status = -1;
    // Only the reference bit is set, so null can stand for the integers and doubles.
    item_row1_put(&tag, &refs_only, &second_, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
    add(tag, one);
    item_row1_put(&tag, &refs_only, &third_, nullptr, nullptr, &status);
    EXPECT_EQ(status, 1);
    entity_tag ref = 0;
    std::int32_t ints[PLACED_ITEM_INTS] = {};
    const std::int32_t first_row = 1;
    item_row_ints_refs_get(&tag, &first_row, ints, &ref, &status);
    // Row 1 still names the second entity, so the refused write changed nothing.
    EXPECT_EQ(ref, second_);

    entity_tag piece = 0, link = 0;
    item_piece_add(&tag, &third_, one.ints.data(), one.reals.data(), &piece);
    double reals[PLACED_ITEM_REALS] = {};
    item_first_link_get(&tag, &ref, ints, reals, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ref, third_);
    EXPECT_EQ(std::vector<double>(reals, reals + PLACED_ITEM_REALS), one.reals);
    EXPECT_EQ(entity_class_code(&piece), CLASS_MOTION_LINK.value);
    // Inserting at row 1 puts the new link ahead of the piece. The list now has two links, and the
    // single-link reader refuses it.
    item_link_insert(&tag, &first_row, &first_, one.ints.data(), one.reals.data(), &link);
    item_first_link_get(&tag, &ref, ints, reals, &status);
    EXPECT_EQ(status, 1);
    entity_tag listed = 0;
    // This reads the link list, not the item's placed rows: row 1 gives the new link, while placed
    // row 1 names the second entity.
    item_row_ref_get(&tag, &first_row, &listed, &status);
    EXPECT_EQ(listed, link);
    // The second link list is empty, so status 1 covers no link as well as too many.
    item_second_link_get(&tag, &ref, ints, reals, &status);
    EXPECT_EQ(status, 1);
}

TEST_F(PlacedItems, FlagWordsKeepTheirBitsAndDay) {
    const entity_tag tag = item(2);
    // Fetches the whole flag row: the word, the day and the time of day.
    auto word = [&] {
        std::int32_t row[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
        const std::int32_t first = 1, width = ITEM_FLAG_ROW_WIDTH;
        item_single_int_get(&tag, &first, &width, row, &status);
        EXPECT_EQ(status, 0);
        return std::vector<std::int32_t>(row, row + ITEM_FLAG_ROW_WIDTH);
    };
    const std::int32_t bit0 = 0, bit2 = 2, bit3 = 3, bit9 = 9;
    item_bits_set(&tag, &bit0);
    // Bits accumulate: 1 for bit 0 plus 4 for bit 2 gives 5, and bit 3 then adds 8 to make 13.
    item_bits_set(&tag, &bit2);
    EXPECT_EQ(word()[0], 5);
    item_bits_set(&tag, &bit3);
    EXPECT_EQ(word()[0], 13);
    std::int32_t today[2] = {};
    day_number_today(today);
    // Only the day is compared; the time of day moves on between the change and this check.
    EXPECT_EQ(word()[1], today[0]);
    item_bits_set(&tag, &bit9);
    EXPECT_EQ(word()[0], 0);
    // Four changes have left a single flag row, so each change rewrites the row instead of
    // appending another.
    EXPECT_EQ(attr_value_count(&tag, &ITEM_FLAGS_KEY), 1);

    // The elements' entities are flagged one by one.
    add(tag, row_of(first_, 5, 1));
    add(tag, row_of(second_, 5, 2));
    const std::int32_t two = 2;
    // The bit goes to the entities named by the item's first two rows. Neither had a flag word
    // before, so each must end with exactly 8.
    items_bits_set(&tag, &two, &bit3);
    for (const entity_tag named : {first_, second_}) {
        std::int32_t row[ITEM_FLAG_ROW_WIDTH] = {}, status = 1;
        const std::int32_t first = 1, width = ITEM_FLAG_ROW_WIDTH;
        item_single_int_get(&named, &first, &width, row, &status);
        EXPECT_EQ(row[0], 8);
    }
}

// Stepping forward from the last element of a run lands on the first element after it; the
// step back from a run's first element goes to its last; an item's elements are counted and
// named for the change handler.
TEST_F(PlacedItems, TheCursorStepsAlongRuns) {
    const entity_tag statements = runs_item(2);
    const std::int32_t last_of_first_run = 7;
    placed_item_cursor_select(&statements, &last_of_first_run);
    placed_item_state* c = placed_item_current();
    EXPECT_EQ(c->element_entity, first_);
    placed_item_step_same_forward();
    EXPECT_EQ(c->cursor, 8);
    EXPECT_EQ(c->element_entity, second_);
    // The first integer equals the row number, so 8 shows that the step loaded the row and did not
    // merely move the cursor.
    EXPECT_EQ(c->ints[0], 8);
    placed_item_step_same_forward();
    EXPECT_EQ(c->cursor, 9);
    placed_item_step_same_back();
    // The first step back goes from 9 to 8. Element 7 names another entity, so the second one
    // wraps to 12.
    placed_item_step_same_back();
    EXPECT_EQ(c->cursor, 12);  // from the run's first element to its last
    const std::int32_t none = 0;
    placed_item_cursor_select(&statements, &none);
    EXPECT_EQ(c->cursor, 1);

    EXPECT_EQ(motion_element_count(statements, CLASS_MOTION_STATEMENTS.value, 2), 20);
    EXPECT_EQ(motion_element_reference(statements, 13), third_);
    // An element past the last of the 20 gives reference 0.
    EXPECT_EQ(motion_element_reference(statements, 21), 0u);
}

TEST_F(PlacedItems, TheRowsOfAMotionList) {
    const entity_tag list = make(CLASS_MOTION_LIST.value);
    const entity_tag statements = item(2);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_CLASS109_LISTED);
    const attribute_key inverse = attribute_key_inverse(key);
    const entity_tag listed[2] = {first_, statements};
    const std::int32_t two = 2;
    std::int32_t first_row = 0;
    // The inverse key goes in with the forward one, so the append has both directions of the
    // reference to work with.
    attr_append_refs(&list, &key, &inverse, &two, listed, &first_row);
    struct Case {
        std::int32_t row, class_code;
        entity_tag expected;
    };
    // Class code 0 accepts an entity of any class, while another code acts as a filter. Row 1
    // exists but is not of class 111, so it gives 0, just as rows 0 and 3 outside the list do.
    for (const Case& c : std::vector<Case>{{1, 0, first_},
                                           {2, 0, statements},
                                           {2, CLASS_MOTION_STATEMENTS.value, statements},
                                           {1, CLASS_MOTION_STATEMENTS.value, 0},
                                           {3, 0, 0},
                                           {0, 0, 0}}) {
        // Starts at a value no case expects, so an expected 0 must really have been written by the
        // call.
        std::uint32_t entity = 99;
        std::int32_t work[8] = {};
        class109_list_item_get(&list, &c.row, &c.class_code, &entity, work);
        EXPECT_EQ(entity, c.expected) << c.row << " " << c.class_code;
    }
}

}  // namespace
