// Surface services of the exporter: the surface on a frame and the rational B-spline surface,
// evaluated with their derivatives up to the third order and their normals into the result
// record of surface evaluation. The B-spline surface takes the basis functions' derivatives at
// the parameter's knot span in each direction, forms the derivatives of the homogeneous surface
// and divides the weight out of them (the quotient rule applied term by term).
#include "services/shared/surface_services.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr std::int32_t MAX_ORDER = 25;
constexpr std::int32_t MAX_DERIVATIVE = 3;

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The raw normal S_u x S_v and the unit normal, when the mask asks for them.
void normals_put(surface_eval_result* out, std::int32_t mask, const double su[3],
                 const double sv[3]) {
    double raw[3];
    cross(su, sv, raw);
    surface_result_put(out, mask, SURFACE_RAW_NORMAL, raw);
    const double length = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]);
    double unit[3] = {0.0, 0.0, 0.0};
    if (length >= SURFACE_NORMAL_TOLERANCE)
        for (int c = 0; c < 3; ++c) unit[c] = raw[c] / length;
    surface_result_put(out, mask, SURFACE_NORMAL, unit);
}

}  // namespace

void surface_result_put(surface_eval_result* out, std::int32_t mask, std::int32_t slot,
                        const double vector[3]) {
    if (!surface_wants(mask, slot)) return;
    for (int c = 0; c < 3; ++c) out->vectors[slot][c] = vector[c];
}

// ---- The surface on a frame -------------------------------------------------------------------
frame_surface_record* frame_surface_record_make(const double axes[9], const double point[3],
                                                double scale) {
    auto* record = new (std::nothrow) frame_surface_record{};
    if (record == nullptr) return nullptr;
    std::copy(axes, axes + 9, record->axes);
    std::copy(point, point + 3, record->point);
    record->scale = scale;
    return record;
}

void frame_surface_evaluate(const frame_surface_record* record, std::int32_t mask,
                            const double uv[2], surface_eval_result* out) {
    const double* x = record->axes;
    const double* y = record->axes + 3;
    double s[3], su[3], sv[3];
    for (int c = 0; c < 3; ++c) {
        su[c] = record->scale * x[c];
        sv[c] = record->scale * y[c];
        s[c] = record->point[c] + uv[0] * su[c] + uv[1] * sv[c];
    }
    surface_result_put(out, mask, SURFACE_S, s);
    surface_result_put(out, mask, SURFACE_SU, su);
    surface_result_put(out, mask, SURFACE_SV, sv);
    normals_put(out, mask, su, sv);
    const double zero[3] = {0.0, 0.0, 0.0};
    for (std::int32_t slot = SURFACE_SUU; slot <= SURFACE_SVVV; ++slot)
        surface_result_put(out, mask, slot, zero);
}

void frame_surface_record_free(frame_surface_record* record) {
    delete record;
}

// ---- The rational B-spline surface -------------------------------------------------------------
struct bspline_surface_record {
    std::int32_t order[2];  // u, v
    std::int32_t count[2];
    std::vector<double> knots[2];
    std::vector<double> points;  // homogeneous, rows of count[0] points
    std::int32_t periodic[2];
};

