// The moves recorded in a motion item through its word pair in the run time's store, and the
// circle step's item.
#include <algorithm>

#include "motion/interp/motion_records.h"
#include "services/objstore/item_pairs.h"

namespace {

// Word numbers count from 1, as word() takes them; in the plain array record, word n is element n
// - 1.
constexpr std::int32_t WORD_STEP_B = 6;
constexpr std::int32_t WORD_STEP_A = 7;
constexpr std::int32_t WORD_START = 8;  // 8 and 9
constexpr std::int32_t WORD_NEXT = 10;  // 10 and 11
constexpr std::int32_t WORD_AXIS = 4;   // 4 and 5 of the record

// The values a circle is recorded with (its statement class first) and the value of step A.
constexpr double circle_values[3] = {3.0, 0.0, 0.0};
constexpr double CIRCLE_STEP_VALUE = 0.0;

// Kept from one circle to the next, so that its pair handle, and with it the pair, is used again.
constinit motion_move_item circle_item{};

}  // namespace

// Word 7 is both the switch and the count handed to the step: at 0 or below nothing happens,
// otherwise the step may change it, as from 2 to 8 after a seven-word record.
void motion_item_pair_advance_a(motion_move_item* item, const double* value) {
    if (item->word(WORD_STEP_A) > 0.0)
        item_pair_step_a(&item->pair_handle, &item->word(WORD_STEP_A), value);
}

void motion_item_pair_advance_b(motion_move_item* item, double* words) {
    if (item->word(WORD_STEP_B) > 0.0)
        item_pair_step_b(&item->pair_handle, &item->word(WORD_STEP_B), words);
}

// Restarts the pair from words 10 and 11, then runs step B over seven words. What that leaves in
// the buffer becomes the item's first seven words, including the words 6 and 7 that the two
// advances test.
void motion_item_pair_reset(motion_move_item* item, double* words) {
    item_pair_reset(&item->pair_handle, &item->word(WORD_NEXT));
    double count = MOTION_ITEM_RECORD_WORDS;
    item_pair_step_b(&item->pair_handle, &count, words);
    std::copy_n(words, MOTION_ITEM_RECORD_WORDS, item->words);
}

void move_item_record(motion_move_item* item, const double values[3], double* step_words,
                      const double* value) {
    double record[MOTION_ITEM_RECORD_WORDS];
    std::copy_n(item->words, MOTION_ITEM_RECORD_WORDS, record);
    // Words 4 and 5 are saved here because the next lines put words 10 and 11 in their place for
    // the first pass; the refill puts them back.
    const double axis[2] = {record[WORD_AXIS - 1], record[WORD_AXIS]};
    record[WORD_AXIS - 1] = item->word(WORD_NEXT);
    record[WORD_AXIS] = item->word(WORD_NEXT + 1);
    item_pair_reset(&item->pair_handle, &item->word(WORD_START));
    double count = MOTION_ITEM_RECORD_WORDS;
    item_pair_step_b(&item->pair_handle, &count, record);
    // With words 1 to 14 holding their own numbers and values {100, 0, 0}, this is {100, 8, 9, 4,
    // 5, 0, 0}; the reset then turns its first two into 10 and 11.
    const double refill[MOTION_ITEM_RECORD_WORDS] = {values[0],
                                                     item->word(WORD_START),
                                                     item->word(WORD_START + 1),
                                                     axis[0],
                                                     axis[1],
                                                     values[1],
                                                     values[2]};
    std::copy_n(refill, MOTION_ITEM_RECORD_WORDS, record);
    motion_item_pair_reset(item, record);
    motion_item_pair_advance_b(item, step_words);
    motion_item_pair_advance_a(item, value);
    // The end of this move becomes the start of the next, only after the refill has used the old
    // words 8 and 9.
    item->word(WORD_START) = item->word(WORD_NEXT);
    item->word(WORD_START + 1) = item->word(WORD_NEXT + 1);
    item_pair_shift(&item->pair_handle, &item->word(WORD_NEXT));
}

// Only the words are overwritten, not the handle. The circle values put 0 in words 6 and 7, so
// neither step runs and step_words stays zero.
void circle_item_record(const double record[MOTION_ITEM_WORDS]) {
    std::copy_n(record, MOTION_ITEM_WORDS, circle_item.words);
    double step_words[ITEM_PAIR_RECORD_MAX] = {};
    move_item_record(&circle_item, circle_values, step_words, &CIRCLE_STEP_VALUE);
}

motion_move_item* circle_item_get() {
    return &circle_item;
}
