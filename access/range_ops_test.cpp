// Range lists across views and entities on the entity database: the entities of a view and the
// views of an entity, clearing and counting by view, copies and moves with their refusals (a
// refused copy changes nothing), folding sense 2 into sense 1, the view switch with its codes,
// the hand-over of a view's entities, and tidying against the view list.
#include "access/ranges.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "runtime/log.h"
#include "runtime/paged.h"
#include "services/shared/model_services.h"

namespace {

// Stores small range lists on entities for one or more views, runs a range operation on them and
// compares what is stored afterwards with lists written out by hand. The fixture makes one line
// entity and two views before a test starts, and a test makes further entities where it needs
// them. Lists go in through range_store and come back through range_records_alloc, so a check also
// covers packing, merging and markers. Refusals are read as codes through raised, which answers 0
// when no error was raised.
constexpr std::int32_t LINE = 3;
// range_store_check refuses a view whose class is not CLASS_VIEW, and takes an entity of class 3
// for partial and full ranges alike.
constexpr std::int32_t VIEW = 60;

using entitydb_test::raised;

// Style and weight are left to the entity, the colour is explicit. That matters for sense 2, where
// row_store drops a range whose colour, style and weight are all the entity's own.
index_range range(std::int32_t start, std::int32_t end, std::int32_t colour, std::int32_t sense) {
    return {start, end, colour, RANGE_OWN_STYLE, RANGE_OWN_WEIGHT, sense};
}

class RangeOps : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("range ops");
        // Without this class flag range_property_write returns early and the entity's range
        // property would not be touched. It is or-ed in so that the other flags of the class stay.
        entity_type_flag_word_set(LINE, entity_type_flag_word(LINE) | TYPE_FLAG_PROPERTY_CLASS);
        line = entitydb_test::make(model, LINE);
        first = entitydb_test::make(model, VIEW);
        second = entitydb_test::make(model, VIEW);
    }
    // range_store replaces the list of the first range's sense in that view. Two calls with
    // different senses add up; with the same sense and view the second list wins.
    void store(entity_tag entity, entity_tag view, std::vector<index_range> ranges) {
        range_store(entity, view, ranges.data(), static_cast<std::int32_t>(ranges.size()));
    }
    // A marker comes back as one full range of style 0, so a size of 1 does not tell a marker from
    // a row.
    static std::vector<index_range> read(entity_tag entity, std::int32_t sense, entity_tag view) {
        std::vector<index_range> list;
        range_records_alloc({entity, sense, view, &list});
        return list;
    }
    // Once the class is view-bound and the entity's view list is not empty, range_store accepts
    // only views listed this way.
    static void bind(entity_tag entity, entity_tag view) {
        const std::int32_t one = 1;
        attr_append_refs_wrap(&entity, &VIEW_LIST_KEY, &VIEW_MEMBERS_KEY, &one, &view);
    }
    void view_bound() {
        entity_type_flag_word_set(LINE, entity_type_flag_word(LINE) | TYPE_FLAG_VIEW_BOUND);
    }

    entitydb_test::Model model;
    entity_tag line = 0, first = 0, second = 0;
};

TEST_F(RangeOps, EntitiesOfViewsAndViewsOfEntities) {
    const entity_tag other = entitydb_test::make(model, LINE);
    store(line, first, {range(-16000, 16000, 4, 1)});
    store(line, second, {range(-32000, 0, 5, 2)});
    store(other, first, {range(0, 32000, 6, 2)});
    // Sense 0 asks for both senses. In the first view other has sense 2 and line sense 1, hence
    // other before line although line was stored first.
    EXPECT_EQ(range_entities_of_view(first, 0), (std::vector<entity_tag>{other, line}))
        << "sense 2 first, then sense 1";
    EXPECT_EQ(range_entities_of_view(first, 1), (std::vector<entity_tag>{line}));
    EXPECT_EQ(range_views_of_entity(line, 0), (std::vector<entity_tag>{second, first}));
    EXPECT_EQ(range_view_entity_count(second, 2), 1);
    EXPECT_TRUE(range_view_has_entities(second, 0));

    EXPECT_TRUE(range_view_clear(first, 0));
    EXPECT_FALSE(range_view_has_entities(first, 0));
    EXPECT_EQ(read(line, 2, second).size(), 1u) << "another view keeps its ranges";
    EXPECT_FALSE(range_view_clear(first, 0)) << "nothing left to remove";
}

