// The placement of a stroke symbol in an annotation's plane (symbol_placement.h).
#include "curves/symbol_placement.h"

#include <cmath>

namespace {

// The normal of a placed symbol's plane: up, or turned over for a mirrored layout.
constexpr double UPWARD = 1.0, MIRRORED = -1.0;

// Scales the vector to length 1 in place. A zero vector stays zero, which avoids a division by
// zero, so callers must accept an axis of length 0.
void placement_unit(double* v) {
    const double length = std::hypot(v[0], v[1], v[2]);
    if (length > 0.0)
        for (int k = 0; k < 3; ++k) v[k] /= length;
}

// `out` must not overlap `a` or `b`, because its first components are written while later ones
// still read the inputs.
void placement_cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// v m for the mirror m = I - 2 w w^T (w a unit vector).
void placement_mirrored(const double* v, const double* w, double* out) {
    // The signed component of v along w; taking it away twice reverses that component and keeps
    // the rest, which holds only while w has length 1.
    const double along = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
    for (int k = 0; k < 3; ++k) out[k] = v[k] - 2.0 * along * w[k];
}

}  // namespace

void stroke_symbol_grid_point(std::int32_t word, double x_scale, double y_scale, double out[2]) {
    // The masks keep seven bits each, so the pen flag never reaches x. The word 12352 (96 * 128 +
    // 64) gives x = 96, y = 64, which at scale 2 is the point (1, 0).
    const std::int32_t x = (word >> 7) & SYMBOL_GRID_LAST, y = word & SYMBOL_GRID_LAST;
    out[0] = static_cast<double>(x - SYMBOL_GRID_MIDDLE) * x_scale / SYMBOL_GRID_MIDDLE;
    out[1] = static_cast<double>(y - SYMBOL_GRID_MIDDLE) * y_scale / SYMBOL_GRID_MIDDLE;
}

void stroke_symbol_placement(const std::int32_t header[2], const double from[3], const double to[3],
                             std::int32_t flag2, std::int32_t flag1, double x_scale, double y_scale,
                             double placement[12]) {
    double* axis1 = placement;
    double* axis2 = placement + 3;
    double* axis3 = placement + 6;
    // When `from` equals `to`, axis1 and then axis2 stay zero, and every stroke point falls on
    // `from`.
    for (int k = 0; k < 3; ++k) axis1[k] = to[k] - from[k];
    placement_unit(axis1);
    axis3[0] = axis3[1] = 0.0;
    // The sign decides the side of axis2: with axis1 = (0, 1, 0), up gives axis2 = (-1, 0, 0) and
    // mirrored gives (1, 0, 0).
    axis3[2] = flag2 == 0 && flag1 == 0 ? UPWARD : MIRRORED;
    placement_cross(axis3, axis1, axis2);
    placement_unit(axis2);
    double reference[2];
    stroke_symbol_grid_point(header[0], x_scale, y_scale, reference);
    // Solves origin + x axis1 + y axis2 = `from` for the origin, so strokes must later be placed
    // with these same scales.
    for (int k = 0; k < 3; ++k)
        placement[9 + k] = from[k] - (reference[0] * axis1[k] + reference[1] * axis2[k]);
}

void stroke_symbol_turn(const double point[3], const double direction[3], double placement[12]) {
    // The mirror's normal: the horizontal direction turned a quarter turn in the plane
    // (direction x (0, 0, -1)).
    double w[3] = {-direction[1], direction[0], 0.0};
    const double length = std::hypot(w[0], w[1]);
    // Returns before the placement is touched; the negated test also catches a NaN length.
    if (!(length > 0.0)) return;
    for (int k = 0; k < 2; ++k) w[k] /= length;
    // The axes are directions, so they are mirrored without the point. A vertical axis3 is
    // unchanged, since w is horizontal, and the three axes change handedness.
    for (int row = 0; row < 3; ++row) {
        double turned[3];
        placement_mirrored(placement + 3 * row, w, turned);
        for (int k = 0; k < 3; ++k) placement[3 * row + k] = turned[k];
    }
    // The origin mirrored about the plane through the point: p + (o - p) m.
    const double offset[3] = {placement[9] - point[0], placement[10] - point[1],
                              placement[11] - point[2]};
    double turned[3];
    placement_mirrored(offset, w, turned);
    for (int k = 0; k < 3; ++k) placement[9 + k] = point[k] + turned[k];
}

void stroke_symbol_point(const double placement[12], std::int32_t word, double x_scale,
                         double y_scale, double out[3]) {
    double at[2];
    stroke_symbol_grid_point(word, x_scale, y_scale, at);
    for (int k = 0; k < 3; ++k)
        out[k] = placement[9 + k] + at[0] * placement[k] + at[1] * placement[3 + k];
}

void symbol_annotation_placement(const std::int32_t header[2], const double a[3], const double b[3],
                                 std::int32_t flags, double angle, double x_scale, double y_scale,
                                 double placement[12]) {
    const bool reversed = (flags & SYMBOL_FLAG_REVERSED) != 0;
    stroke_symbol_placement(header, reversed ? b : a, reversed ? a : b,
                            flags & SYMBOL_FLAG_REVERSED, flags & SYMBOL_FLAG_TURNED, x_scale,
                            y_scale, placement);
    // One flag alone is already handled by the layout above. With both, A = (2, 3), B = (6, 3) and
    // angle pi / 2, a point laid at (5, 3) is mirrored about x = 2 to (-1, 3).
    if (!reversed || (flags & SYMBOL_FLAG_TURNED) == 0) return;
    const double direction[3] = {std::cos(angle), std::sin(angle), 0.0};
    stroke_symbol_turn(a, direction, placement);
}
