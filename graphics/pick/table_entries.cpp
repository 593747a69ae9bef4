// The class-35 table entries (table_entries.h) and their handler: whatever a table entry draws,
// it is visible without a point of its own.
#include "graphics/pick/table_entries.h"

#include <algorithm>
#include <cstring>

#include "access/accessors.h"
#include "curves/table_intersections.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/view_entity_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/primitive_tests.h"
#include "runtime/counted.h"

namespace {

struct TableLayout {
    table_totals totals = {};  // of the current drawing pass
    std::int32_t table_switch = 0;
};
constinit TableLayout table_layout;

// Lays the entry out below the table's frame entity: the separator after an earlier entry, then
// the entry's own place a gap further down; a placed entry adds its rows to the totals.
void table_entry_lay_out(const entity_tag* tag, const table_entry& entry) {
    entity_tag frame = 0;
    std::int32_t found = 0;
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(TABLE_FRAME_NAME));
    (void)entity_find_by_name_current(TABLE_FRAME_NAME, &length, &frame, &found);
    if (found == 0 || frame == 0 || view_slot_of_entity(&frame) == 0) return;
    double position[3];
    table_row_position(&frame, &table_layout.totals, position);
    if (table_layout.totals.entries > 0) {
        double ends[6], window[6];
        std::int32_t visible = 0;
        table_separator_ends(position, ends);
        (void)polyline_begin();
        (void)pick_test_segment(ends, window, &visible);
        (void)polyline_end();
    }
    position[1] -= TABLE_ENTRY_GAP * TABLE_ROW_HEIGHT;
    double point[3];
    std::int32_t status = 0;
    table_entry_place(tag, &entry, position, point, &status);
    if (status != 0) return;
    table_layout.totals.rows += entry.row_count;
    ++table_layout.totals.entries;
}

}  // namespace

void pick_table_entry_a(const entity_tag* tag) {
    table_entry entry;
    table_entry_rows_get(tag, &entry);
    table_entry_lay_out(tag, entry);
}

void pick_table_entry_b(const entity_tag* tag) {
    table_entry entry;
    table_entry_rows_get(tag, &entry);
    // Empty cells take the blank word; each row's first cell its number, counted in steps of one
    // column (TABLE_COLUMN_CELLS cells).
    for (std::int32_t row = 0; row < entry.row_count; ++row) {
        std::int32_t* cells = entry.cells + TABLE_ROW_CELLS * row;
        std::replace(cells, cells + TABLE_ROW_CELLS, 0, TABLE_BLANK_WORD);
        cells[0] = row * TABLE_COLUMN_CELLS + 1;
    }
    table_entry_lay_out(tag, entry);
}

void pick_table_entry_c(const entity_tag* tag) {
    table_entry entry;
    table_entry_rows_get(tag, &entry);
    entry.row_count = std::min(entry.row_count, TABLE_SHORT_ROWS);
    // The two text fields change places: the second is the entry's heading.
    char first[TABLE_TEXT_CHARS];
    const std::int32_t n = TABLE_TEXT_CHARS, from = 0;
    copy_bytes_offset(&n, entry.texts[0], &from, first, &from);
    copy_bytes_offset(&n, entry.texts[1], &from, entry.texts[0], &from);
    copy_bytes_offset(&n, first, &from, entry.texts[1], &from);
    table_entry_lay_out(tag, entry);
}

table_totals pick_table_totals_get() {
    return table_layout.totals;
}

void pick_table_reset() {
    table_layout.totals = {};
}

void pick_table_switch_set(std::int32_t on) {
    table_layout.table_switch = on;
}

std::int32_t pick_class_35(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_NO_POINT;
    *hit = 1;
    std::fill(point, point + 3, PICK_HIT_POINT_NONE);
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    switch (subtype) {
        case 0:
            return 0;
        case 1:
            pick_table_entry_c(tag);
            return 0;
        case 3:
            if (table_layout.table_switch == 0)
                pick_table_entry_b(tag);
            else
                pick_table_entry_a(tag);
            return 0;
        case 10:
            class35_intersection_compute();
            return 0;
        default:
            pick_table_entry_a(tag);
            return 0;
    }
}