TEST_F(RangeOps, CopiesGoToAnotherViewOrAnotherEntity) {
    store(line, first, {range(-16000, 16000, 4, 1)});
    // The target decides the kind of copy: a view keeps the entity and changes the view, while
    // another line, as below, keeps the view and changes the entity.
    EXPECT_TRUE(range_copy(line, 1, first, second, false));
    EXPECT_EQ(read(line, 1, second).size(), 1u);
    EXPECT_EQ(read(line, 1, second)[0].colour, 4);

    const entity_tag other = entitydb_test::make(model, LINE);
    EXPECT_TRUE(range_copy(line, 0, first, other, false));
    EXPECT_EQ(read(other, 1, first).size(), 1u) << "the target entity in the same view";

    EXPECT_EQ(raised([&] { (void)range_copy(line, 1, first, 0, false); }), RANGE_ZERO_ENTITY);
    const entity_tag plain = entitydb_test::make(model, LINE);
    EXPECT_FALSE(range_copy(plain, 1, first, second, false)) << "no ranges, no copy flag";
}

// The destination's ranges were cleared before the refusal, so a refused copy lost them; now it is
// refused before anything changes (and, quietly, without unwinding).
TEST_F(RangeOps, ACopyOntoExistingRangesIsRefusedAndChangesNothing) {
    store(line, first, {range(-16000, 16000, 4, 1)});
    store(line, second, {range(0, 32000, 7, 1)});
    EXPECT_EQ(raised([&] { (void)range_copy(line, 1, first, second, false); }), 65);
    ASSERT_EQ(read(line, 1, second).size(), 1u);
    EXPECT_EQ(read(line, 1, second)[0].colour, 7);
    // With the last argument true the same refusal comes back as a plain false, so raised answers
    // 0.
    EXPECT_EQ(raised([&] { EXPECT_FALSE(range_copy(line, 1, first, second, true)); }), 0);
    EXPECT_EQ(read(line, 1, second)[0].colour, 7);
}

TEST_F(RangeOps, MovesRetargetRowsAndMarkers) {
    store(line, first, {range(-16000, 16000, 4, 1)});
    // A lone full range of style 0 is stored as a marker, not as a row. Being of sense 2 it leaves
    // the sense-1 row in place, so the move has one of each kind to carry over.
    store(line, first,
          {{RANGE_INDEX_START, RANGE_INDEX_END, RANGE_OWN_COLOUR, 0, RANGE_OWN_WEIGHT, 2}});
    ASSERT_TRUE(range_marker_present(line, 2, first));
    EXPECT_TRUE(range_move_view(line, 0, first, second));
    EXPECT_TRUE(read(line, 1, first).empty());
    EXPECT_EQ(read(line, 1, second).size(), 1u);
    EXPECT_TRUE(range_marker_present(line, 2, second));
    EXPECT_FALSE(range_marker_present(line, 2, first));
    EXPECT_EQ(range_entities_of_view(second, 0), (std::vector<entity_tag>{line}))
        << "the view's inverse lists follow";
    EXPECT_TRUE(range_entities_of_view(first, 0).empty());
}

TEST_F(RangeOps, AMoveFromNoViewNeedsASingleView) {
    store(line, first, {range(-16000, 16000, 4, 1)});
    store(line, second, {range(0, 16000, 5, 1)});
    const entity_tag third = entitydb_test::make(model, VIEW);
    // View 0 leaves the source view to be found from the entity's ranges, and line has sense-1
    // ranges in two views.
    EXPECT_EQ(raised([&] { (void)range_move_view(line, 1, 0, third); }), RANGE_SEVERAL_VIEWS);
    EXPECT_EQ(raised([&] { (void)range_move_view(line, 1, first, second); }), 65)
        << "the new view has ranges already";
    EXPECT_EQ(read(line, 1, second)[0].colour, 5);
}

