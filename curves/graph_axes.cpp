// The arithmetic of graph axes and contour levels: the decimal decomposition of a number, the
// end modes and label scaling of an axis range, nice tick values and the snap of range ends onto
// ticks, the attribute of an item among eight groups, error-bar ends, and the contour levels,
// crossings and label letters of a grid, and the hatching of contour bands. The graph driver and
// its drawing routines use these.
#include <cmath>
#include <cstring>
#include <utility>

#include "curves/curves.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"

namespace {

// A value this close to 0 has no decimal digits.
constexpr double ZERO_MAGNITUDE = 1.0e-30;
// Mantissas at or above this round up to 1 in the next decade (9.99999999... from a division).
constexpr double MANTISSA_GUARD = 9.999999999;
// A range whose low end reaches this size is no range at all.
constexpr double HUGE_LIMIT = 1.0e30;
// Two range ends this close (relative to their size) are one value; a single value is widened
// by this fraction of its size on each side.
constexpr double EQUAL_ENDS = 1.0e-12;
constexpr double WIDEN_FRACTION = 0.1;
constexpr double DEFAULT_MARGIN = 0.075;
// A tick this close (in steps) to a range end counts as at the end.
constexpr double TICK_SLACK = 0.001;
// Nice minor steps: the first threshold at least the leading two digits (times 10) picks the
// step mantissa beside it.
constexpr double TICK_THRESHOLDS[5] = {120.0, 220.0, 350.0, 750.0, 1000.0};
constexpr double TICK_MANTISSAS[5] = {1.0, 2.0, 2.5, 5.0, 10.0};
// Tick and minor counts by the leading digit of the range's width (index 1 to 9).
constexpr std::int32_t DEFAULT_TICKS[10] = {0, 6, 5, 4, 5, 6, 4, 5, 5, 4};
constexpr std::int32_t DEFAULT_MINORS[10] = {0, 1, 3, 2, 4, 4, 1, 1, 3, 1};
// Contour steps: as the tick steps, with seven thresholds.
constexpr double LEVEL_THRESHOLDS[7] = {120.0, 170.0, 220.0, 300.0, 450.0, 750.0, 1000.0};
constexpr double LEVEL_MANTISSAS[7] = {1.0, 1.5, 2.0, 2.5, 4.0, 5.0, 10.0};
// Relative error bars: the lower end is x (K - b).
constexpr double RELATIVE_ERROR_K = 1.0;
constexpr std::int32_t LETTERS = 26;

bool ends_equal(double a, double b) {
    const double size = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= EQUAL_ENDS * size;
}

// The step of n + 1 intervals over the width, made nice by the tables.
double nice_step(double raw, const double* thresholds, const double* mantissas, std::int32_t n) {
    double mantissa = 0.0;
    std::int32_t sign = 1, exponent = 0, digits[GRAPH_DIGITS];
    number_decompose(&raw, &mantissa, &sign, &exponent, digits);
    const double leading = 100.0 * digits[0] + 10.0 * digits[1];
    double step_mantissa = mantissas[n - 1];
    for (std::int32_t k = 0; k < n; ++k) {
        if (thresholds[k] >= leading) {
            step_mantissa = mantissas[k];
            break;
        }
    }
    return std::pow(10.0, exponent) * step_mantissa;
}

// The high end rebuilt from its leading digits, one more at a time, until the partial value is
// at least the low end; the low end itself when all digits are used.
double anchor_value(double low, double high) {
    double mantissa = 0.0;
    std::int32_t sign = 1, exponent = 0, digits[GRAPH_DIGITS];
    number_decompose(&high, &mantissa, &sign, &exponent, digits);
    double partial = 0.0;
    for (std::int32_t k = 0; k < GRAPH_DIGITS; ++k) {
        partial += sign * digits[k] * std::pow(10.0, exponent - k);
        if (partial >= low) return partial;
    }
    return low;
}

}  // namespace

