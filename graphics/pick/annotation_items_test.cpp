// The item table of an annotation block's leader items: loaded from the symbol rows of the item by
// its kind, consumed strictly in order, empty for an item without rows or of another kind.
#include "graphics/pick/annotation_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"

namespace {

// A block of four items: a straight leader whose symbol list has rows of kinds 1, 4 and 1, an arc
// leader with the same list, a straight leader whose list has no rows and a text item.
class AnnotationItemTable : public curves_testing::CurveEntities {
protected:
    struct Item {
        std::int32_t ints[4];
        double doubles[8];
    };
    void SetUp() override {
        CurveEntities::SetUp();
        annotation_attributes_define();
        block = make(CLASS_NOTE.value, 19);
        const Item items[4] = {
            {{1, 0, 0, 0}, {}}, {{2, 0, 0, 0}, {}}, {{1, 0, 0, 0}, {}}, {{3, 0, 0, 0}, {}}};
        const attribute_key records = annotation_keys::item_records();
        const std::int32_t n = 4;
        std::int32_t first = 0;
        attr_append_packed(&block, &records, &n, items, &first);
        symbols = make(41);
        empty = make(41);
        for (int k = 0; k < 3; ++k) marks[k] = make(42);
        // Rows: kind, position, flags, 0.
        append_ints(symbols, annotation_keys::symbol_rows(), {1, 3, 1, 0, 4, 5, 2, 0, 1, 7, 3, 0});
        append_reals(symbols, annotation_keys::symbol_scales(), {2, 3, 4, 5, 6, 7});
        refs_append(symbols, annotation_keys::symbol_refs(), {marks[0], marks[1], marks[2]});
        refs_append(block, annotation_keys::item_list_a(), {symbols, symbols, empty, 0});
        leaders = make(41);
        append_reals(leaders, annotation_keys::leader_rows(), {0, 1, 4, 0, 2, 3, 4, 2});
        refs_append(block, annotation_keys::item_list_b(), {leaders});
        annotation_entity_current_set(block);
    }
    void TearDown() override {
        annotation_items_free();
        annotation_entity_current_set(0);
    }
    static void refs_append(entity_tag tag, attribute_key key, std::vector<entity_tag> targets) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &n, targets.data(), &first);
    }
    static void load(std::int32_t kind, std::int32_t item) {
        const std::int32_t ref[2] = {0, item};
        annotation_items_load(&kind, ref);
    }
    struct Row {
        entity_tag reference;
        std::int32_t word, turned, reversed;
        double scales[2];
    };
    // The next row of the kind, or nothing at the end.
    static bool next(std::int32_t kind, Row* row) {
        std::int32_t end = -1;
        annotation_item_next(&kind, &row->reference, &row->word, &row->turned, &row->reversed,
                             row->scales, &end);
        return end == 0;
    }
    entity_tag block = 0, symbols = 0, empty = 0, leaders = 0, marks[3] = {};
};

// The rows of the straight leader in order: a row of another kind than the asked one ends the walk
// and the cursor stays, so asking for kind 4 first ends at once although the second row is of
// kind 4; each row hands out its symbol, position word, both flag bits and its scales.
TEST_F(AnnotationItemTable, RowsAreConsumedStrictlyInOrder) {
    load(1, 1);
    EXPECT_EQ(annotation_items_count(), 3);
    Row row{};
    EXPECT_FALSE(next(4, &row)) << "the current row is of kind 1";
    ASSERT_TRUE(next(1, &row));
    EXPECT_EQ(row.reference, marks[0]);
    EXPECT_EQ(row.word, 3);
    EXPECT_EQ(row.turned, 1);
    EXPECT_EQ(row.reversed, 0);
    EXPECT_EQ(std::vector<double>(row.scales, row.scales + 2), (std::vector<double>{2, 3}));
    ASSERT_TRUE(next(4, &row));
    EXPECT_EQ(row.reference, marks[1]);
    EXPECT_EQ(row.word, 5);
    EXPECT_EQ(row.turned, 0);
    EXPECT_EQ(row.reversed, 1);
    EXPECT_FALSE(next(4, &row)) << "the third row is of kind 1";
    ASSERT_TRUE(next(1, &row));
    EXPECT_EQ(row.reference, marks[2]);
    EXPECT_EQ(row.turned, 1);
    EXPECT_EQ(row.reversed, 1);
    EXPECT_EQ(std::vector<double>(row.scales, row.scales + 2), (std::vector<double>{6, 7}));
    EXPECT_FALSE(next(1, &row)) << "past the last row";
    load(1, 1);  // a new load starts over
    EXPECT_TRUE(next(1, &row));
    EXPECT_EQ(row.reference, marks[0]);
}

