// The stroke symbol of a symbol annotation drawn for picking (annotation_shapes.h).
#include "app/annotation_shapes.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "graphics/display/viewing.h"
#include "services/model_data/model_annotations.h"

namespace {
// The most stroke words of a symbol that are drawn, as the drawing does.
constexpr std::int32_t SHAPE_STROKES_DRAWN = 512;
constexpr std::int32_t PEN_UP_BIT = 1 << 15;
}  // namespace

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
    // The point record is B when the layout is reversed; A lies the distance back along the angle.
    const double along[3] = {*distance * std::cos(*angle), *distance * std::sin(*angle), 0.0};
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = *flag2 != 0 ? point[k] - along[k] : point[k];
        b[k] = *flag2 != 0 ? point[k] : point[k] + along[k];
    }
    const std::int32_t flags =
        (*flag1 != 0 ? SYMBOL_FLAG_TURNED : 0) | (*flag2 != 0 ? SYMBOL_FLAG_REVERSED : 0);
    double placement[12];
    // Turned, when both flags are set, by the angle of the first text row, as the drawing turns it.
    symbol_annotation_placement(header, a, b, flags, parameters[0], *scale, *scale, placement);
    const std::int32_t count = std::clamp(words[0], 0, SHAPE_STROKES_DRAWN);
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t word = words[i] & 0xFFFF;  // a 16-bit word
        double at[3], window[3];
        stroke_symbol_point(placement, word, *scale, *scale, at);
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
