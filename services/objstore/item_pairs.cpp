// The word pairs of the motion items.
#include "services/objstore/item_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

struct word_pair {
    std::vector<double> record;
    std::vector<double> previous;
};
// A handle is the position here plus one. Pairs are never removed, so a handle stays good, but a
// pointer from pair_of may not outlast the adding of a pair.
std::vector<word_pair> all_pairs;
std::vector<word_pair>& pairs() {
    return all_pairs;
}

// The pair of a handle (1 for the first), or null.
word_pair* pair_of(std::int32_t handle) {
    if (handle < 1 || static_cast<std::size_t>(handle) > pairs().size()) return nullptr;
    return &pairs()[static_cast<std::size_t>(handle) - 1];
}

void record_start(word_pair& pair, const double* words) {
    pair.record.assign(words, words + ITEM_PAIR_START_WORDS);
}

}  // namespace

void item_pair_reset(std::int32_t* handle, const double* words) {
    word_pair* pair = pair_of(*handle);
    if (pair == nullptr) {
        // The new handle is the next in line, not the number passed in: with one pair held, 99
        // becomes 2.
        pairs().emplace_back();
        *handle = static_cast<std::int32_t>(pairs().size());
        pair = &pairs().back();
    }
    record_start(*pair, words);
}

void item_pair_step_a(const std::int32_t* handle, double* word, const double* value) {
    word_pair* pair = pair_of(*handle);
    if (pair == nullptr) return;
    // A full record drops the value, yet the word is still set, to 16.
    if (pair->record.size() < static_cast<std::size_t>(ITEM_PAIR_RECORD_MAX))
        pair->record.push_back(*value);
    *word = static_cast<double>(pair->record.size());
}

void item_pair_step_b(const std::int32_t* handle, double* count, double* words) {
    word_pair* pair = pair_of(*handle);
    // Written as a negated test so that a count that is not a number is turned away too.
    if (pair == nullptr || !(*count >= 1.0)) return;
    // Cut while still a double, because converting one too large for the integer type is
    // undefined: 2.9 gives 2 and 40 gives 16.
    const std::size_t n =
        static_cast<std::size_t>(std::min(std::trunc(*count), double{ITEM_PAIR_RECORD_MAX}));
    std::vector<double>& record = pair->record;
    // With a record of 1, 2 and a count of 5, only words[2] to words[4] are taken in; the copy
    // then overwrites the caller's first two with 1 and 2.
    for (std::size_t k = record.size(); k < n; ++k) record.push_back(words[k]);
    std::copy_n(record.begin(), n, words);
}

void item_pair_shift(const std::int32_t* handle, const double* words) {
    word_pair* pair = pair_of(*handle);
    if (pair == nullptr) return;
    // Copied before the restart, which replaces the whole record.
    pair->previous = pair->record;
    record_start(*pair, words);
}

std::vector<double> item_pair_record(std::int32_t handle) {
    const word_pair* pair = pair_of(handle);
    return pair != nullptr ? pair->record : std::vector<double>{};
}

std::vector<double> item_pair_previous(std::int32_t handle) {
    const word_pair* pair = pair_of(handle);
    return pair != nullptr ? pair->previous : std::vector<double>{};
}
