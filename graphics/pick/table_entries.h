// The class-35 table entries drawn for picking (table_entries.cpp): each entry is laid out as the
// next rows of a running table below the table's frame entity, with a separator between entries.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/features/table_entries.h"

// The name of the table's frame entity.
constexpr const char* TABLE_FRAME_NAME = "TABLE_FRAME";
// The gap between a separator and the entry below it, in rows' heights.
constexpr double TABLE_ENTRY_GAP = 0.5;
// The word an empty cell is filled with (entry layout b), the cells per column, and the rows an
// entry of layout c keeps.
constexpr std::int32_t TABLE_BLANK_WORD = 0x20202020;
constexpr std::int32_t TABLE_COLUMN_CELLS = 26;
constexpr std::int32_t TABLE_SHORT_ROWS = 4;

// The three entry layouts: a plain entry (a), one whose empty cells are blanked and whose rows
// are numbered by columns (b), one cut to TABLE_SHORT_ROWS rows with its two text fields swapped
// into place (c). Each does nothing when the table's frame entity or its view is missing.
void pick_table_entry_a(const entity_tag* tag);
void pick_table_entry_b(const entity_tag* tag);
void pick_table_entry_c(const entity_tag* tag);
// The running totals of the table and the table switch (set: subtype 3 takes layout a). A drawing
// pass starts with pick_table_reset.
table_totals pick_table_totals_get();
void pick_table_reset();
void pick_table_switch_set(std::int32_t on);
