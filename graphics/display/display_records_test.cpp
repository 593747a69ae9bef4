// The display records of a view: growing at the 13th insertion, shrinking (never below 16 slots),
// short and full records, the walk by key, removal and the statistics, and a table of many
// entities across record groups.
#include "graphics/display/display_records.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "access/access.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t VIEW = 7;

class DisplayRecords : public testing::Test {
protected:
    void SetUp() override { display_record_table_create(VIEW); }
    void TearDown() override { display_records_init(); }
    static display_record full(entity_tag entity, std::int32_t value) {
        return {entity, 0, value, {1.0f, 2.0f, 3.0f, 4.0f}};
    }
};

TEST_F(DisplayRecords, ATableGrowsAtTheThirteenthInsertAndShrinksNeverBelowSixteen) {
    for (entity_tag e = 1; e <= 12; ++e) display_record_put(VIEW, full(e, 0), 1);
    EXPECT_EQ(display_record_table_size_get(VIEW).capacity, 16);
    display_record_put(VIEW, full(13, 0), 1);
    EXPECT_EQ(display_record_table_size_get(VIEW).capacity, 32);
    for (entity_tag e = 14; e <= 2000; ++e) display_record_put(VIEW, full(e * 7919u, 0), 1);
    const display_record_table_size large = display_record_table_size_get(VIEW);
    EXPECT_EQ(large.live, 2000);
    EXPECT_LE(large.used * 100, large.capacity * 80 + 100);
    display_record removed{};
    for (entity_tag e = 14; e <= 2000; ++e)
        ASSERT_EQ(display_record_remove(VIEW, e * 7919u, &removed), 1);
    EXPECT_EQ(removed.entity, 2000u * 7919u);
    const display_record_table_size small = display_record_table_size_get(VIEW);
    EXPECT_EQ(small.live, 13);
    EXPECT_LT(small.capacity, large.capacity);
    for (entity_tag e = 1; e <= 13; ++e) ASSERT_EQ(display_record_remove(VIEW, e, &removed), 1);
    EXPECT_EQ(display_record_table_size_get(VIEW).capacity, DISPLAY_RECORD_LEAST_CAPACITY);
    EXPECT_EQ(display_record_remove(VIEW, 5, &removed), 0);
    EXPECT_EQ(display_record_count(VIEW), 0);
}

TEST_F(DisplayRecords, AShortRecordReadsWithTheEmptyBoxAndStaysShort) {
    display_record_put(VIEW, {42, 0x08, 5, {}}, 0);
    display_record read{};
    ASSERT_EQ(display_record_find(VIEW, 42, &read), 1);
    EXPECT_EQ(read.flags, 0x08 | RECORD_FLAG_SHORT);
    EXPECT_EQ(read.value, 5);
    EXPECT_EQ(read.box[0], DISPLAY_RECORD_EMPTY_X);
    EXPECT_EQ(read.box[2], 0.0f);
    display_record_put(VIEW, full(42, 9), 1);  // only the flags and value change
    ASSERT_EQ(display_record_find(VIEW, 42, &read), 1);
    EXPECT_EQ(read.value, 9);
    EXPECT_EQ(read.flags, RECORD_FLAG_SHORT);
    EXPECT_EQ(read.box[0], DISPLAY_RECORD_EMPTY_X);
    // A full record keeps its box; replaced by a full one it takes the new box.
    display_record_put(VIEW, full(43, 1), 1);
    display_record_put(VIEW, {43, 0, 2, {5, 6, 7, 8}}, 1);
    ASSERT_EQ(display_record_find(VIEW, 43, &read), 1);
    EXPECT_EQ(read.box[3], 8.0f);
    EXPECT_EQ(display_record_value_get(VIEW, 43), 2);
    // A view without a table finds nothing; the others need their table.
    EXPECT_EQ(display_record_exists(VIEW + 1, 43), 0);
    EXPECT_EQ(display_record_value_get(VIEW + 1, 43), 0);
    EXPECT_NE(testsupport::raised([] { display_record_put(VIEW + 1, full(1, 0), 1); }), 0);
}

TEST_F(DisplayRecords, WalkingByKeyGivesEveryLiveKeyOnceInSlotOrder) {
    std::set<entity_tag> kept;
    for (entity_tag e = 100; e < 400; e += 3) {
        display_record_put(VIEW, full(e, 0), e % 2);
        kept.insert(e);
    }
    display_record removed{};
    for (entity_tag e = 100; e < 400; e += 9) {
        ASSERT_EQ(display_record_remove(VIEW, e, &removed), 1);
        kept.erase(e);
    }
    std::vector<entity_tag> walked;
    std::uint32_t reference = 0;
    for (entity_tag key = display_record_next_key(VIEW, 0, &reference); key != 0;
         key = display_record_next_key(VIEW, key, &reference)) {
        EXPECT_NE(reference, 0u);
        walked.push_back(key);
    }
    EXPECT_EQ(std::set<entity_tag>(walked.begin(), walked.end()), kept);
    EXPECT_EQ(walked.size(), kept.size());
    EXPECT_EQ(display_record_next_key(VIEW, 100, &reference), 0u) << "a removed key";
    EXPECT_EQ(reference, 0u);
    // The walk by callback stops at its first nonzero answer.
    std::int32_t seen = 0;
    display_record_for_each(
        VIEW,
        [](const display_record&, void* data) {
            return ++*static_cast<std::int32_t*>(data) == 5 ? 0x101 : 0x100;
        },
        &seen);
    EXPECT_EQ(seen, 5);
}

