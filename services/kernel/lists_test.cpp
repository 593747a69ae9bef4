// Kernel lists: every kind, positions from 1, appending with position 0, finding (0 when
// absent), removing, deleting; and the refusals with the outputs left as they were.
#include <gtest/gtest.h>

#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;

// Adds nothing to KernelTest; it gives these tests a suite name of their own.
class KernelLists : public KernelTest {};

kernel_tag new_list(std::int32_t kind) {
    // The error starts at -1, so an entry that forgot to write it would fail the check below.
    std::int32_t list = 0, error = -1;
    kernel_entry_060(&kind, &list, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return list;
}

// Reads a whole list in two calls, the length and then the items, so tests can compare contents in
// one step.
std::vector<std::int32_t> words(kernel_tag list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> out(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    // An empty list skips the read, and the check below then sees the error of the count call.
    if (count > 0) kernel_entry_123(&list, &first, &count, out.data(), &error);
    EXPECT_EQ(error, KERNEL_OK);
    return out;
}

// Hands the code back without checking it, so the same helper serves both additions that should
// work and those that should be refused.
std::int32_t add(kernel_tag list, std::int32_t position, std::vector<std::int32_t> values) {
    const auto count = static_cast<std::int32_t>(values.size());
    std::int32_t error = -1;
    kernel_entry_204(&list, &position, &count, values.data(), &error);
    return error;
}

TEST_F(KernelLists, AddAtTheEndFirstAndInTheMiddle) {
    struct Case {
        std::int32_t position;
        std::vector<std::int32_t> values;
        std::vector<std::int32_t> after;
    };
    // The steps run in order on one list, and each expected content builds on the step before.
    // Moving or dropping a row changes what the later rows must expect.
    const Case steps[] = {
        {0, {5, 6}, {5, 6}},              // 0 appends to the empty list
        {0, {7}, {5, 6, 7}},              // and to a filled one
        {1, {1, 2}, {1, 2, 5, 6, 7}},     // 1 puts them first
        {3, {9}, {1, 2, 9, 5, 6, 7}},     // before position 3
        {7, {8}, {1, 2, 9, 5, 6, 7, 8}},  // length + 1: at the end
        {4, {}, {1, 2, 9, 5, 6, 7, 8}},   // nothing to add
    };
    const kernel_tag list = new_list(KERNEL_LIST_INTS);
    for (const Case& step : steps) {
        EXPECT_EQ(add(list, step.position, step.values), KERNEL_OK) << step.position;
        EXPECT_EQ(words(list), step.after) << step.position;
    }
}

TEST_F(KernelLists, GetFindAndRemoveCountFromOne) {
    // A list of tags is filled through the word entry and then read and searched through the tag
    // entries, which shows that they share one storage.
    const kernel_tag list = new_list(KERNEL_LIST_TAGS);
    ASSERT_EQ(add(list, 0, {10, 20, 30, 20, 40}), KERNEL_OK);

    std::int32_t got[2] = {-1, -1}, error = -1;
    const std::int32_t second = 2, two = 2;
    // Positions 2 and 3 of the five items are read, so 20 and 30 are expected; counting from 0
    // would give 30 and 20.
    kernel_entry_125(&list, &second, &two, got, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(got[0], 20);
    EXPECT_EQ(got[1], 30);

    struct Find {
        std::int32_t value, start, position;
    };
    // The start itself is searched: 40 from 5 is found at 5, and 20 from 3 skips the one at 2 and
    // finds 4. A start of 6 lies past the five items and answers 0 without an error.
    for (const Find& find : {Find{20, 1, 2}, Find{20, 3, 4}, Find{20, 5, 0}, Find{99, 1, 0},
                             Find{40, 5, 5}, Find{10, 6, 0}}) {
        std::int32_t position = -1;
        kernel_entry_236(&list, &find.value, &find.start, &position, &error);
        EXPECT_EQ(error, KERNEL_OK);
        EXPECT_EQ(position, find.position) << find.value << " from " << find.start;
    }

    const std::int32_t count = 2;
    // Removes the items at 2 and 3, which are 20 and 30; the second 20 moves up and stays.
    kernel_entry_089(&list, &second, &count, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(words(list), (std::vector<std::int32_t>{10, 20, 40}));
}

TEST_F(KernelLists, RealListsKeepTheirValues) {
    const kernel_tag list = new_list(KERNEL_LIST_REALS);
    const double values[] = {0.5, -1.25, 3.0};
    const std::int32_t position = 0, count = 3;
    std::int32_t error = -1;
    kernel_entry_205(&list, &position, &count, values, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const double inserted = 9.0;
    const std::int32_t at = 2, one = 1;
    // Putting 9.0 before position 2 makes the list 0.5, 9.0, -1.25, 3.0, so -1.25 moves from
    // position 2 to 3, where the search below expects it.
    kernel_entry_205(&list, &at, &one, &inserted, &error);
    double got[4] = {};
    const std::int32_t first = 1, four = 4;
    kernel_entry_124(&list, &first, &four, got, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(got[0], 0.5);
    EXPECT_EQ(got[1], 9.0);
    EXPECT_EQ(got[3], 3.0);
    std::int32_t found = -1;
    // The search compares exactly; -1.25 has an exact binary form, so the stored value and the
    // wanted one are equal.
    const double wanted = -1.25;
    kernel_entry_235(&list, &wanted, &first, &found, &error);
    EXPECT_EQ(found, 3);
}

TEST_F(KernelLists, AppendingOneListToAnother) {
    // The two kinds differ on purpose: both hold words, so the append must be allowed.
    const kernel_tag a = new_list(KERNEL_LIST_INTS);
    const kernel_tag b = new_list(KERNEL_LIST_TAGS);
    ASSERT_EQ(add(a, 0, {1, 2}), KERNEL_OK);
    ASSERT_EQ(add(b, 0, {3}), KERNEL_OK);
    std::int32_t error = -1;
    kernel_entry_016(&a, &b, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(words(a), (std::vector<std::int32_t>{1, 2, 3}));
    kernel_entry_016(&a, &a, &error);  // onto itself: doubled
    EXPECT_EQ(words(a), (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3}));
    // The list of reals is empty, so there would be nothing to append; the refusal must come from
    // the kind alone.
    const kernel_tag reals = new_list(KERNEL_LIST_REALS);
    kernel_entry_016(&a, &reals, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
}

// Every refusal answers its code and leaves the output and the list as they were.
TEST_F(KernelLists, RefusalsLeaveOutputsAlone) {
    const kernel_tag ints = new_list(KERNEL_LIST_INTS);
    const kernel_tag reals = new_list(KERNEL_LIST_REALS);
    ASSERT_EQ(add(ints, 0, {1, 2, 3}), KERNEL_OK);
    struct Case {
        const char* what;
        kernel_tag list;
        std::int32_t first, count, expected;
    };
    // Each row breaks one rule. The row with reals asks for 0 items from position 1, a range that
    // fits even an empty list, so only the kind can cause its refusal.
    const Case gets[] = {
        {"position 0", ints, 0, 1, KERNEL_BAD_ARGUMENT},
        {"past the end", ints, 3, 2, KERNEL_BAD_ARGUMENT},
        {"negative count", ints, 1, -1, KERNEL_BAD_ARGUMENT},
        {"reals read as words", reals, 1, 0, KERNEL_WRONG_KIND},
        {"no such list", 999999, 1, 1, KERNEL_BAD_TAG},
    };
    for (const Case& c : gets) {
        // The outputs start at -7, a value no list here holds, so a stray write would show. The
        // error starts at 0 because the refused call must change it.
        std::int32_t out[4] = {-7, -7, -7, -7}, error = 0;
        kernel_entry_123(&c.list, &c.first, &c.count, out, &error);
        EXPECT_EQ(error, c.expected) << c.what;
        EXPECT_EQ(out[0], -7) << c.what;
    }
    EXPECT_EQ(add(ints, 5, {9}), KERNEL_BAD_ARGUMENT);  // beyond length + 1
    EXPECT_EQ(add(ints, -1, {9}), KERNEL_BAD_ARGUMENT);
    std::int32_t error = 0, position = -7;
    // The value 1 is in the list, so only the start of 0 can be the reason for the refusal.
    const std::int32_t value = 1, start = 0;
    kernel_entry_234(&ints, &value, &start, &position, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(position, -7);
    // A kind outside the three that kernel_entry_060 accepts.
    const std::int32_t kind = 10004;
    kernel_tag made = -7;
    kernel_entry_060(&kind, &made, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(made, -7);
    // Checked last, so it covers both refused additions above as well as the reads.
    EXPECT_EQ(words(ints), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(KernelLists, DeletedTagsAreDeadAndNeverReused) {
    const kernel_tag list = new_list(KERNEL_LIST_INTS);
    std::int32_t error = -1;
    kernel_entry_088(&list, &error);
    EXPECT_EQ(error, KERNEL_OK);
    // Must still be -7 afterwards, since a dead tag gives no length.
    std::int32_t count = -7;
    kernel_entry_025(&list, &count, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
    EXPECT_EQ(count, -7);
    kernel_delete_a(&list, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);  // a second deletion
    // A list made after the deletion gets a higher tag, so the old tag does not come back to life
    // as another object.
    EXPECT_GT(new_list(KERNEL_LIST_INTS), list);
    const kernel_tag several[] = {new_list(KERNEL_LIST_INTS), new_list(KERNEL_LIST_REALS)};
    EXPECT_EQ(kernel_entities_delete(2, several), KERNEL_OK);
    // The same two tags again: both are dead now, and the first failure is what the call answers.
    EXPECT_EQ(kernel_entities_delete(2, several), KERNEL_BAD_TAG);
}

}  // namespace
