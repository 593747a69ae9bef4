// The word pairs the run time keeps for the motion items: each pair, named by the handle its
// first reset gives, holds a record of words (doubles) and the record it held before the last
// shift. The motion interpreter fills a pair when it records a move (item_pairs.cpp).
#pragma once

#include <cstdint>
#include <vector>

// The words a reset or a shift starts a pair's record with; the most a record holds.
constexpr std::int32_t ITEM_PAIR_START_WORDS = 2;
constexpr std::int32_t ITEM_PAIR_RECORD_MAX = 16;

// Resets the pair before a fresh fill: its record becomes the ITEM_PAIR_START_WORDS words (the
// record before the last shift is kept). A handle that names no pair (0 the first time) gets a
// new pair and is set to it.
void item_pair_reset(std::int32_t* handle, const double* words);
// Step A on one word of an item's pair: the value is added to the pair's record (while it has
// room) and the word counts the words the record holds.
void item_pair_step_a(const std::int32_t* handle, double* word, const double* value);
// Step B with a count: the pair's record is filled up to the count (its own words first, then
// the caller's words at the same places) and the words out receive the first count words of it. A count
// beyond ITEM_PAIR_RECORD_MAX is taken as the most; a count below 1 does nothing.
void item_pair_step_b(const std::int32_t* handle, double* count, double* words);
// The record becomes the one held before, and the record starts anew with the
// ITEM_PAIR_START_WORDS words.
void item_pair_shift(const std::int32_t* handle, const double* words);
// A handle that names no pair leaves every step and the shift without effect.

// The pair's record now and before the last shift (empty for a handle that names no pair).
std::vector<double> item_pair_record(std::int32_t handle);
std::vector<double> item_pair_previous(std::int32_t handle);
