// The queries on the current motion item: the rows of each kind read into the shared result, the
// single-row kinds refusing two rows, the default record of kind 16, a referring item read through
// the entity it refers to, and a failing kind-4 query reported with its status while the run goes
// on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "motion/interp/interp.h"
#include "motion/interp/item_queries.h"
#include "motion/interp/placed_items.h"
#include "runtime/report.h"
#include "services/shared/statement_sources.h"

namespace {

std::vector<std::string> stops;
void stop_heard(counted_string* message) {
    stops.emplace_back(counted_view(*message));
}

class MotionItemQueries : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("item-queries");
        item_ = entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, 0);
        named_ = entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, 0);
        for (std::int32_t r = 1; r <= 2; ++r) {
            const std::int32_t ints[PLACED_ITEM_INTS] = {r, 5, 6, 7};
            const double reals[PLACED_ITEM_REALS] = {r + 0.5, 2, 3, 4, 5, 6};
            item_row_add(&item_, &named_, ints, reals);
        }
        motion_item_current_set(item_);
        stops.clear();
        stop_hook_set(stop_heard);
    }
    void TearDown() override {
        stop_hook_set(nullptr);
        motion_item_current_set(0);
        session_words_set(0, 0, 0);
    }
    static std::int32_t query(std::int32_t kind, std::int32_t row) {
        std::int32_t status = -1;
        item_query(&kind, &row, &status);
        return status;
    }
    entitydb_test::Model model_;
    entity_tag item_ = 0, named_ = 0;
};

TEST_F(MotionItemQueries, RowsOfEachKindFillTheResult) {
    item_query_result* r = item_query_result_get();
    EXPECT_EQ(query(3, 2), 0);
    EXPECT_EQ(r->ints[0], 2);
    EXPECT_EQ(r->refs[0], named_);
    EXPECT_EQ(query(5, 1), 0);
    EXPECT_EQ(r->reals[0], 1.5);
    EXPECT_EQ(query(13, 2), 0);
    EXPECT_EQ(std::vector<double>(r->reals, r->reals + 12),
              (std::vector<double>{2.5, 2, 3, 4, 5, 6, 0, -939, -939, 2.5, 2, 3}));
    // The single-row kinds refuse an item of two rows; kind 16 then gives its default record.
    EXPECT_EQ(query(2, 1), 1);
    EXPECT_EQ(query(6, 1), 1);
    EXPECT_EQ(query(16, 1), 0);
    EXPECT_EQ(std::vector<double>(r->reals, r->reals + 12), std::vector<double>(12, -939.0));
    // A referring item is read through the entity it refers to, except by kind 9.
    const entity_tag referring =
        entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, MOTION_ENTITY_REFERRING);
    const attribute_key key = MOTION_REFERENCE_KEY, inverse = MOTION_REFERENCE_INVERSE_KEY;
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&referring, &key, &inverse, &one, &item_, &first);
    attr_append_text(&item_, &MOTION_PROGRAM_KEY, &one, "G");  // it carries a program
    motion_item_current_set(referring);
    EXPECT_EQ(query(15, 2), 0);
    EXPECT_EQ(r->refs[0], named_);
    EXPECT_EQ(query(9, 1), 1);
    motion_item_current_set(0);
    EXPECT_EQ(query(3, 1), 1);
}

// A kind-4 query on a row the item does not have is reported (its row and place, then the
// notice) and answers 1; the caller goes on and the next query is answered.
TEST_F(MotionItemQueries, AFailingKind4QueryIsReportedAndTheRunGoesOn) {
    EXPECT_EQ(query(4, 7), 1);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_NE(stops[0].find("row 7"), std::string::npos);
    EXPECT_NE(stops[0].find("place 0"), std::string::npos);
    EXPECT_EQ(query(4, 1), 0);
    EXPECT_EQ(stops.size(), 2u);
    // In the quiet pick mode only the first report is made; a value past 999 shows as 999.
    session_words_set(1, 0, 0);
    const std::int32_t code = 3, value = 4000;
    item_query_failure(&code, &value);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NE(stops[2].find("row 999 at place 32"), std::string::npos);
    const std::int32_t negative = -1;
    item_query_failure(&negative, &value);
    EXPECT_EQ(stops.size(), 3u);
}

}  // namespace