TEST_F(RangeOps, FoldingFillsTheGapsOfSenseOne) {
    struct Case {
        const char* what;
        std::vector<index_range> sense1, sense2, expected;
    };
    // In the second case sense 1 wins where both cover an index: -8000 to 8000 is cut out of
    // -16000 to 16000, which leaves -16000 to -8000 and 8000 to 16000 in colour 4.
    const Case cases[] = {
        {"empty sense 1: sense 2 becomes sense 1",
         {},
         {range(-16000, 16000, 4, 2)},
         {range(-16000, 16000, 4, 1)}},
        {"sense 2 clipped around a sense-1 range",
         {range(-8000, 8000, 5, 1)},
         {range(-16000, 16000, 4, 2)},
         {range(-16000, -8000, 4, 1), range(-8000, 8000, 5, 1), range(8000, 16000, 4, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag entity = entitydb_test::make(model, LINE);
        if (!c.sense1.empty()) store(entity, first, c.sense1);
        store(entity, first, c.sense2);
        range_fold_sense2(entity, first);
        const std::vector<index_range> folded = read(entity, 1, first);
        // The loop below indexes expected by the size of folded, so a difference in size has to
        // end the test here.
        ASSERT_EQ(folded.size(), c.expected.size());
        for (std::size_t k = 0; k < folded.size(); ++k) {
            EXPECT_EQ(folded[k].start, c.expected[k].start);
            EXPECT_EQ(folded[k].end, c.expected[k].end);
            EXPECT_EQ(folded[k].colour, c.expected[k].colour);
        }
        EXPECT_TRUE(read(entity, 2, first).empty());
    }
}

TEST_F(RangeOps, ViewSwitchCodes) {
    const entity_tag third = entitydb_test::make(model, VIEW);
    // The request holds the entity, the old view and the new view. Each step removes the cause of
    // the refusal before it: a zero view, a class that is not view-bound, a target that is no
    // view, an empty view list. With two views listed, an old view of 0 is ambiguous.
    EXPECT_EQ(raised([&] { entity_view_switch({line, 0, 0}); }), VIEW_SWITCH_ZERO);
    EXPECT_EQ(raised([&] { entity_view_switch({line, 0, third}); }), VIEW_SWITCH_NOT_BOUND);
    view_bound();
    EXPECT_EQ(raised([&] { entity_view_switch({line, 0, line}); }), VIEW_SWITCH_NOT_A_VIEW);
    EXPECT_EQ(raised([&] { entity_view_switch({line, 0, third}); }), VIEW_SWITCH_NOT_LISTED);
    bind(line, first);
    bind(line, second);
    EXPECT_EQ(raised([&] { entity_view_switch({line, 0, third}); }), VIEW_SWITCH_SEVERAL);
    EXPECT_EQ(raised([&] { entity_view_switch({line, third, first}); }), VIEW_SWITCH_NOT_LISTED);
}

TEST_F(RangeOps, ViewSwitchReplacesTheViewAndMovesItsRanges) {
    view_bound();
    const entity_tag third = entitydb_test::make(model, VIEW);
    bind(line, first);
    bind(line, second);
    // The class is view-bound and the list is not empty, so this store passes only because second
    // was bound above.
    store(line, second, {range(-16000, 16000, 4, 1)});
    entity_view_switch({line, second, third});
    EXPECT_EQ(entity_views_get(line), (std::vector<entity_tag>{first, third}));
    EXPECT_EQ(read(line, 1, third).size(), 1u);
    EXPECT_TRUE(read(line, 1, second).empty());
}

TEST_F(RangeOps, TransferCopiesOrdinaryEntitiesToTheNewView) {
    store(line, first, {range(-16000, 16000, 4, 1)});
    // Starting from -1 shows that the call writes both counts, also the one that ends as 0.
    std::int32_t copied = -1, moved = -1;
    range_view_transfer({first, 0, second, true, true, true, &copied, &moved});
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(read(line, 1, second).size(), 1u);
    EXPECT_EQ(read(line, 1, first).size(), 1u) << "a copy keeps the source";
}

TEST_F(RangeOps, TidyingDropsViewsNotListedAndDuplicateMarkers) {
    view_bound();
    // Both stores come before the first bind: with an empty view list entity_view_allowed accepts
    // either view, whereas afterwards the store for second would be refused.
    store(line, first, {range(-16000, 16000, 4, 1)});
    store(line, second, {range(0, 16000, 5, 1)});
    range_marker_add(line, 2, first);
    // range_marker_add does nothing when the marker is already there, so the duplicate has to be
    // appended to the list directly, together with its inverse.
    const attribute_key markers = range_sense_marker_key(2);
    const std::int32_t one = 1;
    const attribute_key inverse = range_sense_inverse_marker_key(2);
    attr_append_refs_wrap(&line, &markers, &inverse, &one, &first);
    ASSERT_EQ(attr_value_count(&line, &markers), 2);

    range_tidy_entity(line);
    EXPECT_EQ(attr_value_count(&line, &markers), 1) << "without a view list only duplicates go";
    EXPECT_EQ(read(line, 1, second).size(), 1u);

    bind(line, first);
    range_tidy_entity(line);
    EXPECT_TRUE(read(line, 1, second).empty()) << "the entity is not in that view";
    EXPECT_EQ(read(line, 1, first).size(), 1u);
}

// A dump of two entities' ranges read back from a paged unit: each entity's records stored
// together, sorted, its own colour kept as its own.
TEST_F(RangeOps, ADumpIsLoadedEntityByEntity) {
    const entity_tag other = entitydb_test::make(model, LINE);
    paged_files_init();
    const std::int32_t none = 0;
    std::int32_t unit = 0;
    paged_file_open("RANGES", &none, &none, &unit);
    struct Written {
        entity_tag entity;
        double start, end;
        std::int32_t colour;
    };
    // The later interval of line is written first, so the order expected below comes from sorting.
    // On the index scale 0.0 is -32000 and 0.5 is 0, which puts 0.25 at -16000 and 0.75 at 16000.
    const Written records[] = {{line, 0.5, 0.75, 4}, {line, 0.0, 0.25, 5}, {other, 0.25, 0.75, 6}};
    for (const Written& r : records) {
        const std::int32_t one = 1, two = 2, three = 3;
        const auto entity = static_cast<std::int32_t>(r.entity);
        const double params[2] = {r.start, r.end};
        const std::int32_t look[3] = {r.colour, 1, 1};
        paged_file_write_words(&unit, &one, &entity);
        paged_file_write_doubles(&unit, &two, params);
        paged_file_write_words(&unit, &three, look);
    }
    paged_file_rewind(&unit);
    // The records of an entity must reach range_store as one list: it clears the sense before it
    // writes, so storing them one by one would leave just the last.
    range_stream_load(3, unit, first);
    const std::vector<index_range> mine = read(line, 1, first);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].start, -32000);
    EXPECT_EQ(mine[0].colour, 5);
    EXPECT_EQ(mine[1].start, 0);
    EXPECT_EQ(mine[1].colour, 4);
    const std::vector<index_range> theirs = read(other, 1, first);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].start, -16000);
    EXPECT_EQ(theirs[0].end, 16000);
}

