// The text parameters of a glyph text (glyph_text_records.h).
#include "kernel_if/glyph_text_records.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "kernel_if/kernel_if.h"
#include "runtime/counted.h"

namespace {

// Five rows of three doubles make a flat array of 15, in which row r, column c (both from 1) sits
// at index 3 * (r - 1) + c - 1; the scale in row 5, column 1 is therefore rows[12].
constexpr std::int32_t GLYPH_ROWS = 5;
// The header word fields of the layout codes: justification - 1, then the stacking code.
constexpr std::int32_t GLYPH_JUSTIFY_OFFSET = 0, GLYPH_STACK_OFFSET = 4, GLYPH_FIELD_WIDTH = 4;
// The step from line to line, of the height (or the width, for stacked text).
constexpr double GLYPH_LINE_STEP = 1.5;

// The entity's five point rows (zeros for rows it does not hold).
void glyph_rows_get(const entity_tag* tag, double rows[3 * GLYPH_ROWS]) {
    // Clearing first lets the getters index all 15 values without checking how many rows the
    // entity holds.
    std::fill(rows, rows + 3 * GLYPH_ROWS, 0.0);
    if (*tag == 0) return;
    // The count is capped at five because the caller's buffer has room for no more.
    const std::int32_t count = std::min(attr_value_count(tag, &access_keys::POINTS), GLYPH_ROWS);
    if (count < 1) return;
    const std::int32_t first = 1;
    attr_get_double_rows(tag, &access_keys::POINTS, &first, &count, rows);
}

}  // namespace

void class13_layout_codes_get(const entity_tag* tag, std::int32_t* justification_out,
                              std::int32_t* stacking_out) {
    // A text without its header words is laid out as one plain line.
    std::int32_t lines = 1;
    // These defaults, justification 1 and stacking 1, stay in place for a zero tag or for fewer
    // than four header words.
    text_mode_record mode{1};
    if (*tag != 0 && attr_value_count(tag, &access_keys::WORDS) >= 4)
        text_mode_fields_get(tag, &lines, &mode);
    *justification_out = lines;
    *stacking_out = mode.mode;
}

void class13_base_get(const entity_tag* tag, double* base_height_out, double* angle_out,
                      double base_out[3]) {
    double rows[3 * GLYPH_ROWS];
    glyph_rows_get(tag, rows);
    *base_height_out = rows[1];
    *angle_out = rows[2];
    // The depth comes first in the stored rows but last in the point, so the base is gathered from
    // indices 3, 4 and 0.
    base_out[0] = rows[3];
    base_out[1] = rows[4];
    base_out[2] = rows[0];
}

void class13_sizes_get(const entity_tag* tag, double* height_out, double* width_out,
                       double* gap_out) {
    double rows[3 * GLYPH_ROWS];
    glyph_rows_get(tag, rows);
    // An entity without row 5 reads a scale of 0, which makes all three sizes 0.
    const double scale = rows[12];
    *height_out = rows[9] * scale;
    *width_out = rows[10] * scale;
    *gap_out = rows[11] * scale;
}

void class13_box_points_get(const entity_tag* tag, double first_out[2], double second_out[2]) {
    double rows[3 * GLYPH_ROWS];
    glyph_rows_get(tag, rows);
    // The first box point straddles two rows: its x ends row 2 and its y begins row 3.
    first_out[0] = rows[5];
    first_out[1] = rows[6];
    second_out[0] = rows[7];
    second_out[1] = rows[8];
}

std::int32_t class13_code_count(const entity_tag* tag) {
    return *tag == 0 ? 0 : attr_value_count(tag, &access_keys::INTS);
}

std::int32_t class13_code_at(const entity_tag* tag, std::int32_t position) {
    // The count is 0 for a zero tag, so this range test also keeps such a tag from reaching the
    // read below.
    if (position < 1 || position > class13_code_count(tag)) return 0;
    std::int32_t code = 0;
    const std::int32_t one = 1;
    attr_get_int_rows(tag, &access_keys::INTS, &position, &one, &code);
    return code;
}

void class13_next_line(const std::int32_t* stacking, const double* height, const double* width,
                       const double direction[2], double start[3]) {
    // With direction (1, 0) and width 2, stacked text moves x by 3; start[2], the depth, is left
    // alone in both cases.
    if (*stacking == 2) {
        start[0] += direction[0] * *width * GLYPH_LINE_STEP;
        start[1] += direction[1] * *width * GLYPH_LINE_STEP;
        return;
    }
    // The step follows the direction turned a quarter turn clockwise, (sin, -cos): at angle 0 and
    // height 2, y drops by 3.
    start[0] += direction[1] * *height * GLYPH_LINE_STEP;
    start[1] -= direction[0] * *height * GLYPH_LINE_STEP;
}

void glyph_text_layout_put(entity_tag tag, const glyph_text_layout& layout,
                           const std::vector<std::vector<std::int32_t>>& strings) {
    // Four words are written although both codes fit in the first, because
    // class13_layout_codes_get ignores a header of fewer than four.
    std::int32_t words[4] = {};
    (void)bit_field_set(words, GLYPH_JUSTIFY_OFFSET, GLYPH_FIELD_WIDTH, layout.justification - 1);
    (void)bit_field_set(words, GLYPH_STACK_OFFSET, GLYPH_FIELD_WIDTH, layout.stacking);
    std::int32_t row = 0;
    const std::int32_t four = 4;
    attr_append_ints(&tag, &access_keys::WORDS, &four, words, &row);
    // The order here must match the fixed indices the getters use; the two closing zeros only fill
    // up row 5.
    const double rows[3 * GLYPH_ROWS] = {layout.depth,
                                         layout.base_height,
                                         layout.angle,
                                         layout.base[0],
                                         layout.base[1],
                                         layout.box_first[0],
                                         layout.box_first[1],
                                         layout.box_second[0],
                                         layout.box_second[1],
                                         layout.height,
                                         layout.width,
                                         layout.gap,
                                         layout.scale,
                                         0.0,
                                         0.0};
    const std::int32_t five = GLYPH_ROWS;
    attr_append_doubles(&tag, &access_keys::POINTS, &five, rows, &row);
    // Three leading slots are reserved so that the first string's length lands at position 4.
    // Strings {65, 66} and {67} give 0, 0, 5, 2, 65, 66, 1, 67.
    std::vector<std::int32_t> codes = {0, 0, 0};
    std::int32_t total = 0;
    for (const std::vector<std::int32_t>& s : strings) {
        codes.push_back(static_cast<std::int32_t>(s.size()));
        codes.insert(codes.end(), s.begin(), s.end());
        total += static_cast<std::int32_t>(s.size()) + 1;
    }
    // The total is known only after the loop, and index 2 is position 3 for readers counting from
    // 1; it excludes the three leading slots.
    codes[2] = total;
    const std::int32_t n = static_cast<std::int32_t>(codes.size());
    attr_append_ints(&tag, &access_keys::INTS, &n, codes.data(), &row);
}