namespace {

bool direction_valid(std::int32_t order, std::int32_t count, const double* knots) {
    if (order < 2 || order > MAX_ORDER || count < order || knots == nullptr) return false;
    for (std::int32_t i = 1; i < count + order; ++i)
        if (!(knots[i] >= knots[i - 1])) return false;  // also refuses NaN
    return knots[count] > knots[order - 1];
}

// The parameter taken into the direction's valid range.
double parameter_in_range(const bspline_surface_record& r, int d, double t) {
    const double low = r.knots[d][static_cast<std::size_t>(r.order[d] - 1)];
    const double high = r.knots[d][static_cast<std::size_t>(r.count[d])];
    if (r.periodic[d] != 0 && (t < low || t > high)) {
        const double period = high - low;
        t = low + std::fmod(t - low, period);
        if (t < low) t += period;
    }
    return std::clamp(t, low, high);
}

// The knot span (index of its first knot, from 0) that holds t: order - 1 to count - 1.
std::int32_t surface_span_of(const bspline_surface_record& r, int d, double t) {
    const std::vector<double>& k = r.knots[d];
    const std::int32_t p = r.order[d] - 1;
    const std::int32_t last = r.count[d] - 1;
    if (t >= k[static_cast<std::size_t>(last + 1)]) {
        std::int32_t span = last;
        while (span > p &&
               k[static_cast<std::size_t>(span)] == k[static_cast<std::size_t>(last + 1)])
            --span;  // exact: the end of the range closes the last non-empty span
        return span;
    }
    const auto above = std::upper_bound(k.begin() + p, k.begin() + last + 1, t);
    return static_cast<std::int32_t>(above - k.begin()) - 1;
}

// Derivatives 0 to MAX_DERIVATIVE of the p + 1 basis functions that are not zero on the span:
// ders[k][j] is the k-th derivative of basis function span - p + j (rows past p are zero).
void basis_derivatives(const std::vector<double>& knots, std::int32_t span, std::int32_t p,
                       double t, double ders[MAX_DERIVATIVE + 1][MAX_ORDER]) {
    double ndu[MAX_ORDER][MAX_ORDER];
    double left[MAX_ORDER], right[MAX_ORDER];
    ndu[0][0] = 1.0;
    for (std::int32_t j = 1; j <= p; ++j) {
        left[j] = t - knots[static_cast<std::size_t>(span + 1 - j)];
        right[j] = knots[static_cast<std::size_t>(span + j)] - t;
        double saved = 0.0;
        for (std::int32_t r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];  // lower triangle: knot differences
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (std::int32_t k = 0; k <= MAX_DERIVATIVE; ++k)
        for (std::int32_t j = 0; j <= p; ++j) ders[k][j] = 0.0;
    for (std::int32_t j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
    const std::int32_t top = std::min(MAX_DERIVATIVE, p);
    double a[2][MAX_ORDER];
    for (std::int32_t r = 0; r <= p; ++r) {
        std::int32_t s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (std::int32_t k = 1; k <= top; ++k) {
            double d = 0.0;
            const std::int32_t rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            const std::int32_t j1 = rk >= -1 ? 1 : -rk;
            const std::int32_t j2 = r - 1 <= pk ? k - 1 : p - r;
            for (std::int32_t j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            std::swap(s1, s2);
        }
    }
    double factor = p;
    for (std::int32_t k = 1; k <= top; ++k) {
        for (std::int32_t j = 0; j <= p; ++j) ders[k][j] *= factor;
        factor *= p - k;
    }
}

constexpr double BINOMIAL[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};

}  // namespace

bspline_surface_record* bspline_surface_record_make(const bspline_surface_input& input) {
    if (!direction_valid(input.u_order, input.u_count, input.u_knots) ||
        !direction_valid(input.v_order, input.v_count, input.v_knots) || input.points == nullptr)
        return nullptr;
    const std::size_t point_count =
        static_cast<std::size_t>(input.u_count) * static_cast<std::size_t>(input.v_count);
    for (std::size_t i = 0; i < point_count; ++i)
        if (!(input.points[4 * i + 3] > 0.0)) return nullptr;
    auto* record = new (std::nothrow) bspline_surface_record{};
    if (record == nullptr) return nullptr;
    record->order[0] = input.u_order;
    record->order[1] = input.v_order;
    record->count[0] = input.u_count;
    record->count[1] = input.v_count;
    record->periodic[0] = input.u_periodic;
    record->periodic[1] = input.v_periodic;
    record->knots[0].assign(input.u_knots, input.u_knots + input.u_count + input.u_order);
    record->knots[1].assign(input.v_knots, input.v_knots + input.v_count + input.v_order);
    record->points.assign(input.points, input.points + 4 * point_count);
    return record;
}

void bspline_surface_evaluate(const bspline_surface_record* record, std::int32_t mask,
                              const double uv[2], surface_eval_result* out) {
    const bspline_surface_record& r = *record;
    const std::int32_t p = r.order[0] - 1, q = r.order[1] - 1;
    const double u = parameter_in_range(r, 0, uv[0]);
    const double v = parameter_in_range(r, 1, uv[1]);
    const std::int32_t u_span = surface_span_of(r, 0, u), v_span = surface_span_of(r, 1, v);
    double nu[MAX_DERIVATIVE + 1][MAX_ORDER], nv[MAX_DERIVATIVE + 1][MAX_ORDER];
    basis_derivatives(r.knots[0], u_span, p, u, nu);
    basis_derivatives(r.knots[1], v_span, q, v, nv);

    // Derivatives (k in u, l in v, k + l at most 3) of the homogeneous surface.
    double h[4][4][4] = {};
    for (std::int32_t k = 0; k <= MAX_DERIVATIVE; ++k)
        for (std::int32_t l = 0; k + l <= MAX_DERIVATIVE; ++l)
            for (std::int32_t s = 0; s <= q; ++s) {
                const std::size_t row =
                    static_cast<std::size_t>(v_span - q + s) * static_cast<std::size_t>(r.count[0]);
                for (std::int32_t t = 0; t <= p; ++t) {
                    const double* point =
                        &r.points[4 * (row + static_cast<std::size_t>(u_span - p + t))];
                    const double b = nu[k][t] * nv[l][s];
                    for (int c = 0; c < 4; ++c) h[k][l][c] += b * point[c];
                }
            }
    // The weight divided out: S_kl = (A_kl - sum of the lower terms times weight derivatives) / w.
    double d[4][4][3] = {};
    const double w = h[0][0][3];
    for (std::int32_t k = 0; k <= MAX_DERIVATIVE; ++k)
        for (std::int32_t l = 0; k + l <= MAX_DERIVATIVE; ++l)
            for (int c = 0; c < 3; ++c) {
                double value = h[k][l][c];
                for (std::int32_t j = 1; j <= l; ++j)
                    value -= BINOMIAL[l][j] * h[0][j][3] * d[k][l - j][c];
                for (std::int32_t i = 1; i <= k; ++i) {
                    value -= BINOMIAL[k][i] * h[i][0][3] * d[k - i][l][c];
                    for (std::int32_t j = 1; j <= l; ++j)
                        value -= BINOMIAL[k][i] * BINOMIAL[l][j] * h[i][j][3] * d[k - i][l - j][c];
                }
                d[k][l][c] = value / w;
            }
    surface_result_put(out, mask, SURFACE_S, d[0][0]);
    surface_result_put(out, mask, SURFACE_SU, d[1][0]);
    surface_result_put(out, mask, SURFACE_SV, d[0][1]);
    normals_put(out, mask, d[1][0], d[0][1]);
    surface_result_put(out, mask, SURFACE_SUU, d[2][0]);
    surface_result_put(out, mask, SURFACE_SUV, d[1][1]);
    surface_result_put(out, mask, SURFACE_SVV, d[0][2]);
    surface_result_put(out, mask, SURFACE_SUUU, d[3][0]);
    surface_result_put(out, mask, SURFACE_SUUV, d[2][1]);
    surface_result_put(out, mask, SURFACE_SUVV, d[1][2]);
    surface_result_put(out, mask, SURFACE_SVVV, d[0][3]);
}

void bspline_surface_record_free(bspline_surface_record* record) {
    delete record;
}