TEST_F(RangeOps, NotifyClearsTheViewAndTellsEachEntityOnce) {
    const entity_tag other = entitydb_test::make(model, LINE);
    store(line, first, {range(-16000, 16000, 4, 1)});
    // This gives line ranges in both senses of the view, so it would be told twice if the senses
    // were not brought together.
    store(line, first, {range(0, 16000, 5, 2)});
    store(other, first, {range(0, 16000, 6, 1)});
    std::vector<entity_tag> told;
    EXPECT_TRUE(range_view_notify(
        first, 0,
        [](entity_tag entity, void* user) {
            static_cast<std::vector<entity_tag>*>(user)->push_back(entity);
        },
        &told));
    EXPECT_EQ(told, (std::vector<entity_tag>{line, other}));
    EXPECT_FALSE(range_view_has_entities(first, 0));
}

TEST_F(RangeOps, ReportColumns) {
    struct Case {
        param_range range;
        const char* sense;
        const char* colour;
        const char* style;
        const char* weight;
    };
    // A colour cell is 8 characters wide with the odd blank on the right: "red" leaves 5 blanks, 2
    // before and 3 after. Colour 16 lies past the end of the colour table and shows as a question
    // mark.
    const Case cases[] = {
        {{0.0, 0.25, 1, 1, 0, 1}, "first ", "  red   ", "dashed", "thin"},
        {{0.25, 1.0, RANGE_OWN_COLOUR, RANGE_OWN_STYLE, RANGE_OWN_WEIGHT, 2},
         "second",
         "  own   ",
         "own",
         "own"},
        {{0.0, 1.0, 15, 0, 2, RANGE_NO_SENSE}, "none  ", " purple ", "solid", "thick"},
        {{0.0, 1.0, 9, 0, 2, 1}, "first ", " silver ", "solid", "thick"},
        {{0.0, 1.0, 16, 0, 2, 1}, "first ", "   ?    ", "solid", "thick"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(range_sense_text(&c.range), c.sense);
        EXPECT_EQ(range_colour_text(&c.range), c.colour);
        EXPECT_EQ(range_style_text(&c.range), c.style);
        EXPECT_EQ(range_weight_text(&c.range), c.weight);
    }
    EXPECT_EQ(range_interval_text(&cases[0].range), "0.0000 - 0.2500");
    // The colour names are the shared colour table's, named as the drawing colours are mixed.
    const entity_tag table = colour_table_entity_get();
    EXPECT_EQ(colour_table_entity_get(), table);
    EXPECT_EQ(entity_list_count_g(&table), COLOUR_TABLE_COLOURS);
    const double purple[3] = {0.5, 0.0, 0.5};
    EXPECT_EQ(colour_index_of_reals(purple), 15);
    // The null form gives the column heading, which must be as wide as a cell for the columns to
    // line up.
    EXPECT_EQ(range_colour_text(nullptr).size(), range_colour_text(&cases[0].range).size());
    const param_range odd = {0.0, 1.0, 1, 0, 0, 3};
    EXPECT_EQ(raised([&] { (void)range_sense_text(&odd); }), RANGE_BAD_SENSE);
}

// The report names each entity of the view; an entity with ranges of its own gets their table,
// one covered whole by a marker only its line.
TEST_F(RangeOps, ReportListsTheEntitiesOfTheView) {
    const entity_tag whole = entitydb_test::make(model, LINE);
    // A partial range is stored as a row and gets a table. The full range of style 0 below becomes
    // a marker, at which report_line stops after the entity's name.
    store(line, first, {range(-16000, 16000, 1, 1)});
    store(whole, first,
          {{RANGE_INDEX_START, RANGE_INDEX_END, RANGE_OWN_COLOUR, 0, RANGE_OWN_WEIGHT, 1}});
    FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    message_stream_set(captured);
    EXPECT_EQ(range_report_all(&first), 2);
    // The stream is put back before the file is closed, or later messages would go to a closed
    // file.
    message_stream_set(stderr);
    std::rewind(captured);
    std::string text;
    for (int c = std::fgetc(captured); c != EOF; c = std::fgetc(captured))
        text.push_back(static_cast<char>(c));
    std::fclose(captured);
    EXPECT_NE(text.find("entity " + std::to_string(line) + " (line)"), std::string::npos) << text;
    EXPECT_NE(text.find("entity " + std::to_string(whole) + " (line)"), std::string::npos) << text;
    EXPECT_NE(text.find("0.2500 - 0.7500"), std::string::npos) << text;
    // The heading is printed once for each table, so the first and the last match fall together
    // when there is a single table.
    EXPECT_EQ(text.find("interval"), text.rfind("interval")) << "one table: " << text;
}

}  // namespace
