// The tables the text-table converter fills and reads: the names of the table columns the
// exporter knows (entries of at most TEXT_NAME_LENGTH characters, numbered from 1) and the slot
// table that keeps, per column of a text table, the number of the known name found there first
// (0 while none was found).
#pragma once

#include <cstdint>

constexpr std::int32_t TEXT_NAME_LENGTH = 17;
constexpr std::int32_t TEXT_SLOTS = 14;

// The slot table (TEXT_SLOTS entries; column i in entry i - 1).
std::int32_t* text_slot_table();
// Clears the slot table.
void text_slot_table_reset();
// The number of the first known name that the text equals over its length (length characters);
// 0 when none does or the text is empty.
std::int32_t text_name_number(const char* text, std::int32_t length);
