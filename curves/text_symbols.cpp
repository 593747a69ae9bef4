// The ten text symbols as segments and arcs (text_symbols.h). Each is drawn on a unit cell whose
// half-height is 1, centred on the position, then scaled by half the symbol size.
#include "curves/text_symbols.h"

#include <cassert>

namespace {

constexpr double TEXT_SYMBOL_HALF_TURN = 3.141592653589793;
constexpr double TEXT_SYMBOL_FULL_TURN = 6.283185307179586;

struct symbol_unit_segment {
    double x0, y0, x1, y1;
};
struct symbol_unit_arc {
    double start, end, radius;  // about the centre
};
struct symbol_unit_shape {
    std::int32_t segments;
    symbol_unit_segment segment[TEXT_SYMBOL_SEGMENTS_MAX];
    std::int32_t arcs;
    symbol_unit_arc arc[TEXT_SYMBOL_ARCS_MAX];
};

// 1 circle, 2 square, 3 triangle, 4 plus, 5 cross, 6 diamond, 7 circle with a plus, 8 level
// bar, 9 upright bar, 10 the lower half circle on its diameter (its arc runs from a half turn
// to 0, through the full turn).
constexpr symbol_unit_shape TEXT_SYMBOL_SHAPES[TEXT_SYMBOL_LAST] = {
    {0, {}, 1, {{0.0, TEXT_SYMBOL_FULL_TURN, 1.0}}},
    {4, {{-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, -1}}, 0, {}},
    {3, {{-1, -1, 1, -1}, {1, -1, 0, 1}, {0, 1, -1, -1}}, 0, {}},
    {2, {{-1, 0, 1, 0}, {0, -1, 0, 1}}, 0, {}},
    {2, {{-1, -1, 1, 1}, {-1, 1, 1, -1}}, 0, {}},
    {4, {{0, -1, 1, 0}, {1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}}, 0, {}},
    {2, {{-1, 0, 1, 0}, {0, -1, 0, 1}}, 1, {{0.0, TEXT_SYMBOL_FULL_TURN, 1.0}}},
    {1, {{-1, 0, 1, 0}}, 0, {}},
    {1, {{0, -1, 0, 1}}, 0, {}},
    {1, {{-1, 0, 1, 0}}, 1, {{TEXT_SYMBOL_HALF_TURN, 0.0, 1.0}}},
};

}  // namespace

void symbol_geometry_get(const std::int32_t* symbol, const double* size, const double position[2],
                         const double* /*parameters_a*/, const double* /*parameters_b*/,
                         std::int32_t* segment_count, double* segments, std::int32_t* arc_count,
                         double* arcs) {
    *segment_count = 0;
    *arc_count = 0;
    if (*symbol < TEXT_SYMBOL_FIRST || *symbol > TEXT_SYMBOL_LAST) return;
    const symbol_unit_shape& shape = TEXT_SYMBOL_SHAPES[*symbol - TEXT_SYMBOL_FIRST];
    const double half = 0.5 * *size;
    for (std::int32_t k = 0; k < shape.segments; ++k) {
        const symbol_unit_segment& s = shape.segment[k];
        double* out = segments + 4 * k;
        out[0] = position[0] + half * s.x0;
        out[1] = position[1] + half * s.y0;
        out[2] = position[0] + half * s.x1;
        out[3] = position[1] + half * s.y1;
    }
    for (std::int32_t k = 0; k < shape.arcs; ++k) {
        const symbol_unit_arc& a = shape.arc[k];
        double* out = arcs + 5 * k;
        out[0] = a.start;
        out[1] = a.end;
        out[2] = position[0];
        out[3] = position[1];
        out[4] = half * a.radius;
    }
    *segment_count = shape.segments;
    *arc_count = shape.arcs;
    assert(*segment_count <= TEXT_SYMBOL_SEGMENTS_MAX && *arc_count <= TEXT_SYMBOL_ARCS_MAX &&
           "the table fits the callers' room");
}
