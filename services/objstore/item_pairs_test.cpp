// The word pairs of the motion items: a reset makes a pair for a handle that names none and starts
// its record; step B fills the record up to a count (the pair's words first) and hands it out;
// step A adds a value and counts; a shift keeps the record as the previous one. Counts and
// handles outside what the store holds change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "services/objstore/item_pairs.h"

namespace {

using words = std::vector<double>;

TEST(ItemPairs, StepsFillTheRecordAndAShiftKeepsIt) {
    std::int32_t handle = 0, other = 0;
    const double start[2] = {1, 2};
    item_pair_reset(&handle, start);
    item_pair_reset(&other, start);
    EXPECT_GT(handle, 0);
    EXPECT_NE(other, handle);
    EXPECT_EQ(item_pair_record(handle), (words{1, 2}));

    double filled[5] = {9, 9, 30, 40, 50};
    double count = 5;
    item_pair_step_b(&handle, &count, filled);
    EXPECT_EQ(words(filled, filled + 5), (words{1, 2, 30, 40, 50}));
    EXPECT_EQ(item_pair_record(handle), (words{1, 2, 30, 40, 50}));
    // A smaller count hands out the record's first words and keeps it whole.
    double first[3] = {7, 7, 7};
    count = 3;
    item_pair_step_b(&handle, &count, first);
    EXPECT_EQ(words(first, first + 3), (words{1, 2, 30}));
    EXPECT_EQ(item_pair_record(handle).size(), 5u);

    double word = 0;
    const double value = 60;
    item_pair_step_a(&handle, &word, &value);
    EXPECT_EQ(word, 6.0);

    const double next[2] = {3, 4};
    item_pair_shift(&handle, next);
    EXPECT_EQ(item_pair_previous(handle), (words{1, 2, 30, 40, 50, 60}));
    EXPECT_EQ(item_pair_record(handle), (words{3, 4}));
    // A reset starts the record again and keeps the previous one and the handle.
    const std::int32_t kept = handle;
    item_pair_reset(&handle, start);
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(item_pair_record(handle), (words{1, 2}));
    EXPECT_EQ(item_pair_previous(handle), (words{1, 2, 30, 40, 50, 60}));
    // The other pair saw none of it.
    EXPECT_EQ(item_pair_record(other), (words{1, 2}));
    EXPECT_TRUE(item_pair_previous(other).empty());
}

TEST(ItemPairs, CountsAndHandlesBeyondTheStore) {
    std::int32_t handle = 0;
    const double start[2] = {1, 2};
    item_pair_reset(&handle, start);
    // Counts below 1 (or not a number) fill nothing.
    for (const double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        double count = bad;
        double out[2] = {5, 5};
        item_pair_step_b(&handle, &count, out);
        EXPECT_EQ(words(out, out + 2), (words{5, 5})) << bad;
    }
    EXPECT_EQ(item_pair_record(handle), (words{1, 2}));
    // A count beyond the most a record holds fills and hands out that many only.
    double many[40];
    for (int k = 0; k < 40; ++k) many[k] = -1.0;
    double count = 40;
    item_pair_step_b(&handle, &count, many);
    EXPECT_EQ(item_pair_record(handle).size(), static_cast<std::size_t>(ITEM_PAIR_RECORD_MAX));
    EXPECT_EQ(many[1], 2.0);
    EXPECT_EQ(many[ITEM_PAIR_RECORD_MAX - 1], -1.0);
    EXPECT_EQ(many[ITEM_PAIR_RECORD_MAX], -1.0);
    // A full record takes no further value; the word still counts it.
    double word = 0;
    const double value = 7;
    item_pair_step_a(&handle, &word, &value);
    EXPECT_EQ(word, double{ITEM_PAIR_RECORD_MAX});

    // Handles that name no pair: the steps and the shift change nothing; a reset makes a pair.
    for (std::int32_t unknown : {-1, 99}) {
        double out[2] = {5, 5};
        double two = 2, counted = 0;
        item_pair_step_b(&unknown, &two, out);
        item_pair_step_a(&unknown, &counted, &value);
        item_pair_shift(&unknown, start);
        EXPECT_EQ(words(out, out + 2), (words{5, 5}));
        EXPECT_EQ(counted, 0.0);
        EXPECT_TRUE(item_pair_record(unknown).empty());
        item_pair_reset(&unknown, start);
        EXPECT_GT(unknown, handle);
        EXPECT_EQ(item_pair_record(unknown), (words{1, 2}));
    }
}

}  // namespace