// Regression: the hash multiplied keys in signed arithmetic, which overflows (undefined, and
// stopped by the sanitizer) for most keys; keys from the top of the 32-bit range hash and are
// found like any other.
TEST_F(DisplayRecords, KeysOfTheWholeThirtyTwoBitRangeAreFound) {
    const entity_tag keys[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x9E3779B7u};
    std::int32_t value = 0;
    for (const entity_tag key : keys) {
        ++value;
        display_record_put(VIEW, full(key, value), value % 2);
    }
    value = 0;
    for (const entity_tag key : keys) EXPECT_EQ(display_record_value_get(VIEW, key), ++value);
}

// Regression: the record groups' next index was not capped at the records a group holds, so a
// table of more than 16384 full records handed out references outside its chunks. Found by
// filling one table with 40,000 entities and reading each back.
TEST_F(DisplayRecords, ManyEntitiesSpreadOverGroupsAndReadBack) {
    constexpr entity_tag N = 40000;
    for (entity_tag e = 1; e <= N; ++e)
        display_record_put(VIEW, {e, 0, static_cast<std::int32_t>(e), {}}, 1);
    for (entity_tag e = 1; e <= N; ++e)
        ASSERT_EQ(display_record_value_get(VIEW, e), static_cast<std::int32_t>(e));
    display_record_stats_print();
}

std::vector<std::int32_t> changes;  // the changed flag of each change hook call
std::int32_t on_change(std::int32_t, entity_tag, std::int32_t changed, const double*,
                       const double*) {
    changes.push_back(changed);
    return 0;
}

// A commit of a drawn entity puts its record into the current view's table with the box of the
// mapped point and tells the change hook: under compare mode 1 only when a coordinate moved by the
// tolerance, under mode 0 always (unchanged), under any other mode never.
TEST_F(DisplayRecords, ACommitTellsTheChangeHookAsTheCompareModeSays) {
    // An entity of a class without extent: its box is the committed point.
    const entity_tag entity = display_test::displayed_entity(4);
    std::int32_t slot = 0;
    view_get_current(&slot);
    display_record_table_create(slot);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view_set_rotation(&slot, identity);
    display_current_entity_set(entity, 4, 0);
    display_change_hooks_set(on_change, nullptr);
    const double tolerance = display_record_constants.compare_tolerance;
    struct Case {
        std::int32_t mode;
        double x;
        std::vector<std::int32_t> changes;
    } const cases[] = {
        {BOX_COMPARE_MOVED, 1.0, {}},
        {BOX_COMPARE_MOVED, 1.0 + 0.5 * tolerance, {}},
        {BOX_COMPARE_MOVED, 1.0 + 2 * tolerance, {1}},
        {BOX_COMPARE_ALWAYS, 1.0, {0}},
        {2, 5.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        changes.clear();
        display_record_compare_mode_set(c.mode);
        const float previous[4] = {1, 2, 1, 2};
        display_record_previous_box_set(previous);
        display_record_begin(entity, 6);
        (void)display_record_flags_add(RECORD_FLAG_SKIP_B);
        const double point[3] = {c.x, 2, 0};
        EXPECT_EQ(display_record_commit(point, 1), 0);
        EXPECT_EQ(changes, c.changes);
        display_record read{};
        ASSERT_EQ(display_record_find(slot, entity, &read), 1);
        EXPECT_EQ(read.flags & (RECORD_FLAG_SKIP_A | RECORD_FLAG_SKIP_B), 0);
        EXPECT_EQ(read.value, 6);
        EXPECT_EQ(read.box[0], static_cast<float>(c.x));
        EXPECT_EQ(read.box[3], 2.0f);
    }
    display_change_hooks_set(nullptr, nullptr);
    display_record_compare_mode_set(BOX_COMPARE_ALWAYS);
}

std::vector<std::int32_t> update_values;  // the value word of each change hook call
std::int32_t on_update(std::int32_t, entity_tag, std::int32_t value, const double*, const double*) {
    update_values.push_back(value);
    return 40 + value;
}

// Updating a record: an entity without an extent takes the box of its anchor point mapped by the
// view (a point entity its position; any other the origin, with a warning), is put full into the
// view's table and the change hook's answer is the result; a record with the empty box is left
// alone unless its entity is a compound body.
TEST_F(DisplayRecords, AnUpdateBoxesTheAnchorPointAndAnswersTheChangeHook) {
    (void)display_test::displayed_entity(2);  // the library and its model
    const entitydb_test::Model model = entitydb_test::model_current("anchors");
    const double position[3] = {3.0, 4.0, 5.0};
    entity_tag point = 0;
    point_create_plain(position, &point);
    const entity_tag line = entitydb_test::make(model, 4);  // no extent, no anchor
    std::int32_t slot = VIEW;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view_set_rotation(&slot, identity);
    display_change_hooks_set(on_update, nullptr);
    update_values.clear();

    display_record record = full(point, 0);
    std::int32_t result = 0;
    EXPECT_EQ(display_test::warnings_during([&] {
                  display_record_update_entity({VIEW, &record, 2, &result});
              }),
              0);
    EXPECT_EQ(result, 42);
    display_record read{};
    ASSERT_EQ(display_record_find(VIEW, point, &read), 1);
    EXPECT_EQ(std::vector<float>(read.box, read.box + 4), (std::vector<float>{3, 4, 3, 4}));

    record = full(line, 0);
    EXPECT_EQ(display_test::warnings_during([&] {
                  display_record_update_entity({VIEW, &record, 3, &result});
              }),
              1);
    EXPECT_EQ(result, 43);
    EXPECT_EQ(std::vector<float>(record.box, record.box + 4), (std::vector<float>{0, 0, 0, 0}));

    record = display_record_empty(line, 0, 0);
    display_record_update_entity({VIEW, &record, 4, &result});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(update_values, (std::vector<std::int32_t>{2, 3}));
    display_change_hooks_set(nullptr, nullptr);
}

}  // namespace
