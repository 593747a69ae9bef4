// Range lists on the entity database: parameters to indexes and their validation, the stored
// rows and markers with their merging and read-back, the refusals of the store, the overlay of
// requests, and the parameter ranges with both senses merged and turned by a shift.
#include "access/ranges.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/index_range_testing.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/properties.h"

namespace {

// These are class numbers used to make entities and to address their flag words; ranges hang on a
// line and are filed under a view. The text class is here because a range over part of it is
// refused while a whole one is accepted.
constexpr std::int32_t LINE = 3;
constexpr std::int32_t VIEW = 60;
constexpr std::int32_t TEXT_CLASS = 26;

using entitydb_test::raised;

// Fixture with one line and one view in a fresh model. The helpers work on that pair, so a second
// entity or view has to be passed to the range functions directly.
class RangeLists : public testing::Test {
protected:
    // The model has to come first, since both entities are made in it. The class flag is or-ed
    // into the existing word so that the other bits of the class survive.
    void SetUp() override {
        model = entitydb_test::model_current("ranges");
        entity_type_flag_word_set(LINE, entity_type_flag_word(LINE) | TYPE_FLAG_PROPERTY_CLASS);
        line = entitydb_test::make(model, LINE);
        view = entitydb_test::make(model, VIEW);
    }
    // The line's own line style and weight.
    void look_set(std::int32_t style, std::int32_t weight) {
        // One zeroed record serves both calls, as the style and the weight both travel in
        // second_value and the property code tells them apart. The look matters to most range
        // cases because a stored value equal to the entity's own reads back as inherit.
        property_values values{};
        const std::int32_t style_code = 4, weight_code = 3;
        values.second_value = style;
        entity_set_property(&line, &style_code, &values);
        values.second_value = weight;
        entity_set_property(&line, &weight_code, &values);
    }
    // Reads the ranges of one sense for the fixture's view. Tag 0 stands for no entity, so it can
    // serve as the default that means the fixture's line.
    std::vector<index_range> read(std::int32_t sense, entity_tag of = 0) {
        std::vector<index_range> list;
        range_records_alloc({of != 0 ? of : line, sense, view, &list});
        return list;
    }
    // Counts the rows of a sense on the line over all views, because the key names the sense and
    // not the view. The block search needs this total as its row count.
    std::int32_t rows(std::int32_t sense) {
        const attribute_key key = range_sense_descriptor_a(sense);
        return attr_value_count(&line, &key);
    }
    // Markers live under a key of their own, so a count of 0 here says nothing about rows, and the
    // other way round.
    std::int32_t markers(std::int32_t sense) {
        const attribute_key key = range_sense_marker_key(sense);
        return attr_value_count(&line, &key);
    }
    // The sense is not an argument: it comes from the ranges. A store replaces what the line held
    // for this view in that sense and leaves the other sense in place, which is why cases can
    // store repeatedly without clearing first.
    void store(std::vector<index_range> ranges) {
        range_store(line, view, ranges.data(), static_cast<std::int32_t>(ranges.size()));
    }

