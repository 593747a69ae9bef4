// The record form of a spline, as display and picking walk it: one span at a time is loaded into
// the geometry's windows (its 2k knots and k control points) and converted to Bezier form; points
// come from that span, and the chords a span needs on screen from the flatness of its Bezier
// points, subdivided for high degrees.
//
// Spans are numbered by the 1-based index of their end knot: span s runs from knot s - 1 to knot
// s, the first being k + 1 and the last n + 1. The current span's window holds knots s - k to
// s + k - 1 and control points s - k to s - 1.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"

namespace {
// The tolerance kind with which a span's two knots count as one (an empty span).
constexpr std::int32_t SPAN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// The span search's tolerance before it is scaled by the length unit.
constexpr double SPAN_SEARCH_TOLERANCE = 1.0e-10;
// Room for the largest Bezier segment, four doubles a point. It is also the fixed distance between
// segments in a subdivided buffer, whatever the degree.
constexpr std::int32_t SEGMENT_DOUBLES = 4 * BEZIER_MAX_POINTS;
}  // namespace

static entity_tag tag_of(const std::int32_t* header) {
    return static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
}

// ---- Span search and loading -------------------------------------------------------------------

static bool knots_equal(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Guesses the span in proportion to t, then steps to the right one; a t on a knot belongs to the
// span that ends there. With k = 4 and knots 0 0 0 0 0.5 1 1 1 1 the spans are 5 and 6: t = 0.5 is
// guessed as 6 and stepped back to 5.
std::int32_t spline_span_search(const entity_tag* tag, const std::int32_t* order,
                                const std::int32_t* knot_count, const double* t,
                                std::int32_t* span_out) {
    double tolerance = SPAN_SEARCH_TOLERANCE;
    const std::int32_t unit = 1;
    scale_by_unit_table(&SPAN_SEARCH_TOLERANCE, &unit, &tolerance);
    const std::int32_t k = *order, n = *knot_count - k;
    const auto knot = [&](std::int32_t index) {
        const std::int32_t one = 1;
        double value = 0.0;
        spline_knots_get(tag, &index, &one, &value);
        return value;
    };
    const std::int32_t first = k + 1, last = n + 1;
    const auto empty = [&](std::int32_t s) { return knots_equal(knot(s - 1), knot(s), tolerance); };
    const double lo = knot(k), hi = knot(n + 1);
    std::int32_t s = first;
    if (*t > hi) {
        s = last;
    } else if (*t > lo) {
        // This branch has lo < t <= hi, so the divisor is above zero. At t = hi the quotient is
        // the full span count and the guess is last + 1, which the clamp brings back.
        s = first +
            static_cast<std::int32_t>(std::trunc((*t - lo) / (hi - lo) * (last - first + 1)));
        s = std::clamp(s, first, last);
        while (s > first && *t <= knot(s - 1)) --s;
        while (s<last&& * t> knot(s)) ++s;
    }
    // Past an empty span: forward at the start and inside, backward from the end.
    if (*t > hi)
        while (s > first && empty(s)) --s;
    else
        while (s < last && empty(s)) ++s;
    *span_out = s;
    return 0;
}

// Loads the control points as stored and marks the span as current, but does not convert them;
// spline_span_interval_get does that next. With k = 4 and span 6 the first index is 2: knots 2 to
// 9 and points 2 to 5, and the interval is knots 5 and 6.
void spline_span_window_load(std::int32_t* header, double* geometry, const std::int32_t* span,
                             double* interval_out) {
    const entity_tag tag = tag_of(header);
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    const std::int32_t first = *span - k, knot_count = 2 * k;
    spline_knots_get(&tag, &first, &knot_count, geometry + SPLINE_KNOT_WINDOW);
    spline_points_range_get(&tag, &first, &k, geometry + SPLINE_POINT_WINDOW);
    header[CURVE_HEADER_SPLINE_SPAN] = *span;
    interval_out[0] = geometry[SPLINE_KNOT_WINDOW + k - 1];
    interval_out[1] = geometry[SPLINE_KNOT_WINDOW + k];
}

void spline_window_to_bezier(const std::int32_t* degree, const double* knots,
                             const double* points_in, double* points_out) {
    if (points_out != points_in)
        std::memmove(points_out, points_in, sizeof(double) * 4 * (*degree + 1));
    de_boor_blend(*degree, knots, points_out, 1, points_out);
}

void spline_span_interval_get(std::int32_t* header, double* geometry, const std::int32_t* span,
                              double* interval_out, std::int32_t* found_out) {
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    // A current span's window already holds Bezier points, and converting them again would give
    // wrong ones, so the conversion below runs just after a fresh load.
    const bool current = header[CURVE_HEADER_SPLINE_SPAN] == *span;
    if (current) {
        interval_out[0] = geometry[SPLINE_KNOT_WINDOW + k - 1];
        interval_out[1] = geometry[SPLINE_KNOT_WINDOW + k];
    } else {
        spline_span_window_load(header, geometry, span, interval_out);
    }
    const std::int32_t kind = SPAN_TOLERANCE_KIND;
    // Tested before the conversion, so an empty span stays marked as current with unconverted
    // points. A repeated request meets this same test and again reports the span as not found.
    if (tolerance_equal(&interval_out[0], &interval_out[1], &kind) != 0) {
        *found_out = 0;
        return;
    }
    if (!current) {
        const std::int32_t degree = k - 1;
        spline_window_to_bezier(&degree, geometry + SPLINE_KNOT_WINDOW,
                                geometry + SPLINE_POINT_WINDOW, geometry + SPLINE_POINT_WINDOW);
    }
    *found_out = 1;
}

void spline_span_locate(std::int32_t* header, double* geometry, const double* t) {
    const entity_tag tag = tag_of(header);
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    const std::int32_t knot_count = header[CURVE_HEADER_SPLINE_COUNT] + k;
    std::int32_t span = 0, found = 0;
    spline_span_search(&tag, &k, &knot_count, t, &span);
    double interval[2];
    spline_span_interval_get(header, geometry, &span, interval, &found);
}

// ---- Points -------------------------------------------------------------------------------------

void spline_record_point_at(std::int32_t* header, double* geometry, const double* t_in,
                            double* out) {
    double t = *t_in;
    if (header[CURVE_HEADER_SPLINE_CLOSED] != 0) {
        const double period = 1.0;
        angle_reduce_period(&t, &period);
    }
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    const std::int32_t first = k + 1, last = header[CURVE_HEADER_SPLINE_COUNT] + 1;
    const std::int32_t span = header[CURVE_HEADER_SPLINE_SPAN];
    const double start = geometry[SPLINE_KNOT_WINDOW + k - 1];
    const double end = geometry[SPLINE_KNOT_WINDOW + k];
    // Keeps the loaded window while t lies in its interval; a negative span forces a load. A t
    // below 0 stays with the first span and one above 1 with the last, so those spans are extended
    // rather than searched again. This rests on the knots running from 0 to 1.
    if (span < 0 || (t < start && !(t < 0.0 && span == first)) ||
        (t > end && !(t > 1.0 && span == last)))
        spline_span_locate(header, geometry, &t);
    const std::int32_t degree = k - 1;
    double point[4];
    evaluate_spline_span_2(&degree, geometry + SPLINE_KNOT_WINDOW, geometry + SPLINE_POINT_WINDOW,
                           &t, point);
    // Control points are stored multiplied by their weight, so the blended x, y and z are divided
    // by the blended weight, which must not be zero.
    for (int c = 0; c < 3; ++c) out[c] = point[c] / point[3];
}

// ---- Bezier subdivision and chords ----------------------------------------------------------

void bezier_halve(const std::int32_t* degree, const double* points, double* left_out,
                  double* right_out) {
    // De Casteljau's scheme at the middle: each round averages neighbours, and its first and last
    // values are the next points of the left and right halves. In one coordinate, 0 4 4 gives 2 4
    // and then 3, so left is 0 2 3 and right is 3 4 4.
    const std::int32_t p = *degree;
    double work[4 * BEZIER_MAX_POINTS];
    std::copy(points, points + 4 * (p + 1), work);
    for (int c = 0; c < 4; ++c) {
        left_out[c] = work[c];
        right_out[4 * p + c] = work[4 * p + c];
    }
    for (std::int32_t r = 1; r <= p; ++r) {
        for (std::int32_t i = 0; i <= p - r; ++i)
            for (int c = 0; c < 4; ++c)
                work[4 * i + c] = 0.5 * (work[4 * i + c] + work[4 * (i + 1) + c]);
        for (int c = 0; c < 4; ++c) {
            left_out[4 * r + c] = work[c];
            right_out[4 * (p - r) + c] = work[4 * (p - r) + c];
        }
    }
}

void bezier_subdivide(const std::int32_t* point_count, const double* points,
                      const std::int32_t* levels, double* segments_out) {
    const std::int32_t degree = *point_count - 1;
    std::copy(points, points + 4 * *point_count, segments_out);
    std::int32_t segments = 1;
    for (std::int32_t level = 0; level < *levels; ++level, segments *= 2)
        // Halve from the last segment back, so that every halved pair lands in curve order.
        for (std::int32_t j = segments - 1; j >= 0; --j) {
            // The halves need buffers of their own because for j = 0 the left half is written over
            // the segment being halved.
            double left[SEGMENT_DOUBLES], right[SEGMENT_DOUBLES];
            bezier_halve(&degree, segments_out + SEGMENT_DOUBLES * j, left, right);
            std::copy(left, left + SEGMENT_DOUBLES, segments_out + SEGMENT_DOUBLES * (2 * j));
            std::copy(right, right + SEGMENT_DOUBLES, segments_out + SEGMENT_DOUBLES * (2 * j + 1));
        }
}

// Takes the largest second difference of the projected points times p(p - 1), which for equal
// weights bounds the second derivative. For (0, 0), (1, 1), (2, 0) the difference is (0, -2), so
// the result is 2 * 1 * 2 = 4. Two points give 0.
void bezier_flatness(const std::int32_t* point_count, const double* points, double* bound_out) {
    const std::int32_t m = *point_count, p = m - 1;
    double largest = 0.0;
    for (std::int32_t j = 0; j + 2 < m; ++j) {
        double squared = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double second = points[4 * (j + 2) + c] / points[4 * (j + 2) + 3] -
                                  2.0 * points[4 * (j + 1) + c] / points[4 * (j + 1) + 3] +
                                  points[4 * j + c] / points[4 * j + 3];
            squared += second * second;
        }
        largest = std::max(largest, std::sqrt(squared));
    }
    *bound_out = p * (p - 1) * largest;
}

