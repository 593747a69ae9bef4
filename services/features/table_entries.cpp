// The table-entry services (table_entries.h).
#include "services/features/table_entries.h"

#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"

// Reads a table entry's rows and texts from its attributes into a fixed-size record, and works out
// where rows and separators lie. The functions share no state: the caller carries the record, the
// totals and the position from one to the next.
void table_entry_rows_get(const entity_tag* entity, table_entry* entry_out) {
    *entry_out = {};
    if (*entity == 0) return;
    // The cap keeps the read inside cells: 64 rows of 4 fill its 256 words.
    const std::int32_t rows =
        std::min(attr_value_count(entity, &access_keys::INT_QUADS), TABLE_ROWS_MAX);
    if (rows > 0) {
        const std::int32_t first = 1;
        attr_get_int_rows(entity, &access_keys::INT_QUADS, &first, &rows, entry_out->cells);
        entry_out->row_count = rows;
    }
    const std::int32_t texts = std::min(attr_value_count(entity, &access_keys::NAMES), 2);
    const std::int32_t max = TABLE_TEXT_CHARS;
    // Attribute rows count from 1, the texts array from 0.
    for (std::int32_t row = 1; row <= texts; ++row) {
        std::int32_t length = 0;
        attr_get_text(entity, &access_keys::NAMES, &row, &max, entry_out->texts[row - 1], &length);
    }
}

void table_row_position(const entity_tag* frame, const table_totals* totals,
                        double position_out[3]) {
    entity_position_get(frame, position_out);
    // Rows go down the y axis: after 3 rows the next lies 3 * 5.0 = 15 below the frame's position.
    position_out[1] -= totals->rows * TABLE_ROW_HEIGHT;
}

void table_separator_ends(const double position[3], double ends_out[6]) {
    std::copy(position, position + 3, ends_out);
    std::copy(position, position + 3, ends_out + 3);
    // Only x differs: from (10, 20, 0) the line runs to (110, 20, 0).
    ends_out[3] += TABLE_WIDTH;
}

void table_entry_place(const entity_tag* /*entity*/, const table_entry* /*entry*/,
                       const double position[3], double point_out[3], std::int32_t* status_out) {
    std::copy(position, position + 3, point_out);
    *status_out = TABLE_ENTRY_NOT_PLACED;
}
