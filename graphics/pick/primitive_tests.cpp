// Primitive drawing tests of picking (primitive_tests.h).
#include "graphics/pick/primitive_tests.h"

#include <algorithm>

#include "graphics/display/display.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "services/shared/point_capture.h"

namespace {
// One signed offset of a stroke word: its magnitude field and the sign bit after it.
std::int32_t stroke_offset(std::uint32_t word, std::int32_t axis) {
    const std::int32_t first = STROKE_FIELD_FIRST + axis * (STROKE_FIELD_WIDTH + 1);
    const std::uint32_t magnitude = (word >> first) & ((1u << STROKE_FIELD_WIDTH) - 1u);
    const bool negative = ((word >> (first + STROKE_FIELD_WIDTH)) & 1u) != 0;
    return negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
}
}  // namespace

std::int32_t pick_test_with_transform(const double arc[6], const double placement[9],
                                      double point_out[3], std::int32_t* visible) {
    display_matrix_push(placement);
    arc_draw(arc, point_out, visible);
    display_matrix_pop(point_out);
    return 0;
}

std::int32_t pick_test_projected(const std::int32_t* tag, const std::int32_t* kind,
                                 const double* geometry, const double fallback[3],
                                 double point_out[3], std::int32_t* visible) {
    std::copy(fallback, fallback + 3, point_out);
    *visible = 0;
    if (*kind == 0) {
        double p[3];
        std::int32_t inside = 0;
        display_project_point(geometry, p, &inside);
        if (inside != 0) {
            std::copy(p, p + 3, point_out);
            *visible = 1;
        }
    } else {
        double piece[6];
        std::int32_t shown = 0;
        segment_transform_clip(geometry, piece, &shown);
        if (shown != 0) {
            for (int k = 0; k < 3; ++k) point_out[k] = (piece[k] + piece[3 + k]) * 0.5;
            *visible = 1;
        }
    }
    if (*tag != 0 && *visible != 0 && pick_report_active() != 0) pick_report_point(tag, point_out);
    return 0;
}

std::int32_t pick_test_stroke_symbol(const std::int32_t* tag, const std::int32_t* strokes,
                                     const double origin[3], const double frame[9],
                                     const double* size, double point_out[3],
                                     std::int32_t* visible) {
    if (!(*size > 0.0)) return 0;
    *visible = 0;
    polyline_begin();
    const double unit = *size / STROKE_OFFSETS_PER_SIZE;
    const std::int32_t n = std::max(strokes[0], 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto word = static_cast<std::uint32_t>(strokes[k]);
        double v[3];
        for (std::int32_t axis = 0; axis < 3; ++axis) v[axis] = unit * stroke_offset(word, axis);
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = origin[i] + frame[i] * v[0] + frame[3 + i] * v[1] + frame[6 + i] * v[2];
        double w[3] = {};
        std::int32_t piece = 0;
        if (((word >> STROKE_PEN_UP_BIT) & 1u) != 0) {
            display_move_to(p, w, &piece);
        } else {
            double end[3];
            std::int32_t drawn = 0;
            display_line_to(p, w, &piece, end, &drawn);
        }
        if (piece != 0) {
            std::copy(w, w + 3, point_out);
            *visible = 1;
            if (pick_report_active() != 0 && *tag > 0) pick_report_point(tag, w);
        }
    }
    polyline_end();
    return 0;
}
