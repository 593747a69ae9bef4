// The curve fitted through points: a polynomial B-spline of the asked degree that passes through
// every point held in a paged record unit, in their order, made a curve of the kernel. The points
// get parameters by their chord lengths and the knots are their running averages, so that every
// span holds at least one point and the interpolation system has one solution; the system is
// banded and totally positive, so elimination without row exchanges is stable.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "runtime/paged.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// x, y, z and the weight of a point record.
constexpr int RECORD_DOUBLES = 4;
// Two neighbouring points closer than this share of the polygon's length would give two equal
// parameters and a system without a solution.
constexpr double CHORD_SHARE_MIN = 1e-12;
// Elimination stops at a pivot below this: the points give no curve.
constexpr double PIVOT_MIN = 1e-14;

// The points of records 1 to count, three coordinates each; false when a coordinate is not finite
// or a weight is not above 0. A weight is the point's share in the fit: a curve that passes
// through every point meets each whatever its weight, so the weight is only checked.
bool points_read(std::int32_t unit, std::int32_t count, std::vector<double>* points) {
    points->resize(static_cast<std::size_t>(count) * 3);
    for (std::int32_t record = 1; record <= count; ++record) {
        double values[RECORD_DOUBLES];
        paged_file_read_record(&unit, &record, nullptr, values);
        for (const double value : values)
            if (!std::isfinite(value)) return false;
        if (!(values[3] > 0.0)) return false;
        std::copy(values, values + 3, points->begin() + (record - 1) * 3);
    }
    return true;
}

