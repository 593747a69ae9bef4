// What the run time keeps of the motion statement reader while a statement file is read in place
// of the in-memory statement source (reader_state.cpp).
#pragma once

#include <cstdint>

constexpr std::int32_t READER_STATE_WORDS = 2;
// Saves the reader's in-memory state (READER_STATE_WORDS words: where the statement source reads
// next) into the buffer, and the saves made so far.
void store_reader_state_save(const std::int32_t* state, std::int32_t* buffer);
std::int32_t store_reader_state_saves();
