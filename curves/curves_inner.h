// Inside the curve layer: the arrays of a spline record from the guarded heap, shared by the
// record loader and the knot operations, the shorthands of the layer's attribute keys, and the
// constants that the evaluators and the curve records both read.
#pragma once

#include <cstdint>

#include "curves/curves.h"
#include "entitydb/records.h"

constexpr double FULL_TURN = 6.283185307179586;
// A compound curve (class 70) whose subtype says it stands on a kernel curve.
constexpr std::int32_t COMPOUND_KERNEL_CURVE = 3;

// Arrays for n control points and n + k knots: both or neither (false).
bool spline_arrays_new(std::int32_t n, std::int32_t k, double** knots, double** points);
void spline_arrays_free(double* knots, double* points);
// spline_record_make, the arrays freed when no record can be made.
spline_record* spline_record_adopt(const spline_counts* counts, double* knots, double* points);

// The chords of a span: size x scale x CHORD_FACTOR + CHORD_ADDEND, the size being the square
// root of the bound of its second differences (a Bezier span's flatness, or a conic's or
// piecewise span's second derivative times its parameter length), so that a chord departs from
// the curve by about one unit of the scaled display (the deviation of n chords is at most
// bound / (8 n^2)), plus one chord that every span needs.
constexpr double CHORD_FACTOR = 0.35355339059327373;  // 1 / sqrt(8)
constexpr double CHORD_ADDEND = 1.0;
constexpr double CHORD_LIMIT = 32000.0;
constexpr std::int32_t CHORD_CAP = 32000;
// The chords of one conic or piecewise span by that rule: at least 1, at most CHORD_CAP.
std::int32_t chord_count_of(double size, double scale);

// The middle weight of the rational quadratic span from p0 to p2 whose end tangents meet at x and
// which passes through m.
double conic_middle_weight(const double* p0, const double* x, const double* p2, const double* m);

// The session's curve setting under which kernel curves are extracted and converted.
const std::int32_t* session_curve_setting();

// Keys of the attributes the curve layer defines: plain ints or doubles of a width, and forward
// references.
constexpr attribute_key curve_key_ints(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_INT32);
}
constexpr attribute_key curve_key_reals(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_FLOAT64);
}
constexpr attribute_key curve_key_refs(std::int32_t number) {
    return attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
}

// ---- Graph display (graph_display.cpp, graph_texts.cpp) ----------------------------------------
// Whether an axis choice code (1 x, 2 y, 3 x and y, 4 the second vertical axis, 5 all three)
// takes the axis (0 x, 1 y, 2 the second vertical axis).
bool graph_axis_chosen(std::int32_t code, std::int32_t axis);
// The pen and the letter of contour level (from 1) of count levels: every s-th level carries a
// letter, s = graph_contour_label_step(count).
graph_pen graph_level_pen(const graph_settings_record& settings, std::int32_t count,
                          std::int32_t level);
char graph_level_letter(std::int32_t count, std::int32_t level);
void graph_pen_set(const graph_pen& pen);
// Frame positions of text: characters this wide in text heights, a margin outside the frame, and
// the room the tick labels of an axis take beside it (in character widths), with where the tick
// labels and scale texts below the frame and above it stand (in text heights).
constexpr double GRAPH_CHARACTER_WIDTH = 0.8;
constexpr double GRAPH_TEXT_MARGIN = 0.5;
constexpr double GRAPH_LABEL_ROOM = 8.0;
constexpr double GRAPH_LABEL_GAP = 1.5, GRAPH_SCALE_GAP = 3.0;