void number_decompose(const double* x, double* mantissa_out, std::int32_t* sign_out,
                      std::int32_t* exponent_out, std::int32_t digits_out[GRAPH_DIGITS]) {
    *sign_out = 1;
    *exponent_out = 0;
    for (std::int32_t k = 0; k < GRAPH_DIGITS; ++k) digits_out[k] = 0;
    if (std::fabs(*x) <= ZERO_MAGNITUDE) {
        *mantissa_out = 0.0;
        return;
    }
    if (*x < 0.0) *sign_out = -1;
    double m = std::fabs(*x);
    while (m >= 10.0) {
        m /= 10.0;
        ++*exponent_out;
    }
    while (m < 1.0) {
        m *= 10.0;
        --*exponent_out;
    }
    if (m > MANTISSA_GUARD) {
        m = 1.0;
        ++*exponent_out;
    }
    *mantissa_out = m;
    for (std::int32_t k = 0; k < GRAPH_DIGITS; ++k) {
        const auto digit = static_cast<std::int32_t>(m);
        digits_out[k] = digit;
        m = (m - digit) * 10.0;
    }
}

void graph_range_limits(graph_settings_record* settings, double x[2], double y[2], double y2[2]) {
    double* ranges[3] = {x, y, y2};
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const std::int32_t modes = axis == 0 ? 0 : 1;  // y2 follows the y end modes
        double* r = ranges[axis];
        const std::int32_t* mode = settings->end_mode[modes];
        for (std::int32_t end = 0; end < 2; ++end)
            if (mode[end] == 1) r[end] = settings->end_value[modes][end];
        if (std::fabs(r[0]) >= HUGE_LIMIT) {
            r[0] = r[1] = 0.0;
        } else if (ends_equal(r[0], r[1])) {
            if (r[0] == 0.0 && r[1] == 0.0) {  // exact: both ends 0
                r[0] = -1.0;
                r[1] = 1.0;
            } else {
                r[0] -= WIDEN_FRACTION * std::fabs(r[0]);
                r[1] += WIDEN_FRACTION * std::fabs(r[1]);
            }
        }
        double fraction[2] = {0.0, 0.0};
        for (std::int32_t end = 0; end < 2; ++end) {
            if (mode[end] == 4) settings->end_margin[modes][end] = DEFAULT_MARGIN;
            if (mode[end] >= 2) fraction[end] = settings->end_margin[modes][end];
        }
        const double width = r[1] - r[0], inner = 1.0 - fraction[0] - fraction[1];
        if (inner <= 0.0) continue;  // margins that leave no room for the data are not applied
        r[0] -= fraction[0] * width / inner;
        r[1] += fraction[1] * width / inner;
    }
}

void graph_range_round(double range[2], double* offset_out, std::int32_t* exponent_out) {
    *offset_out = 0.0;
    *exponent_out = 0;
    if (range[0] == 0.0 && range[1] == 0.0) return;  // exact: an empty axis
    double m[2];
    std::int32_t sign[2], exponent[2], digits[2][GRAPH_DIGITS];
    for (std::int32_t end = 0; end < 2; ++end)
        number_decompose(&range[end], &m[end], &sign[end], &exponent[end], digits[end]);
    const std::int32_t larger = std::fabs(range[1]) >= std::fabs(range[0]) ? 1 : 0;
    const auto scaled = [&](std::int32_t end) {
        if (std::fabs(range[end]) > 2.0) *exponent_out = exponent[end] - 2;
    };
    if (std::abs(exponent[0] - exponent[1]) >= 3) {
        range[1 - larger] = 0.0;
        scaled(larger);
        return;
    }
    if (exponent[0] == exponent[1] && sign[0] == sign[1]) {
        std::int32_t agreeing = 0;
        double number = 0.0;
        while (agreeing < 5 && digits[0][agreeing] == digits[1][agreeing]) {
            number = 10.0 * number + digits[0][agreeing];
            ++agreeing;
        }
        if (agreeing > 3) {
            *offset_out = number * sign[0];
            *exponent_out = exponent[0] - agreeing - 1;
            return;
        }
    }
    scaled(larger);
}

void graph_ticks_default(const double range[2], std::int32_t* ticks_out, std::int32_t* minors_out) {
    double width = range[1] - range[0], mantissa = 0.0;
    std::int32_t sign = 1, exponent = 0, digits[GRAPH_DIGITS];
    number_decompose(&width, &mantissa, &sign, &exponent, digits);
    const std::int32_t leading = digits[0] >= 1 && digits[0] <= 9 ? digits[0] : 1;
    *ticks_out = DEFAULT_TICKS[leading];
    *minors_out = DEFAULT_MINORS[leading];
}

