// The text parameters of a glyph text (class 13) as picking reads them (glyph_text_records.cpp).
//
// Layout of the entity: its header words (WORDS) hold the layout codes (glyph_text_layout_put);
// its point rows (POINTS, three doubles a row) hold: row 1 the depth of the text plane, the base
// height and the text angle (radians); row 2 the base point's x and y and the first box point's x;
// row 3 the first box point's y and the second box point's x and y; row 4 the character height,
// width and gap; row 5 the text's scale. Its int rows (INTS) hold the character codes by
// position: positions 1 and 2 unused, position 3 the total count T, then each string as its
// length n and its n codes (T the sum of n + 1 over the strings).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

// The justification (1 to 3) and the stacking code (1, or 2 for stacked text).
void class13_layout_codes_get(const entity_tag* tag, std::int32_t* justification_out,
                              std::int32_t* stacking_out);
// The base height, the text angle (radians) and the base point (the text plane's depth as z).
void class13_base_get(const entity_tag* tag, double* base_height_out, double* angle_out,
                      double base_out[3]);
// The character height, width and gap, times the text's scale.
void class13_sizes_get(const entity_tag* tag, double* height_out, double* width_out,
                       double* gap_out);
// The two box points (x, y each).
void class13_box_points_get(const entity_tag* tag, double first_out[2], double second_out[2]);
// The count of code positions the entity holds and the code at a position (from 1; 0 outside).
std::int32_t class13_code_count(const entity_tag* tag);
std::int32_t class13_code_at(const entity_tag* tag, std::int32_t position);
// The start of the next line from the start of this one: stacked text (code 2) moves along the
// text direction by the width and a half, any other text down across it by the height and a
// half. direction: (cos, sin) of the text angle.
void class13_next_line(const std::int32_t* stacking, const double* height, const double* width,
                       const double direction[2], double start[3]);

// Writes a glyph text's parameters (for the model's makers and the tests).
struct glyph_text_layout {
    std::int32_t justification, stacking;
    double depth, base_height, angle;
    double base[2], box_first[2], box_second[2];
    double height, width, gap, scale;
};
void glyph_text_layout_put(entity_tag tag, const glyph_text_layout& layout,
                           const std::vector<std::vector<std::int32_t>>& strings);