// The table is loaded by the item's kind: the arc leader as kind 2; an item asked for with another
// kind, an item whose list has no rows, an item without a list, an item beyond the block, a kind
// other than 1 and 2 and no current entity give an empty table whose first step is the end.
TEST_F(AnnotationItemTable, AnItemWithoutRowsOfTheKindGivesAnEmptyTable) {
    load(2, 2);
    EXPECT_EQ(annotation_items_count(), 3);
    struct Case {
        std::int32_t kind, item;
    };
    const Case cases[] = {{1, 2}, {2, 1}, {1, 3}, {3, 4}, {1, 4}, {1, 9}, {4, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        load(c.kind, c.item);
        EXPECT_EQ(annotation_items_count(), 0);
        Row row{};
        EXPECT_FALSE(next(c.kind, &row));
    }
    annotation_entity_current_set(0);
    load(1, 1);
    EXPECT_EQ(annotation_items_count(), 0);
    annotation_items_free();
    Row row{};
    EXPECT_FALSE(next(1, &row)) << "nothing loaded";
}

// The item accessors on the entity: the counts of the item's symbol and leader rows, and the
// first two values of a leader row; a row outside the item's rows gives (0, 0) without a read.
TEST_F(AnnotationItemTable, ItemAccessorsReadTheItemsRowsAndCheckTheRowAsked) {
    struct Case {
        std::int32_t item, value, word;
    };
    const Case cases[] = {{1, 3, 2}, {2, 3, 0}, {3, 0, 0}, {9, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::int32_t ref[2] = {0, c.item};
        std::int32_t value = -1, word = -1;
        annotation_value_get(ref, &value);
        annotation_word_get(ref, &word);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(word, c.word);
    }
    const std::int32_t ref[2] = {0, 1};
    for (const std::int32_t row : {1, 2, 0, 3}) {
        SCOPED_TRACE(row);
        double pair[2] = {7, 7};
        annotation_pair_get(&block, ref, &row, pair);
        const std::vector<double> want = row == 1   ? std::vector<double>{0, 1}
                                         : row == 2 ? std::vector<double>{2, 3}
                                                    : std::vector<double>{0, 0};
        EXPECT_EQ(std::vector<double>(pair, pair + 2), want);
    }
}

// The leader points and the arc values of an item read from the entity: each leader row as a
// record of two points (z 0, w 1), a row outside the item's rows as zeros without reading past
// them; the centre and radius of the item's rows and the pairs of its first and last leader row.
TEST_F(AnnotationItemTable, LeaderPointsAndArcValuesComeFromTheItemsRows) {
    append_reals(block, annotation_keys::item_frame(), {0, 0, 0, 5, 6, 7, 0, 0, 0, 0, 0, 0});
    append_reals(block, annotation_keys::item_length(), {0, 2.5, 0, 0});
    struct Case {
        std::int32_t item, first, count;
        std::vector<double> want;
    };
    const Case cases[] = {
        {1, 1, 2, {0, 1, 0, 1, 4, 0, 0, 1, 2, 3, 0, 1, 4, 2, 0, 1}},
        {1, 2, 2, {2, 3, 0, 1, 4, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item * 10 + c.first);
        const std::int32_t ref[2] = {0, c.item};
        std::vector<double> records(static_cast<std::size_t>(8 * c.count), 9.0);
        annotation_point_rows_get(&block, ref, &c.first, &c.count, records.data());
        EXPECT_EQ(records, c.want);
    }
    refs_append(block, annotation_keys::item_list_b(), {leaders});
    const std::int32_t arc[2] = {0, 2};
    double centre[4] = {9, 9, 9, 9}, radius = 9, first_pair[2] = {9, 9}, last_pair[2] = {9, 9};
    annotation_points_get(&block, arc, centre, &radius, first_pair, last_pair);
    EXPECT_EQ(std::vector<double>(centre, centre + 4), (std::vector<double>{5, 6, 7, 1}));
    EXPECT_EQ(radius, 2.5);
    EXPECT_EQ(std::vector<double>(first_pair, first_pair + 2), (std::vector<double>{0, 1}));
    EXPECT_EQ(std::vector<double>(last_pair, last_pair + 2), (std::vector<double>{2, 3}));
    const std::int32_t text[2] = {0, 4};
    annotation_points_get(&block, text, centre, &radius, first_pair, last_pair);
    EXPECT_EQ(std::vector<double>(last_pair, last_pair + 2), (std::vector<double>{0, 0}));
}

// A mark item's parameters from the entity: its parameter row and its record values and lengths;
// an item outside the block's rows (or without a parameter row) gives zeros.
TEST_F(AnnotationItemTable, MarkParametersComeFromTheItemsParameterRowAndRecord) {
    append_ints(block, annotation_keys::item_ints('a'), {5, 2, 1, 77, 0, 0, 0, 0});
    const Item mark = {{4, 3, 8, 9}, {1, 2, 0, 0.5, 0.25, 0.75, 3, 4}};
    const attribute_key records = annotation_keys::item_records();
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_packed(&block, &records, &one, &mark, &first);
    struct Case {
        std::int32_t item;
        std::vector<std::int32_t> params;
        std::vector<double> blocks;
    };
    const Case cases[] = {
        {1, {5, 2, 1, 77}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {5, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::int32_t ref[2] = {0, c.item};
        std::int32_t params[ANNOTATION_PARAMS] = {9, 9, 9, 9};
        double blocks[ANNOTATION_PARAM_BLOCKS] = {9, 9, 9, 9, 9, 9, 9, 9};
        annotation_params_get(&block, ref, params, blocks);
        EXPECT_EQ(std::vector<std::int32_t>(params, params + ANNOTATION_PARAMS), c.params);
        EXPECT_EQ(std::vector<double>(blocks, blocks + ANNOTATION_PARAM_BLOCKS), c.blocks);
    }
    append_ints(block, annotation_keys::item_ints('a'), {0, 0, 0, 0, 0, 0, 0, 0, 6, 1, 0, 12});
    const std::int32_t ref[2] = {0, 5};
    std::int32_t params[ANNOTATION_PARAMS] = {};
    double blocks[ANNOTATION_PARAM_BLOCKS] = {};
    annotation_params_get(&block, ref, params, blocks);
    EXPECT_EQ(std::vector<std::int32_t>(params, params + ANNOTATION_PARAMS),
              (std::vector<std::int32_t>{6, 1, 0, 12}));
    EXPECT_EQ(std::vector<double>(blocks, blocks + ANNOTATION_PARAM_BLOCKS),
              (std::vector<double>{1, 2, 0, 0.5, 0.25, 0.75, 3, 4}));
}

}  // namespace