void graph_ticks_compute(const double range[2], const std::int32_t* ticks,
                         const std::int32_t* minors, double* first_out, double* step_out,
                         std::int32_t* phase_out) {
    const double low = range[0], high = range[1];
    const double raw = (high - low) / ((*minors + 1) * (*ticks - 1));
    const double step = nice_step(raw, TICK_THRESHOLDS, TICK_MANTISSAS, 5);
    const double anchor = anchor_value(low, high);
    std::int32_t k = 1;
    while (anchor - k * step > low - TICK_SLACK * step) ++k;
    *step_out = step;
    *first_out = anchor - (k - 1) * step;
    *phase_out = (k - 1) % (*minors + 1);
}

void graph_range_snap(double range[2], double* first, const double* step, std::int32_t* phase,
                      const std::int32_t* low_mode, const std::int32_t* high_mode,
                      const std::int32_t* minors) {
    if (*low_mode >= 3 && !ends_equal(range[0], *first)) {
        range[0] = *first - *step;
        *first = range[0];
        *phase = (*phase + 1) % (*minors + 1);
    }
    if (*high_mode < 3) return;
    const double target = range[1] - TICK_SLACK * *step;
    double end = range[0] + *step;
    for (std::int32_t k = 2; end < target; ++k) end = range[0] + k * *step;
    range[1] = end;
}

std::int32_t graph_level_attribute(std::int32_t count, std::int32_t index,
                                   const std::int32_t table[GRAPH_GROUPS]) {
    const std::int32_t size = count / GRAPH_GROUPS, extra = count % GRAPH_GROUPS;
    std::int32_t reached = 0;
    for (std::int32_t group = 0; group < GRAPH_GROUPS; ++group) {
        reached += size + (group < extra ? 1 : 0);
        if (reached >= index) return table[group];
    }
    return table[GRAPH_GROUPS - 1];
}

void graph_error_bar_ends(double record[6], std::int32_t mode) {
    const double x = record[0], y = record[1];
    double& a = record[2];
    double& b = record[3];
    double& c = record[4];
    double& d = record[5];
    if (mode == 2 || mode == 5) {
        c = a;
        d = b;
    }
    if (mode == 1 || mode == 3) {
        a = x + a;
        b = x - b;
    }
    if (mode == 2 || mode == 3) {
        c = y + c;
        d = y - d;
    }
    if (mode == 4 || mode == 6) {
        a = (a + 1.0) * x;
        b = x * (RELATIVE_ERROR_K - b);
    }
    if (mode == 5 || mode == 6) {
        c = (c + 1.0) * y;
        d = y * (RELATIVE_ERROR_K - d);
    }
}

void graph_contour_levels(std::int32_t* count, const double* minimum, const double* maximum,
                          double* first_out, double* step_out) {
    const double a = *minimum, b = *maximum;
    const double step = nice_step((b - a) / (*count + 1), LEVEL_THRESHOLDS, LEVEL_MANTISSAS, 7);
    const double reference = a <= 0.0 && 0.0 <= b ? 0.0 : anchor_value(a, b);
    *step_out = step;
    *first_out = reference;
    if (*count == 1 || step <= 0.0) return;
    double level = reference;
    while (level >= a) level -= step;
    while (level < a) level += step;  // the smallest reference - k step not below the minimum
    *first_out = level;
    *count = static_cast<std::int32_t>((b - level) / step);
}

std::int32_t triangle_level_crossing(const double points[9], const double values[3],
                                     const double* level, double segment_out[6],
                                     std::int32_t* flag_out) {
    std::int32_t crossings = 0;
    for (std::int32_t side = 0; side < 3; ++side) {
        std::int32_t lo = side, hi = (side + 1) % 3;
        if (values[hi] < values[lo]) std::swap(lo, hi);
        if (!(values[lo] <= *level && *level < values[hi])) continue;
        const double t = (*level - values[lo]) / (values[hi] - values[lo]);
        if (crossings < 2)
            for (std::int32_t k = 0; k < 3; ++k)
                segment_out[3 * crossings + k] =
                    points[3 * lo + k] + t * (points[3 * hi + k] - points[3 * lo + k]);
        ++crossings;
    }
    *flag_out = crossings == 2 ? 1 : 0;
    return 0;
}

std::int32_t graph_contour_label_step(std::int32_t level_count) {
    return (level_count - 1) / LETTERS + 1;
}

double graph_label_value(double value, double offset, std::int32_t exponent) {
    return value / std::pow(10.0, exponent) - 100.0 * offset;
}

// ---- Hatching of contour bands
// -------------------------------------------------------------------

