// The moves recorded in a motion item: the first record makes the item's pair and later ones keep
// it; the pair ends each record holding words 10 and 11, the record before kept as its previous
// one and copied to the item's first words; words 8 and 9 move on to 10 and 11; words 6 and 7
// ask for the pair's steps B and A only when above 0.
#include <gtest/gtest.h>

#include <vector>

#include "motion/interp/motion_records.h"
#include "services/objstore/item_pairs.h"

namespace {

using words = std::vector<double>;

motion_move_item numbered_item() {
    motion_move_item item{};
    for (std::int32_t k = 1; k <= MOTION_ITEM_WORDS; ++k) item.word(k) = k;
    return item;
}

TEST(MotionMoveItems, ARecordFillsThePairAndKeepsTheOneBefore) {
    const struct {
        double values[3];
        double value;
        words previous;     // what the pair keeps (and the item's first seven words)
        words step_words;   // what step B handed out
    } cases[] = {
        // Words 6 and 7 at 0 after the refill: no step.
        {{100, 0, 0}, 5, {10, 11, 9, 4, 5, 0, 0}, {}},
        // Step B hands out the first 3 words, step A adds the value and counts 8 words.
        {{100, 3, 2}, 5, {10, 11, 9, 4, 5, 3, 2, 5}, {10, 11, 9}},
    };
    for (const auto& c : cases) {
        motion_move_item item = numbered_item();
        double step_words[ITEM_PAIR_RECORD_MAX] = {};
        move_item_record(&item, c.values, step_words, &c.value);
        ASSERT_GT(item.pair_handle, 0);
        EXPECT_EQ(item_pair_previous(item.pair_handle), c.previous);
        EXPECT_EQ(item_pair_record(item.pair_handle), (words{10, 11}));
        EXPECT_EQ(words(item.words, item.words + 5), words(c.previous.begin(), c.previous.begin() + 5));
        EXPECT_EQ(item.word(8), 10.0);
        EXPECT_EQ(item.word(9), 11.0);
        EXPECT_EQ(words(step_words, step_words + c.step_words.size()), c.step_words);
        if (c.step_words.empty()) {
            EXPECT_EQ(step_words[0], 0.0);
        }
        EXPECT_EQ(item.word(7), c.values[2] > 0 ? double(c.previous.size()) : c.values[2]);

        // A second record keeps the pair; the one kept is the second record's.
        const std::int32_t handle = item.pair_handle;
        for (std::int32_t k = 1; k <= MOTION_ITEM_WORDS; ++k) item.word(k) = 20 + k;
        const double no_steps[3] = {7, 0, 0};
        move_item_record(&item, no_steps, step_words, &c.value);
        EXPECT_EQ(item.pair_handle, handle);
        EXPECT_EQ(item_pair_previous(handle), (words{30, 31, 29, 24, 25, 0, 0}));
    }
}

// A circle on a run with output on is recorded in the circle item: its tool values become the
// item's starting words and the item's pair is the same from one circle to the next.
TEST(MotionMoveItems, CirclesAreRecordedInTheCircleItem) {
    double record[MOTION_ITEM_WORDS] = {0, 0, 0, 0, 0, 1, 2.5, 0.01, 0.01, 6, 0.5, 1, 0, 0};
    circle_item_record(record);
    motion_move_item* item = circle_item_get();
    const std::int32_t handle = item->pair_handle;
    ASSERT_GT(handle, 0);
    EXPECT_EQ(item->word(8), 6.0);
    EXPECT_EQ(item->word(9), 0.5);
    EXPECT_EQ(words(item->words + 11, item->words + 14), (words{1, 0, 0}));
    EXPECT_EQ(item_pair_previous(handle), (words{6, 0.5, 0.01, 0, 0, 0, 0}));
    record[9] = 8;
    circle_item_record(record);
    EXPECT_EQ(item->pair_handle, handle);
    EXPECT_EQ(item_pair_previous(handle).front(), 8.0);
}

}  // namespace