double distance_between(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Parameters from 0 to 1 by the chord lengths of the points' polygon; false when two neighbours
// coincide (or all points do).
bool chord_parameters(const std::vector<double>& points, std::vector<double>* params) {
    const auto count = static_cast<std::int32_t>(points.size() / 3);
    params->assign(static_cast<std::size_t>(count), 0.0);
    const double* p = points.data();
    double total = 0.0;
    for (std::int32_t i = 1; i < count; ++i) {
        total += distance_between(p + (i - 1) * 3, p + i * 3);
        (*params)[static_cast<std::size_t>(i)] = total;
    }
    if (!(total > 0.0) || !std::isfinite(total)) return false;
    for (std::int32_t i = 1; i < count; ++i) {
        const double step =
            (*params)[static_cast<std::size_t>(i)] - (*params)[static_cast<std::size_t>(i - 1)];
        if (step <= CHORD_SHARE_MIN * total) return false;
    }
    for (double& t : *params) t /= total;
    params->back() = 1.0;
    return true;
}

// The clamped knots of count control points of the degree, the inner ones the averages of degree
// neighbouring parameters.
std::vector<double> averaged_knots(const std::vector<double>& params, std::size_t degree) {
    const std::size_t count = params.size();
    std::vector<double> knots(count + degree + 1, 0.0);
    for (std::size_t j = 1; j + degree < count; ++j) {
        double sum = 0.0;
        for (std::size_t i = j; i < j + degree; ++i) sum += params[i];
        knots[j + degree] = sum / static_cast<double>(degree);
    }
    for (std::size_t j = count; j < knots.size(); ++j) knots[j] = 1.0;
    return knots;
}

// The span s (degree <= s < count) with knots[s] <= t < knots[s + 1], the last span for t = 1.
std::size_t span_of(const std::vector<double>& knots, std::size_t count, std::size_t degree,
                    double t) {
    const auto inner_end = knots.begin() + static_cast<std::ptrdiff_t>(count);
    const auto above =
        std::upper_bound(knots.begin() + static_cast<std::ptrdiff_t>(degree) + 1, inner_end, t);
    return static_cast<std::size_t>(above - knots.begin()) - 1;
}

// The degree + 1 basis functions that are not zero at t in the span (de Boor's recurrence).
void basis_at(const std::vector<double>& knots, std::size_t span, std::size_t degree, double t,
              double* values) {
    std::vector<double> left(degree + 1), right(degree + 1);
    values[0] = 1.0;
    for (std::size_t j = 1; j <= degree; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (std::size_t r = 0; r < j; ++r) {
            const double term = values[r] / (right[r + 1] + left[j - r]);
            values[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        values[j] = saved;
    }
}

// The control points that carry the curve through the points. Row i of the system holds the
// basis functions at the i-th parameter; averaged knots keep them in columns i - degree to
// i + degree, so the rows are kept as bands of width 2 degree + 1 around the diagonal. The
// right-hand sides (the points) become the control points in place; false when a pivot
// vanishes.
bool controls_solve(const std::vector<double>& knots, const std::vector<double>& params,
                    std::size_t degree, std::vector<double>* values) {
    const std::size_t count = params.size();
    const std::size_t width = 2 * degree + 1;
    // band[i * width + column + degree - i] is the entry of row i and that column.
    std::vector<double> band(count * width, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t span = span_of(knots, count, degree, params[i]);
        // The first column, span - degree, lies at offset span - i of the row.
        if (span < i || span > i + degree) return false;
        basis_at(knots, span, degree, params[i], &band[i * width + span - i]);
    }
    auto entry = [&](std::size_t row, std::size_t column) -> double& {
        return band[row * width + column + degree - row];
    };
    auto rhs = [&](std::size_t row, int k) -> double& { return (*values)[row * 3 + k]; };
    for (std::size_t pivot = 0; pivot < count; ++pivot) {
        const double diagonal = entry(pivot, pivot);
        if (!(std::fabs(diagonal) > PIVOT_MIN)) return false;
        const std::size_t last = std::min(count - 1, pivot + degree);
        for (std::size_t row = pivot + 1; row <= last; ++row) {
            const double factor = entry(row, pivot) / diagonal;
            if (factor == 0.0) continue;  // exact: nothing to take away
            for (std::size_t column = pivot; column <= last; ++column)
                entry(row, column) -= factor * entry(pivot, column);
            for (int k = 0; k < 3; ++k) rhs(row, k) -= factor * rhs(pivot, k);
        }
    }
    for (std::size_t pivot = count; pivot-- > 0;) {
        const std::size_t last = std::min(count - 1, pivot + degree);
        for (std::size_t column = pivot + 1; column <= last; ++column)
            for (int k = 0; k < 3; ++k) rhs(pivot, k) -= entry(pivot, column) * rhs(column, k);
        for (int k = 0; k < 3; ++k) rhs(pivot, k) /= entry(pivot, pivot);
    }
    return true;
}

}  // namespace

bool spline_through_points(const double* points, std::int32_t count, std::int32_t degree,
                           double* knots_out, double* controls_out) {
    if (count < 2 || degree < 1 || degree >= count) return false;
    std::vector<double> coordinates(points, points + 3 * static_cast<std::size_t>(count));
    for (const double value : coordinates)
        if (!std::isfinite(value)) return false;
    std::vector<double> params;
    if (!chord_parameters(coordinates, &params)) return false;
    const auto spline_degree = static_cast<std::size_t>(degree);
    const std::vector<double> knots = averaged_knots(params, spline_degree);
    if (!controls_solve(knots, params, spline_degree, &coordinates)) return false;
    std::copy(knots.begin(), knots.end(), knots_out);
    std::copy(coordinates.begin(), coordinates.end(), controls_out);
    return true;
}

void curve_fit_points(const std::int32_t* unit, const std::int32_t* count,
                      const std::int32_t* degree, std::int32_t* curve_out) {
    *curve_out = 0;
    const std::int32_t points_held = *count;
    if (points_held < 2 || *degree < 1 || *degree >= points_held) return;
    const std::int32_t order = *degree + 1;
    std::vector<double> points;
    if (!points_read(*unit, points_held, &points)) return;
    std::vector<double> knots(static_cast<std::size_t>(points_held + order));
    std::vector<double> controls(points.size());
    if (!spline_through_points(points.data(), points_held, *degree, knots.data(), controls.data()))
        return;
    const std::int32_t dimension = 3, open = 0, marker = 0;
    std::int32_t curve = 0, error = 0;
    kernel_entry_029(&dimension, &order, &points_held, controls.data(), knots.data(), &open,
                     &marker, &curve, &error);
    if (error == 0) *curve_out = curve;
}
