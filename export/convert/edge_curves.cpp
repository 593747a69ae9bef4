// Piecewise cubic edge curves as cubic B-splines. Each vertex of a piecewise curve (parameter t,
// point P, derivative T by t) becomes knots and poles of the spline: a vertex where both spans
// have the same second derivative gets one knot and the polar value of its cubic at the three
// knots around it; any other vertex gets a double knot and the inner Bezier points of the spans on
// either side. The knots are the distances in t from the first vertex walked, so a curve walked
// backward runs on the same knot steps in reverse.
#include "export/convert/edge_curves.h"

#include <array>
#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "runtime/onebased.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"

namespace {

// More vertices than this make no spline (its rows would outgrow the counts the store keeps).
constexpr std::int64_t VERTEX_COUNT_LIMIT = 2147483600;
// The closure code of a closed piecewise curve (its subtype); an open one is 1.
constexpr std::int32_t PIECEWISE_CLOSED = 2;
constexpr std::int32_t CUBIC_ORDER = 4;

using Point = std::array<double, 3>;

struct Vertex {
    std::int32_t index = 0;  // from 1, in the curve's own order
    double t = 0.0;
    Point point{};
    Point tangent{};
};

// The rows as they are written, counted from 1 like the spline's own rows.
struct Rows {
    std::vector<double> knots;
    std::vector<Point> poles;
    double& knot(std::size_t k) { return knots[k - 1]; }
    Point& pole(std::size_t j) { return poles[j - 1]; }
};

Point along(const Point& p, double a, const Point& u, double b = 0.0, const Point& w = {}) {
    return {p[0] + a * u[0] + b * w[0], p[1] + a * u[1] + b * w[1], p[2] + a * u[2] + b * w[2]};
}

// The closing rows of a closed curve: the poles and knots before the first vertex and after the
// last repeat those of the other end, moved by the period L. False when the curve has too few
// spans to wrap.
bool closed_ends_write(Rows& rows, bool last_smooth) {
    const std::size_t b = rows.poles.size(), j = rows.knots.size();
    const std::size_t first_repeated = last_smooth ? 5 : 4;  // knots carried past the end
    if (b < 4 || j < first_repeated + 2) return false;
    const double period = rows.knot(j);
    const std::size_t lead = last_smooth ? j - 3 : j - 2;  // knots carried before the start
    rows.poles.push_back(rows.pole(last_smooth ? 3 : 2));
    rows.pole(1) = rows.pole(last_smooth ? b - 1 : b);
    for (std::size_t k = 0; k < 3; ++k) rows.knot(1 + k) = rows.knot(lead + k) - period;
    for (std::size_t k = 0; k < 3; ++k)
        rows.knots.push_back(rows.knot(first_repeated + k) + period);
    return true;
}

}  // namespace

std::int32_t piecewise_spline_data(const entity_tag* curve, const std::int32_t* sense,
                                   std::int32_t* order, std::int32_t* pole_count,
                                   std::int32_t* closed, double* knots, double* poles,
                                   std::int32_t* ok) {
    *order = CUBIC_ORDER;
    *closed = model_entity_subclass(curve) == PIECEWISE_CLOSED ? 1 : 0;
    *ok = 0;
    std::int32_t n = 0;
    if (model_vertex_count_get(curve, &n) != 0 || n < 2 || n > VERTEX_COUNT_LIMIT) return 0;
    if (*closed != 0 && n < 3) return 0;

    const double step = *sense > 0 ? 1.0 : -1.0;
    std::vector<Vertex> walk(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Vertex& v = walk[static_cast<std::size_t>(i)];
        v.index = *sense > 0 ? i + 1 : n - i;
        (void)model_vertex_get(curve, v.index, &v.t, v.point.data(), v.tangent.data());
    }
    const double t0 = walk.front().t;
    const auto knot_of = [t0](const Vertex& v) { return std::fabs(t0 - v.t); };

    Rows rows;
    if (*closed == 0) {
        rows.knots = {0.0, 0.0, 0.0};
        rows.poles = {walk.front().point};
    } else {
        // Knots 1 and 2 and pole 1 are written when the end is known; knot 3 is minus the span
        // that closes the curve, so that the first vertex sees it as the span before it.
        rows.knots = {0.0, 0.0, -std::fabs(walk[walk.size() - 1].t - walk[walk.size() - 2].t)};
        rows.poles = {Point{}};
    }
    bool last_smooth = false;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const Vertex& v = walk[i];
        const bool first = i == 0, last = i + 1 == walk.size();
        const double knot = knot_of(v);
        const double h_prev = knot - rows.knots.back();
        const double h_next = last ? 0.0 : knot_of(walk[i + 1]) - knot;
        std::int32_t smooth = 0;
        Point second{};
        (void)piecewise_join_get(curve, v.index, &smooth, second.data());
        if (smooth != 0) {
            rows.knots.push_back(knot);
            rows.poles.push_back(last ? rows.pole(2)
                                      : along(v.point, step * (h_next - h_prev) / 3.0, v.tangent,
                                              -h_prev * h_next / 6.0, second));
            last_smooth = last;
            continue;
        }
        if (!first) {
            rows.knots.push_back(knot);
            rows.poles.push_back(along(v.point, -step * h_prev / 3.0, v.tangent));
        }
        if (!last) {
            rows.knots.push_back(knot);
            rows.poles.push_back(along(v.point, step * h_next / 3.0, v.tangent));
        }
    }
    if (*closed == 0) {
        rows.poles.push_back(walk.back().point);
        const double end = rows.knots.back();
        rows.knots.insert(rows.knots.end(), 3, end);
    } else if (!closed_ends_write(rows, last_smooth)) {
        return 0;
    }

    const std::int64_t m = static_cast<std::int64_t>(rows.poles.size());
    if (static_cast<std::int64_t>(rows.knots.size()) != m + CUBIC_ORDER || m > 3 * n - 2) return 0;
    const std::int32_t knot_count = static_cast<std::int32_t>(m) + CUBIC_ORDER;
    const std::int32_t first_knot = CUBIC_ORDER;
    params_normalise(&first_knot, &knot_count, rows.knots.data(), knots);
    one_based<double> out_poles(poles, 4 * m);
    for (std::int64_t j = 1; j <= m; ++j) {
        const Point& p = rows.poles[static_cast<std::size_t>(j - 1)];
        for (std::int64_t k = 0; k < 3; ++k) out_poles[4 * (j - 1) + 1 + k] = p[k];
        out_poles[4 * j] = 1.0;
    }
    *pole_count = static_cast<std::int32_t>(m);
    *ok = 1;
    return 0;
}

void piecewise_to_spline(entity_tag curve, entity_tag* spline) {
    const std::int64_t n = curve_param_count(&curve);
    if (n < 2) return;
    std::vector<double> knots(static_cast<std::size_t>(3 * n + 2));
    std::vector<double> poles(static_cast<std::size_t>(4 * (3 * n - 2)));
    std::int32_t order = 0, count = 0, closed = 0, ok = 0;
    const std::int32_t forward = 1;
    (void)piecewise_spline_data(&curve, &forward, &order, &count, &closed, knots.data(),
                                poles.data(), &ok);
    *spline = 0;
    if (ok == 0) return;
    // The rebuild puts the knots on [0, 1] with the first weight 1, which they already are;
    // when it refuses the rows they are stored as they stand.
    if (spline_rebuild(count, order, closed, knots.data(), poles.data(), spline) == 0) return;
    *spline = 0;
    if (spline_construct(count, order, closed, knots.data(), poles.data(), spline) != 0)
        *spline = 0;
}
