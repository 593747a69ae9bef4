// Attachment carry-over: the pairs of one annotation stay together in the pair files whatever
// order they come in, an end matches a curve end only within the length tolerance, and two
// candidate sets meet in the first one's order.
#include <gtest/gtest.h>

#include <vector>

#include "app/drawing_session.h"
#include "app/section_attachments.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/paged.h"

namespace {

// Runs the helpers of the carry-over on small made-up data, without building a cut. The pair and
// candidate tests open their own paged units, write or insert records numbered from 1, compare the
// outcome and close the units again. The other two work on plain arrays, the tolerance being read
// from the table of the running session. Each test gets a session started before it and its models
// unloaded after it.
class SectionAttachments : public testing::Test {
protected:
    void SetUp() override { archive_testing::session_test_start(); }
    void TearDown() override { archive_testing::session_models_unload(); }
};

TEST_F(SectionAttachments, ThePairsOfOneAnnotationStayTogether) {
    const std::int32_t one = 1, none = 0;
    std::int32_t annotations = 0, items = 0;
    paged_file_open("ATTANN", &one, &none, &annotations);
    paged_file_open("ATTITM", &one, &none, &items);
    struct Pair {
        entity_tag annotation, item;
    };
    // Each pair goes after the first pair of its annotation, unless that one is the last pair.
    const Pair order[] = {{10, 1}, {20, 2}, {10, 3}, {30, 4}, {20, 5}, {30, 6}, {10, 7}};
    // Item 3 goes behind item 1 and pushes 20 down; item 7 later does the same to item 3, so
    // annotation 10 ends as 1, 7, 3. When item 6 arrives, annotation 30 is the last pair and the
    // new one is simply appended.
    const Pair expected[] = {{10, 1}, {10, 7}, {10, 3}, {20, 2}, {20, 5}, {30, 4}, {30, 6}};
    std::int32_t count = 0;
    for (const Pair& p : order)
        attachment_pair_insert(&annotations, &items, &count, &p.annotation, &p.item);
    ASSERT_EQ(count, 7);
    for (std::int32_t k = 1; k <= count; ++k) {
        std::int32_t annotation = 0, item = 0;
        paged_file_read_record(&annotations, &k, &annotation, nullptr);
        paged_file_read_record(&items, &k, &item, nullptr);
        EXPECT_EQ(static_cast<entity_tag>(annotation), expected[k - 1].annotation) << k;
        EXPECT_EQ(static_cast<entity_tag>(item), expected[k - 1].item) << k;
    }
    paged_file_close(&annotations);
    paged_file_close(&items);
}

TEST_F(SectionAttachments, AnEndTouchesACurveEndWithinTheLengthTolerance) {
    const double tolerance = tolerance_table_get(TOLERANCE_LENGTH_KIND);
    ASSERT_GT(tolerance, 0);
    const double line[6] = {0, 0, 0, 10, 0, 0};
    // Start and end coincide, so both are within reach and the one tested first has to win.
    const double closed[6] = {5, 5, 0, 5, 5, 0};
    struct Case {
        const char* what;
        const double* ends;
        double point[3];
        std::int32_t end;
    };
    // The offsets scale with the tolerance t, so the cases hold for whatever value the table has.
    // Two inner offsets give 0.5 t squared, below the limit of t squared; two outer ones give 8 t
    // squared.
    const double in = 0.5 * tolerance, out = 2 * tolerance;
    const Case cases[] = {
        {"the start", line, {0, 0, 0}, 1},
        {"near the start", line, {0, in, 0}, 1},
        {"off the start", line, {0, out, 0}, 0},
        {"near the end", line, {10 - in, 0, in}, 2},
        {"off the end across two axes", line, {10, out, out}, 0},
        {"the middle", line, {5, 0, 0}, 0},
        {"a closed curve's end", closed, {5, 5, in}, 1},
    };
    for (const Case& c : cases) {
        // No valid answer is -1, so a call that leaves the end unwritten is noticed.
        std::int32_t end = -1;
        attachment_end_find(c.point, c.ends, &end);
        EXPECT_EQ(end, c.end) << c.what;
    }
}

TEST_F(SectionAttachments, CandidatesInBothSetsKeepTheFirstSetsOrder) {
    const entity_tag first[] = {5, 3, 9, 7, 1};
    const entity_tag second[] = {1, 9, 4, 5};
    // Room for the whole first set, the most that both sets can share.
    std::vector<entity_tag> out(5, 0);
    const std::int32_t first_count = 5, second_count = 4, none = 0;
    std::int32_t count = -1;
    candidate_intersection(first, &first_count, second, &second_count, out.data(), &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(out[1], 9u);
    EXPECT_EQ(out[2], 1u);
    // With an empty second set the count must go back to 0; it still holds 3 from the call before.
    candidate_intersection(first, &first_count, second, &none, out.data(), &count);
    EXPECT_EQ(count, 0);
}

TEST_F(SectionAttachments, CandidatesFromOneModelEntityAreCollectedInItemOrder) {
    const std::int32_t one = 1, none = 0;
    std::int32_t items = 0, links = 0;
    paged_file_open("CANITM", &one, &none, &items);
    paged_file_open("CANLNK", &one, &none, &links);
    // 250 items, every other one from model entity 77, the rest from 78 or none.
    const std::int32_t count = 250;
    for (std::int32_t k = 1; k <= count; ++k) {
        // Odd k gives 125 items from 77, numbered 1001 to 1249. Multiples of 4 give 62 items from
        // 78, numbered 1004 to 1248; the other even ones have link 0.
        const std::int32_t item = 1000 + k, link = k % 2 == 1 ? 77 : (k % 4 == 0 ? 78 : 0);
        paged_file_write_record(&items, &k, &item, nullptr);
        paged_file_write_record(&links, &k, &link, nullptr);
    }
    entity_tag* array = nullptr;
    std::int32_t capacity = 0, found = 0;
    const std::int32_t wanted = 77, other = 78;
    attachment_candidates_scan(&items, &links, &count, &wanted, &array, &capacity, &found);
    ASSERT_EQ(found, 125);
    // The 101st hit finds the first 100 places full, so one more step brings the room to 200.
    EXPECT_EQ(capacity, 2 * CANDIDATE_STEP);
    for (std::int32_t k = 0; k < found; ++k) EXPECT_EQ(array[k], 1001u + 2 * k) << k;
    // A second scan appends behind what was found.
    attachment_candidates_scan(&items, &links, &count, &other, &array, &capacity, &found);
    EXPECT_EQ(found, 125 + 62);
    EXPECT_EQ(capacity, 2 * CANDIDATE_STEP);
    // The first item from 78 lands right behind the 125 already there. Together they are 187,
    // which fits the 200, so the second scan does not grow the array.
    EXPECT_EQ(array[125], 1004u);
    EXPECT_EQ(array[found - 1], 1248u);
    // One call is enough, since both scans filled the same array.
    mem_free(array);
    paged_file_close(&items);
    paged_file_close(&links);
}

}  // namespace