// The gap between chord and curve shrinks with the square of the chord count, hence the square
// root: four times the bound doubles the part of the count that depends on it.
void spline_span_chord_count(const std::int32_t* point_count, const double* points,
                             const double* scale, std::int32_t* count_out) {
    const std::int32_t m = *point_count;
    double count = 0.0;
    if (m < 7) {
        double bound = 0.0;
        bezier_flatness(point_count, points, &bound);
        count = std::sqrt(bound) * *scale * CHORD_FACTOR + CHORD_ADDEND;
    } else {
        // Splits into 2, 4 or 8 segments; the buffer has room for eight, so 3 levels is the limit.
        // Each segment is measured by itself, so a sharp bend in one does not raise the count of
        // the others.
        const std::int32_t levels = m <= 12 ? 1 : m <= 18 ? 2 : 3;
        double segments[8 * SEGMENT_DOUBLES];
        bezier_subdivide(point_count, points, &levels, segments);
        for (std::int32_t j = 0; j < (1 << levels); ++j) {
            double bound = 0.0;
            bezier_flatness(point_count, segments + SEGMENT_DOUBLES * j, &bound);
            count += std::sqrt(bound) * *scale * CHORD_FACTOR + CHORD_ADDEND;
        }
    }
    if (!(count <= CHORD_LIMIT)) count = CHORD_CAP;  // also a count that is not a number
    *count_out = std::max(static_cast<std::int32_t>(count), 2);
}

// Runs the spans one after another through the single window, so header and geometry are left on
// the last one, and a later point in another span loads its own again.
void spline_chord_count(std::int32_t* header, double* geometry, const double* scale,
                        std::int32_t* count_out) {
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    const std::int32_t last = header[CURVE_HEADER_SPLINE_COUNT] + 1;
    // Summed in 64 bits, since the chords of many spans could pass the 32-bit limit before the
    // clamp.
    std::int64_t total = 0;
    for (std::int32_t span = k + 1; span <= last; ++span) {
        double interval[2];
        std::int32_t found = 0;
        spline_span_interval_get(header, geometry, &span, interval, &found);
        if (found == 0) continue;
        std::int32_t chords = 0;
        spline_span_chord_count(&k, geometry + SPLINE_POINT_WINDOW, scale, &chords);
        total += chords;
    }
    *count_out = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 2, INT32_MAX));
}