    entitydb_test::Model model;
    entity_tag line = 0;
    entity_tag view = 0;
};

// An index is -32000 + 64000 * t, so 0.25 gives -16000. The shift is added first and the sum taken
// modulo 1: 0.5 to 0.875 shifted by 0.25 is 0.75 to 1.125, which becomes 16000 to 32000 and -32000
// to -24000.
TEST(RangeIndexes, ParametersBecomeOneOrTwoIndexRanges) {
    struct Case {
        const char* what;
        double t0, t1, shift;
        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    };
    // The boundary rows fix which side a sum of exactly 1 belongs to. An end on 1 stays 32000 and
    // gives one range, while a start on 1 becomes -32000; without that, either case would yield an
    // extra range of no length. A whole range stays whole under any of these shifts, since turning
    // it changes nothing.
    const Case cases[] = {
        {"whole", 0.0, 1.0, 0.0, {{-32000, 32000}}},
        {"middle half", 0.25, 0.75, 0.0, {{-16000, 16000}}},
        {"ends within the tolerance", 0.00001, 0.99999, 0.0, {{-32000, 32000}}},
        {"whole under a shift", 0.0, 1.0, 0.375, {{-32000, 32000}}},
        {"shifted, still inside", 0.25, 0.5, 0.25, {{0, 16000}}},
        {"shifted end past 1", 0.5, 0.875, 0.25, {{16000, 32000}, {-32000, -24000}}},
        {"shifted end onto 1", 0.5, 0.75, 0.25, {{16000, 32000}}},
        {"shifted start onto 1", 0.5, 0.75, 0.5, {{-32000, -16000}}},
        {"shifted start past 1", 0.625, 0.75, 0.5, {{-24000, -16000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two slots are required even when one range is expected, because a shift over the end
        // writes a second one.
        index_range out[2];
        const param_range record{c.t0, c.t1, 4, 2, 1, 2};
        const std::int32_t count = range_index_from_params(record, c.shift, out);
        // This has to stop the case on a mismatch, as the loop below indexes the expected list by
        // the returned count.
        ASSERT_EQ(count, static_cast<std::int32_t>(c.expected.size()));
        for (std::int32_t k = 0; k < count; ++k) {
            EXPECT_EQ(out[k].start, c.expected[k].first);
            EXPECT_EQ(out[k].end, c.expected[k].second);
            EXPECT_EQ(out[k].colour, 4);  // the attributes go into every produced range
            EXPECT_EQ(out[k].sense, 2);
        }
    }
}

// Accepted here are indexes from -32000 to 32000 with start below end, colour -1 or 15, styles up
// to 9 and weight 3. The rows give one bad field at a time with the rest valid, so the code can be
// traced to that field. Code 0 means that nothing was raised.
TEST(RangeIndexes, EachBadFieldHasItsCode) {
    struct Case {
        index_range range;
        message_code code;
    };
    const Case cases[] = {
        {{-32000, 32000, -1, 0, 3, 1}, 0},
        {{100, 100, 1, 0, 0, 1}, RANGE_BAD_INDEX},
        {{-32001, 0, 1, 0, 0, 1}, RANGE_BAD_INDEX},
        {{0, 32001, 1, 0, 0, 1}, RANGE_BAD_INDEX},
        {{0, 10, 0, 0, 0, 1}, RANGE_BAD_COLOUR},
        {{0, 10, 16, 0, 0, 1}, RANGE_BAD_COLOUR},
        {{0, 10, 15, 10, 0, 1}, RANGE_BAD_STYLE},
        {{0, 10, 15, -1, 0, 1}, RANGE_BAD_STYLE},
        {{0, 10, 15, 9, 4, 1}, RANGE_BAD_WEIGHT},
        {{0, 10, 15, 9, 3, 3}, RANGE_BAD_SENSE},
        {{0, 10, 15, 9, 3, -1}, RANGE_BAD_SENSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range);
        EXPECT_EQ(raised([&] { range_index_check(c.range); }), c.code);
    }
    // The conversion checks its result too: 0.75 to 0.25 without a shift gives 16000 to -16000, a
    // start behind its end, and is not taken for a range that wraps.
    index_range out[2];
    EXPECT_EQ(raised([&] { range_index_from_params({0.75, 0.25, 1, 0, 0, 1}, 0.0, out); }),
              RANGE_BAD_INDEX);
}

// The default range is -32000 to 32000 with colour -1, style 0 and weight 3. It is kept as a
// marker without any row, yet reads back as an ordinary range, so callers need not know which form
// was stored.
TEST_F(RangeLists, AFullRangeOfStyleZeroIsAMarker) {
    store({range_default_index(1)});
    EXPECT_EQ(rows(1), 0);
    EXPECT_EQ(markers(1), 1);
    EXPECT_EQ(read(1), std::vector<index_range>{range_default_index(1)});
    EXPECT_TRUE(range_exists_either_sense(line, view));
    EXPECT_EQ(entity_range_flag_get(&line), 1);

    // Sense 0 reaches the sense-1 marker here without naming it. The result tells whether anything
    // was removed, hence false on the second call, and the entity's flag drops to 0 once nothing
    // is left.
    EXPECT_TRUE(range_clear(line, 0, view));
    EXPECT_EQ(markers(1), 0);
    EXPECT_FALSE(range_exists_either_sense(line, view));
    EXPECT_EQ(entity_range_flag_get(&line), 0) << "no range information left";
    EXPECT_FALSE(range_clear(line, 0, view));
}

TEST_F(RangeLists, NeighboursMergeWhenTheyTouchAndLookAlike) {
    // The look differs from the style 2 and weight 1 stored below; were they equal, the ranges
    // would read back with the inherit values 8 and 3.
    look_set(/*style=*/3, /*weight=*/2);
    struct Case {
        const char* what;
        std::vector<index_range> stored;
        std::vector<index_range> expected;
    };
    // Ends 0 and 1 count as touching, 0 and 2 do not. In the last case the ranges are first put in
    // order of their start, so the merged one takes colour 5 and weight 1 from the range that
    // begins at -32000, although it was given second.
    const Case cases[] = {
        {"adjacent and equal",
         {{-32000, 0, 5, 2, 1, 1}, {1, 32000, 5, 2, 1, 1}},
         {{-32000, 32000, 5, 2, 1, 1}}},
        {"a gap of 2 indexes",
         {{-32000, 0, 5, 2, 1, 1}, {2, 32000, 5, 2, 1, 1}},
         {{-32000, 0, 5, 2, 1, 1}, {2, 32000, 5, 2, 1, 1}}},
        {"another colour",
         {{-32000, 0, 5, 2, 1, 1}, {0, 32000, 6, 2, 1, 1}},
         {{-32000, 0, 5, 2, 1, 1}, {0, 32000, 6, 2, 1, 1}}},
        {"style 0 ignores colour and weight, given in any order",
         {{0, 16000, 6, 0, 2, 1}, {-32000, 0, 5, 0, 1, 1}},
         {{-32000, 16000, 5, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        EXPECT_EQ(read(1), c.expected);
        // Covering the whole entity is not enough for a marker: the first case merges into a full
        // range, but of style 2, and stays a row.
        EXPECT_EQ(markers(1), 0);
    }
}

TEST_F(RangeLists, StoredStyleAndWeightFollowTheEntity) {
    // With this look the first row is stored as style 2 and weight 1. The link to the entity is
    // not kept, only the concrete values, so a later change of the look changes what reads back as
    // inherit.
    look_set(/*style=*/2, /*weight=*/1);
    store({{-32000, 0, -1, 8, 3, 1}, {0, 16000, 7, 2, 0, 1}, {16000, 32000, 7, 5, 1, 1}});
    // Inherit values are stored concrete and read back as inherit; so does a style or weight that
    // happens to equal the entity's own.
    EXPECT_EQ(read(1), (std::vector<index_range>{{-32000, 0, -1, 8, 3, 1},
                                                 {0, 16000, 7, 8, 0, 1},
                                                 {16000, 32000, 7, 5, 3, 1}}));
    // The rows hold style and weight 2/1, 2/0 and 5/1. Against the new look 5/0, the weight of the
    // second and the style of the third now match and read as inherit, while the first row, given
    // as inherit, shows its concrete 2 and 1.
    look_set(/*style=*/5, /*weight=*/0);
    EXPECT_EQ(read(1), (std::vector<index_range>{{-32000, 0, -1, 2, 1, 1},
                                                 {0, 16000, 7, 2, 3, 1},
                                                 {16000, 32000, 7, 8, 1, 1}}));
}

// Colour -1, style 8 and weight 3 together change nothing, so such a sense-2 range is left out.
// The second range differs in its colour alone and is kept.
TEST_F(RangeLists, SenseTwoDropsRangesThatShowTheEntityAsItIs) {
    store({{-32000, 0, -1, 8, 3, 2}, {0, 32000, 4, 8, 3, 2}});
    EXPECT_EQ(read(2), (std::vector<index_range>{{0, 32000, 4, 8, 3, 2}}));
    EXPECT_EQ(rows(1), 0) << "each sense keeps its own rows";
}

// The sense-2 answer depends on sense 1 as well: ranges of style 0 leave the marker visible, one
// of style 3 makes the answer false. The answer is about markers, so sense-1 rows do not count as
// existing for sense 1.
TEST_F(RangeLists, ASenseOneStyleHidesTheSenseTwoMarker) {
    look_set(/*style=*/2, /*weight=*/1);  // a stored style 0 then reads back as 0
    store({range_default_index(2)});
    EXPECT_TRUE(range_sense_exists(line, 2, view));
    store({{-32000, 0, 4, 0, 3, 1}});
    EXPECT_TRUE(range_sense_exists(line, 2, view)) << "sense-1 ranges of style 0";
    store({{-32000, 0, 4, 3, 3, 1}});
    EXPECT_FALSE(range_sense_exists(line, 2, view));
    EXPECT_FALSE(range_sense_exists(line, 1, view)) << "rows are no marker";
    EXPECT_EQ(raised([&] { range_sense_exists(line, 3, view); }), RANGE_BAD_SENSE);
    EXPECT_EQ(raised([&] { range_exists_either_sense(line, 0); }), RANGE_ZERO_ENTITY);
}

TEST_F(RangeLists, StoreRefusesAndChangesNothing) {
    // These rows are the reference for the end: the cases that succeed store on other entities, so
    // any change to the line must come from a refused store.
    store({{-32000, 0, 4, 3, 3, 1}});
    const entity_tag other_view = entitydb_test::make(model, VIEW);
    const entity_tag text = entitydb_test::make(model, TEXT_CLASS);
    const entity_tag bound = entitydb_test::make(model, LINE);
    // The class now demands a bound view, and the list entry binds this one line to the other
    // view. That lets the same entity be refused for one view and accepted for the other.
    entity_type_flag_word_set(LINE, entity_type_flag_word(LINE) | TYPE_FLAG_VIEW_BOUND);
    const std::int32_t one = 1;
    attr_append_refs_wrap(&bound, &VIEW_LIST_KEY, &VIEW_MEMBERS_KEY, &one, &other_view);
    const std::vector<index_range> part{{-32000, 0, 4, 3, 3, 1}};
    struct Case {
        const char* what;
        entity_tag entity;
        entity_tag to;
        std::vector<index_range> ranges;
        message_code code;
    };
    const Case cases[] = {
        {"no entity", 0, view, part, RANGE_ZERO_ENTITY},
        {"no view", line, 0, part, RANGE_ZERO_ENTITY},
        {"a line as the view", line, bound, part, RANGE_NOT_A_VIEW},
        {"a text in part", text, view, part, RANGE_CLASS_REFUSED},
        {"a view the entity is not bound to", bound, view, part, RANGE_VIEW_REFUSED},
        {"a text whole", text, view, {range_default_index(1)}, 0},
        {"its own view", bound, other_view, part, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raised([&] {
                      range_store(c.entity, c.to, c.ranges.data(),
                                  static_cast<std::int32_t>(c.ranges.size()));
                  }),
                  c.code);
    }
    // The accepted store on the bound line went under its own view, while this helper reads under
    // the fixture's view and so finds nothing.
    EXPECT_EQ(read(1), part) << "the refused stores left the line's rows alone";
    EXPECT_TRUE(read(1, bound).empty()) << "of another view";
}

// Rows are numbered from 1 across views. The two ranges of the first view do not merge, as their
// colours differ, and take rows 1 and 2; the other view's single range takes row 3.
TEST_F(RangeLists, RowsOfAViewAreOneBlockAndReadAsStored) {
    look_set(/*style=*/6, /*weight=*/1);
    const entity_tag other_view = entitydb_test::make(model, VIEW);
    store({{-32000, 0, 4, 3, 2, 1}, {0, 32000, 5, 2, 0, 1}});
    // The temporary vector lives until the end of this full expression, so its data pointer is
    // valid for the call but could not be kept beyond it.
    range_store(line, other_view, std::vector<index_range>{{-100, 100, 7, 1, 1, 1}}.data(), 1);
    const attribute_key key = range_sense_descriptor_a(1);
    std::int32_t first = -1, last = -1;
    EXPECT_EQ(range_rows_block_find({line, key, rows(1), other_view, &first, &last}), 1);
    EXPECT_EQ(std::vector<std::int32_t>({first, last}), (std::vector<std::int32_t>{3, 3}));
    // The line's own tag is no view in the rows. The search then overwrites both bounds with 0, so
    // the 3 and 3 of the previous search cannot be mistaken for a result.
    EXPECT_EQ(range_rows_block_find({line, key, rows(1), line, &first, &last}), 0);
    EXPECT_EQ(std::vector<std::int32_t>({first, last}), (std::vector<std::int32_t>{0, 0}));

    std::int32_t fields[4] = {};
    // The last field packs the weight above three bits of style: weight 2 and style 3 give 2 * 8 +
    // 3 = 19. Three bits suffice for a style of 0 to 7, and the inherit style 8 is resolved before
    // storing.
    range_row_pointer(line, 1, 1, fields);
    EXPECT_EQ(std::vector<std::int32_t>(fields, fields + 4),
              (std::vector<std::int32_t>{-32000, 0, 4, (2 << 3) + 3}));
    EXPECT_EQ(raised([&] { range_row_pointer(line, RANGE_NO_SENSE, 1, fields); }),
              GENERIC_ERROR_CODE);
    // Sense 0 is refused here though it is accepted when clearing, since a row belongs to one
    // definite sense. The no-sense value fails as well, but with the generic code.
    EXPECT_EQ(raised([&] { range_row_pointer(line, 0, 1, fields); }), RANGE_BAD_SENSE);
}

// The binding is kept in two places, the list of views and property 8, and the removal has to keep
// them in step: the property falls to 0 with the last view and not before.
TEST_F(RangeLists, RemovingTheLastViewUnbindsTheEntity) {
    const std::int32_t bound_code = 8, one = 1;
    auto bound = [&] {
        property_values values{};
        entity_get_property(&line, &bound_code, &values);
        return values.second_value;
    };
    // Appends the views to the list and then sets the property. An empty argument sets the
    // property alone, which builds the odd state of a bound entity without views.
    auto bind = [&](std::vector<entity_tag> views) {
        for (entity_tag v : views)
            attr_append_refs_wrap(&line, &VIEW_LIST_KEY, &VIEW_MEMBERS_KEY, &one, &v);
        property_values values{};
        values.second_value = 1;
        entity_set_property(&line, &bound_code, &values);
    };
    const entity_tag second = entitydb_test::make(model, VIEW);
    bind({view, second});
    EXPECT_TRUE(entity_view_remove(line, second));
    EXPECT_FALSE(entity_view_remove(line, second)) << "no longer listed";
    EXPECT_EQ(entity_views_get(line), std::vector<entity_tag>{view});
    EXPECT_EQ(view_member_count(second), 0) << "the view's side follows";
    EXPECT_EQ(bound(), 1) << "a view remains";
    EXPECT_TRUE(entity_view_remove_ref(&line, &view));
    EXPECT_EQ(bound(), 0) << "the last view went";

    // The list is empty again at this point, so binding the same two views creates no duplicates.
    // View 0 then removes all of them in one call.
    bind({view, second});
    EXPECT_TRUE(entity_view_remove(line, 0));
    EXPECT_EQ(entity_view_count(line), 0);
    EXPECT_EQ(bound(), 0);
    // Nothing was removed, so the property keeps its 1; it is reset as a consequence of a removal
    // and not merely because the list is empty.
    bind({});
    EXPECT_FALSE(entity_view_remove(line, 0)) << "nothing to remove";
    EXPECT_EQ(bound(), 1) << "and the binding is left alone";
}

// The overlay works on a plain list and needs no entity. Old ranges are cut at the ends of the new
// one, and neighbouring pieces share the index of the cut.
TEST(RangeOverlay, NewRangesCutTheStoredOnes) {
    const index_range full = range_default_index(1);
    struct Case {
        const char* what;
        std::vector<index_range> list;
        index_range added;
        std::vector<index_range> expected;
    };
    // Inherit values in the new range (-1, 8, 3) take what lies beneath, and gaps get the new
    // values as given. The pieces are not joined even when they look alike, as the second and
    // fifth cases show; merging is left to the store. Style 9 asks to be visible: it gives 8 over
    // style 0 and otherwise keeps the old style, while colour and weight still come from the new
    // range.
    const Case cases[] = {
        {"the middle of the full range",
         {full},
         {-16000, 16000, 4, 2, 3, 1},
         {{-32000, -16000, -1, 0, 3, 1}, {-16000, 16000, 4, 2, 3, 1}, {16000, 32000, -1, 0, 3, 1}}},
        {"inherit values take the old ones",
         {{-32000, 32000, 6, 5, 2, 1}},
         {-32000, 0, -1, 8, 3, 1},
         {{-32000, 0, 6, 5, 2, 1}, {0, 32000, 6, 5, 2, 1}}},
        {"style 9 over style 0 is the entity's style",
         {full},
         {0, 32000, 3, 9, 1, 1},
         {{-32000, 0, -1, 0, 3, 1}, {0, 32000, 3, 8, 1, 1}}},
        {"style 9 over a style keeps it",
         {{-32000, 32000, 6, 5, 2, 1}},
         {0, 32000, 3, 9, 1, 1},
         {{-32000, 0, 6, 5, 2, 1}, {0, 32000, 3, 5, 1, 1}}},
        {"gaps around the old ranges",
         {{-10000, 0, 6, 5, 2, 1}},
         {-20000, 10000, 4, 1, 0, 1},
         {{-20000, -10000, 4, 1, 0, 1}, {-10000, 0, 4, 1, 0, 1}, {0, 10000, 4, 1, 0, 1}}},
        {"an empty list", {}, {5, 6, 4, 1, 0, 2}, {{5, 6, 4, 1, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<index_range> list = c.list;
        range_insert(list, c.added);
        EXPECT_EQ(list, c.expected);
    }
}

TEST_F(RangeLists, BuildingOverlaysRequestsOnWhatIsStored) {
    look_set(/*style=*/3, /*weight=*/2);
    // Puts down the sense-1 marker, which gives the build below a full range of style 0 to cut.
    range_op_ref(line, 1, view);
    EXPECT_EQ(markers(1), 1);
    EXPECT_EQ(read(1), std::vector<index_range>{range_default_index(1)});
    // Parameters 0.25 and 0.75 become the indexes -16000 and 16000. The marker is read as the full
    // range, cut there, and the three pieces are stored as rows.
    const param_range middle{0.25, 0.75, 4, 2, 1, 1};
    range_list_build(line, view, &middle, 1);
    EXPECT_EQ(markers(1), 0) << "the marker gave way to rows";
    EXPECT_EQ(read(1), (std::vector<index_range>{{-32000, -16000, -1, 0, 3, 1},
                                                 {-16000, 16000, 4, 2, 1, 1},
                                                 {16000, 32000, -1, 0, 3, 1}}));
    // Style 0 over the whole entity makes every piece style 0, which merges back into a marker.
    const param_range back{0.0, 1.0, -1, 0, 3, 1};
    // The middle piece has another colour and weight, but style 0 makes the merge ignore both, so
    // the three pieces join into one full range.
    range_list_build(line, view, &back, 1);
    EXPECT_EQ(rows(1), 0);
    EXPECT_EQ(read(1), std::vector<index_range>{range_default_index(1)});
    // Like the other clearing call, this reports whether something was removed, here as 1 and then
    // 0.
    EXPECT_EQ(range_clear_dispatch(line, 1, view), 1);
    EXPECT_EQ(markers(1), 0);
    EXPECT_EQ(range_clear_dispatch(line, 1, view), 0);
}

TEST_F(RangeLists, ParameterRangesCoverTheIntervalFromBothSenses) {
    look_set(/*style=*/6, /*weight=*/1);
    // The filter holds colour, style, weight and sense in that order. It supplies the values where
    // nothing is stored and where a stored one is inherit.
    const std::int32_t filter[4] = {7, 1, 2, RANGE_NO_SENSE};
    const double interval[2] = {0.0, 2.0};
    EXPECT_TRUE(entity_param_ranges_build(line, view, interval, filter).empty())
        << "no stored range gives none, not the filter alone";

    // The interval is twice as long as the unit one, so index 0, the middle, lands on parameter
    // 1.0. The remainder up to 2.0 comes back as a second range made from the filter.
    store({{-32000, 0, 4, 8, 3, 1}});
    std::vector<param_range> got = entity_param_ranges_build(line, view, interval, filter);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].start, 0.0);
    EXPECT_DOUBLE_EQ(got[0].end, 1.0);
    EXPECT_EQ(got[0].colour, 4);
    EXPECT_EQ(got[0].style, 1) << "inherit values from the filter";
    EXPECT_EQ(got[0].sense, 1);
    EXPECT_DOUBLE_EQ(got[1].end, 2.0);
    EXPECT_EQ(got[1].colour, 7);
    EXPECT_EQ(got[1].sense, RANGE_NO_SENSE);

    // A sense-2 range under the sense-1 one gives its values to the inherit values above it.
    store({{-16000, 32000, -1, 5, 0, 2}});
    got = entity_param_ranges_build(line, view, interval, filter);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].end, 0.5);
    EXPECT_EQ(got[0].style, 1);
    EXPECT_EQ(got[1].style, 5) << "sense 1 over sense 2";
    EXPECT_EQ(got[1].colour, 4);
    EXPECT_EQ(got[1].sense, 1);
    EXPECT_EQ(got[2].colour, 7) << "sense 2 alone: its colour from the filter";
    EXPECT_EQ(got[2].weight, 0);
    EXPECT_EQ(got[2].sense, 2);
}

// The pick form keeps its list between calls: load, get by a position counted from 1, then free. A
// get outside that span, or past the loaded count, raises the generic error.
TEST_F(RangeLists, PickAndReportFormsFillTheGapsTheirOwnWay) {
    look_set(/*style=*/3, /*weight=*/2);
    const std::int32_t first = 1, second = 2, third = 3;
    double params[2] = {};
    std::int32_t colour = 0, style = 0, weight = 0, count = -1;
    EXPECT_EQ(raised([&] { pick_param_range_get(&first, params, &colour, &style, &weight); }),
              GENERIC_ERROR_CODE)
        << "no list loaded";
    store({{-32000, 0, 4, 5, 1, 1}});
    const double interval[2] = {0.0, 1.0};
    pick_param_ranges_load(&line, interval, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pick_param_range_get(&first, params, &colour, &style, &weight), 1);
    EXPECT_EQ(colour, 4);
    EXPECT_DOUBLE_EQ(params[1], 0.5);
    EXPECT_EQ(pick_param_range_get(&second, params, &colour, &style, &weight), 0)
        << "the rest takes the walk's style, 0 outside a walk";
    EXPECT_EQ(raised([&] { pick_param_range_get(&third, params, &colour, &style, &weight); }),
              GENERIC_ERROR_CODE);
    pick_param_ranges_free();
    EXPECT_EQ(raised([&] { pick_param_range_get(&first, params, &colour, &style, &weight); }),
              GENERIC_ERROR_CODE);

    // The same stored half is completed differently here: the second range carries the line's
    // style 3 and weight 2 instead of the walk's style.
    const std::vector<param_range> report = range_param_ranges_text(line, view, false);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[1].style, 3) << "the report fills from the entity's own look";
    EXPECT_EQ(report[1].weight, 2);
    EXPECT_EQ(report[1].sense, RANGE_NO_SENSE);
}

TEST(RangeRotation, AShiftTurnsTheListAboutTheInterval) {
    const double interval[2] = {0.0, 1.0};
    // A quarter period: the crossing range is split, its far part leads.
    std::vector<param_range> list{{0.0, 0.5, 1, 0, 0, 1}, {0.5, 1.0, 2, 0, 0, 1}};
    // Adding 0.25 gives 0.25 to 0.75 and 0.75 to 1.25. The second crosses the end, so it becomes
    // 0.75 to 1.0 and 0.0 to 0.25, and the list is kept in order of the start: colours 2, 1, 2.
    param_ranges_shift_wrap(list, 0.25, interval);
    ASSERT_EQ(list.size(), 3u);
    const double expected[3][2] = {{0.0, 0.25}, {0.25, 0.75}, {0.75, 1.0}};
    const std::int32_t colours[3] = {2, 1, 2};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(list[k].start, expected[k][0]);
        EXPECT_DOUBLE_EQ(list[k].end, expected[k][1]);
        EXPECT_EQ(list[k].colour, colours[k]);
    }
    // Half a period: the crossing range starts on the end and moves back whole.
    list = {{0.0, 0.5, 1, 0, 0, 1}, {0.5, 1.0, 2, 0, 0, 1}};
    // Here the second range becomes 1.0 to 1.5. Its start lies exactly on the end, so the whole
    // range moves back by one period to 0.0 to 0.5 and no piece of zero length is left at 1.0.
    param_ranges_shift_wrap(list, 0.5, interval);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].colour, 2);
    EXPECT_DOUBLE_EQ(list[0].start, 0.0);
    EXPECT_DOUBLE_EQ(list[0].end, 0.5);
    EXPECT_EQ(list[1].colour, 1);
    EXPECT_DOUBLE_EQ(list[1].end, 1.0);
}

}  // namespace