namespace {

// Hatch lines reach this fraction of the area's width beyond it on both sides.
constexpr double HATCH_REACH = 0.05;
// Points closer than this are one point (a line through a vertex meets two sides there).
constexpr double SAME_POINT = 1.0e-12;

bool on_fill_side(double value, double level, std::int32_t fill_side) {
    return fill_side == 1 ? value > level : value < level;
}

void hatch_segment(const double a[2], const double b[2]) {
    const double ends[6] = {a[0], a[1], 0.0, b[0], b[1], 0.0};
    std::int32_t hit = 0;
    polyline_begin();
    double window_ends[6];
    pick_test_segment(ends, window_ends, &hit);
    polyline_end();
}

}  // namespace

void triangle_hatch(const double triangle[9], const double area[4]) {
    const double reach = HATCH_REACH * (area[1] - area[0]);
    const double height = area[3] - area[2];
    for (std::int32_t k = 1; k <= GRAPH_HATCH_LINES; ++k) {
        const double y = area[2] + k * height / (GRAPH_HATCH_LINES + 1);
        const double q[2] = {area[0] - reach, y}, r[2] = {area[1] + reach, y};
        double found[3][2];
        std::int32_t count = 0;
        for (std::int32_t side = 0; side < 3; ++side) {
            const double* a = triangle + 3 * side;
            const double* b = triangle + 3 * ((side + 1) % 3);
            std::int32_t flag = 0;
            double t = 0.0, s = 0.0, at[2];
            segment_line_intersect_2d(a, b, q, r, &flag, &t, &s, at);
            if (flag == 0) {
                if (a[1] == y) {  // exact: the side lies along the hatch line
                    const double a2[2] = {a[0], a[1]}, b2[2] = {b[0], b[1]};
                    hatch_segment(a2, b2);
                    count = -1;
                    break;
                }
                continue;
            }
            if (t < 0.0 || t > 1.0) continue;
            bool known = false;
            for (std::int32_t j = 0; j < count; ++j)
                known = known || (std::fabs(found[j][0] - at[0]) <= SAME_POINT &&
                                  std::fabs(found[j][1] - at[1]) <= SAME_POINT);
            if (known) continue;
            found[count][0] = at[0];
            found[count][1] = at[1];
            ++count;
        }
        if (count == 2) hatch_segment(found[0], found[1]);
    }
}

void quad_hatch(const double points[12], const double area[4]) {
    double centre[2] = {0.0, 0.0};
    for (std::int32_t k = 0; k < 4; ++k) {
        centre[0] += 0.25 * points[3 * k];
        centre[1] += 0.25 * points[3 * k + 1];
    }
    double angle[4];
    for (std::int32_t k = 0; k < 4; ++k) {
        const double dx = points[3 * k] - centre[0], dy = points[3 * k + 1] - centre[1];
        angle_of_vector_2d(&dy, &dx, &angle[k]);
    }
    double ordered[12];
    for (std::int32_t n = 0; n < 4; ++n) {
        std::int32_t best = 0;
        for (std::int32_t k = 1; k < 4; ++k)
            if (angle[k] > angle[best]) best = k;
        std::memcpy(ordered + 3 * n, points + 3 * best, 3 * sizeof(double));
        angle[best] = -10.0;  // taken
    }
    double first[9], second[9];
    std::memcpy(first, ordered, 9 * sizeof(double));
    std::memcpy(second, ordered, 3 * sizeof(double));
    std::memcpy(second + 3, ordered + 6, 6 * sizeof(double));
    triangle_hatch(first, area);
    triangle_hatch(second, area);
}

void triangle_band_fill(const double triangle[9], const double values[3], const double segment[6],
                        double level, std::int32_t fill_side, const double area[4]) {
    double points[12];
    std::memcpy(points, segment, 6 * sizeof(double));
    std::int32_t count = 2;
    for (std::int32_t k = 0; k < 3; ++k) {
        if (!on_fill_side(values[k], level, fill_side)) continue;
        std::memcpy(points + 3 * count, triangle + 3 * k, 3 * sizeof(double));
        ++count;
    }
    if (count == 3) triangle_hatch(points, area);
    if (count == 4) quad_hatch(points, area);
}

void triangle_full_fill(const double triangle[9], const double values[3], double level,
                        std::int32_t fill_side, const double area[4]) {
    for (std::int32_t k = 0; k < 3; ++k)
        if (!on_fill_side(values[k], level, fill_side)) return;
    triangle_hatch(triangle, area);
}
