// The table-entry services that picking asks when it lays the entries of a running table out
// (table_entries.cpp): an entry's rows, the table's current row position from the running
// totals, the separator between two entries, and the placing of an entry.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// An entry: its rows of TABLE_ROW_CELLS cells and its two text fields.
constexpr std::int32_t TABLE_ROW_CELLS = 4;
constexpr std::int32_t TABLE_ROWS_MAX = 64;
constexpr std::int32_t TABLE_TEXT_CHARS = 32;
struct table_entry {
    std::int32_t row_count;
    std::int32_t cells[TABLE_ROWS_MAX * TABLE_ROW_CELLS];
    char texts[2][TABLE_TEXT_CHARS];
};
// The running totals of one drawing pass: the rows laid out and the entries.
struct table_totals {
    std::int32_t rows;
    std::int32_t entries;
};
// Lengths of the table in the frame's view: a row's height and the table's width.
constexpr double TABLE_ROW_HEIGHT = 5.0;
constexpr double TABLE_WIDTH = 100.0;

// The entry's rows (its four-cell int rows, at most TABLE_ROWS_MAX) and its first two text rows.
void table_entry_rows_get(const entity_tag* entity, table_entry* entry_out);
// The position of the next row: the frame entity's position moved down by the rows laid out.
void table_row_position(const entity_tag* frame, const table_totals* totals,
                        double position_out[3]);
// The separator before the entry at the position: a line across the table's width.
void table_separator_ends(const double position[3], double ends_out[6]);
// Places the entry at the position: its point and status 0 when it was laid out. This system
// keeps no layout of table entries to place one in, so every entry answers status
// TABLE_ENTRY_NOT_PLACED and the totals stay as they are.
constexpr std::int32_t TABLE_ENTRY_NOT_PLACED = 1;
void table_entry_place(const entity_tag* entity, const table_entry* entry, const double position[3],
                       double point_out[3], std::int32_t* status_out);
