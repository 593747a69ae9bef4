// The stroke symbol of a symbol annotation drawn for picking (annotation_shapes.h).
#include "app/annotation_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "access/access.h"
#include "graphics/display/viewing.h"
#include "services/model_data/model_annotations.h"

namespace {
// The most stroke words of a symbol that are drawn, as the drawing does.
constexpr std::int32_t SHAPE_STROKES_DRAWN = 512;
constexpr std::int32_t PEN_UP_BIT = 1 << 15;

double grid_value(std::int32_t code, double scale) {
    return static_cast<double>(code - SYMBOL_GRID_MIDDLE) * scale / SYMBOL_GRID_MIDDLE;
}
std::int32_t cell_x(std::int32_t word) {
    return (word >> 7) & SYMBOL_GRID_LAST;
}
std::int32_t cell_y(std::int32_t word) {
    return word & SYMBOL_GRID_LAST;
}
}  // namespace

void block_shape_placement(const double from[3], double angle, double scale,
                           std::int32_t reference_cell, bool mirrored, double placement[12]) {
    const double normal = mirrored ? -1.0 : 1.0;
    const double axis1[3] = {std::cos(angle), std::sin(angle), 0.0};
    // normal x axis1, the normal being (0, 0, +-1).
    const double axis2[3] = {-normal * axis1[1], normal * axis1[0], 0.0};
    const double rx = grid_value(cell_x(reference_cell), scale);
    const double ry = grid_value(cell_y(reference_cell), scale);
    for (int k = 0; k < 3; ++k) {
        placement[k] = axis1[k];
        placement[3 + k] = axis2[k];
        placement[6 + k] = k == 2 ? normal : 0.0;
        placement[9 + k] = from[k] - (rx * axis1[k] + ry * axis2[k]);
    }
}

void block_shape_point(const double placement[12], std::int32_t word, double scale, double out[3]) {
    const double x = grid_value(cell_x(word), scale), y = grid_value(cell_y(word), scale);
    for (int k = 0; k < 3; ++k) out[k] = placement[9 + k] + x * placement[k] + y * placement[3 + k];
}

void block_extra_shape_draw(const double point[3], const double* distance, const double* scale,
                            const double* angle, const entity_tag* block, const std::int32_t* flag1,
                            const std::int32_t* flag2) {
    std::int32_t references[TEXT_PARAM_INTS] = {};
    double parameters[TEXT_PARAM_REALS] = {};
    const std::int32_t first_row = 1;
    entity_text_params_get(block, &first_row, references, parameters);
    const entity_tag symbol = static_cast<entity_tag>(references[0]);
    if (symbol == 0 || !(*distance > 0.0) || !std::isfinite(*scale)) return;
    std::int32_t stored = 0;
    double x_scale = 1.0, y_scale = 1.0;
    if (symbol_words_count(&symbol, &stored, &x_scale, &y_scale) != 0) return;  // no symbol
    std::int32_t header[2] = {};
    std::int32_t words[SHAPE_STROKES_DRAWN + 1] = {};
    if (record_words_copy(&symbol, header, words, SHAPE_STROKES_DRAWN + 1) != 0) return;
    const double direction = *angle + (*flag2 != 0 ? std::numbers::pi : 0.0);
    double placement[12];
    block_shape_placement(point, direction, *scale, header[0], *flag1 != 0 || *flag2 != 0,
                          placement);
    const std::int32_t count = std::clamp(words[0], 0, SHAPE_STROKES_DRAWN);
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t word = words[i] & 0xFFFF;  // a 16-bit word
        double at[3], window[3];
        block_shape_point(placement, word, *scale, at);
        std::int32_t visible = 0;
        if (i == 1 || (word & PEN_UP_BIT) != 0) {
            (void)display_move_to(at, window, &visible);
            continue;
        }
        double start[3], end[3];
        std::int32_t drawn = 0;
        (void)display_line_to(at, start, &visible, end, &drawn);
    }
}
