// Hook routines through which an interactive host could take part in the libraries' work; in
// this batch program they do nothing or answer fixed values.
#pragma once

#include <cstdint>

// 2 when the global secondary mode word equals 2, else 1: display, pick, archive and reader
// routines skip their work in mode 2. The word is set from outside the libraries.
std::int32_t secondary_mode_get();
void secondary_mode_word_set(std::int32_t word);
