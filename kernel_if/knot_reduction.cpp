// Spline knot reduction: B-splines made from kernel data can carry knots of a multiplicity above
// the degree where the curve is in fact smooth, with control points repeated at those knots.
// The knots beyond the degree go, with as many of the repeated points, for a spline curve and
// for each direction of a spline surface (where a point run counts only when it repeats in every
// row, or column, of the net).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "curves/curves.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"

namespace {
// What a walk over one direction's knots decided: the new knot vector and, per control point,
// whether it goes.
struct Reduction {
    std::vector<double> knots;
    std::vector<bool> removed;
    std::int32_t removed_count = 0;
};
// Whether control points a and b (indices of the direction) coincide.
using coincident_fn = bool (*)(const void* points, std::int32_t a, std::int32_t b);
}  // namespace

static bool equal_within(double a, double b) {
    return std::fabs(a - b) <= CURVE_LENGTH_TOLERANCE;
}

// The walk over knots[0 .. count + order - 1] (degree d = order - 1): a run of knots equal to
// the first of it, starting at positions 1 to count - 1, whose multiplicity f exceeds d by m
// loses m knots when m + 1 consecutive control points in the run's reach coincide; the m points
// after the first of them go with them. A run that reaches knot `count` (the end of the domain)
// counts the d end knots after it as well, and keeps none of its own knots when it goes (the
// end knots are copied afterwards).
static Reduction knots_walk(const double* knots, std::int32_t count, std::int32_t order,
                            const void* points, coincident_fn coincident) {
    Reduction reduction;
    const std::int32_t d = order - 1;
    reduction.removed.assign(static_cast<std::size_t>(count), false);
    reduction.knots.push_back(knots[0]);
    std::int32_t b = 1;
    while (b <= count - 1) {
        std::int32_t i = b + 1;
        while (i <= count - 1 && equal_within(knots[i], knots[b])) ++i;
        const bool reaches_end = i == count && equal_within(knots[count], knots[b]);
        const std::int32_t run = i - b;
        const std::int32_t m = run + (reaches_end ? d : 0) - d;
        std::int32_t keep = run;
        if (m > 0) {
            const std::int32_t low = std::max(0, b - d);
            const std::int32_t high = std::min(count - 1, i - d - 1);
            for (std::int32_t first = low; first + m <= high; ++first) {
                std::int32_t chain = 0;
                while (chain < m && coincident(points, first + chain, first + chain + 1)) ++chain;
                if (chain < m) continue;
                for (std::int32_t k = 1; k <= m; ++k)
                    reduction.removed[static_cast<std::size_t>(first + k)] = true;
                reduction.removed_count += m;
                keep = reaches_end ? 0 : d;
                break;
            }
        }
        for (std::int32_t k = 0; k < keep; ++k) reduction.knots.push_back(knots[b]);
        b = i;
    }
    for (std::int32_t k = count; k < count + order; ++k) reduction.knots.push_back(knots[k]);
    return reduction;
}

// Four doubles per point (weighted x, y, z and the weight): coincident when every one of the four
// is within the tolerance of the other's.
static bool points_coincide(const double* a, const double* b) {
    for (std::int32_t k = 0; k < 4; ++k)
        if (!equal_within(a[k], b[k])) return false;
    return true;
}

static double* doubles_copy(const std::vector<double>& values, const char* tag) {
    auto* copy = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(values.size() * sizeof(double)), tag));
    if (copy != nullptr) std::memcpy(copy, values.data(), values.size() * sizeof(double));
    return copy;
}

void spline_knots_reduce(spline_record* spline, std::int32_t* changed_out) {
    *changed_out = 0;
    const auto coincident = [](const void* points, std::int32_t a, std::int32_t b) {
        const auto* p = static_cast<const double*>(points);
        return points_coincide(p + 4 * a, p + 4 * b);
    };
    const Reduction reduction =
        knots_walk(spline->knots, spline->count, spline->order, spline->points, coincident);
    if (reduction.removed_count == 0) return;
    std::vector<double> kept;
    for (std::int32_t k = 0; k < spline->count; ++k)
        if (!reduction.removed[static_cast<std::size_t>(k)])
            kept.insert(kept.end(), spline->points + 4 * k, spline->points + 4 * k + 4);
    double* points = doubles_copy(kept, "spline points");
    double* knots = doubles_copy(reduction.knots, "spline knots");
    if (points == nullptr || knots == nullptr) {  // the warning is out; the spline stays as it was
        guarded_free(points, "spline points");
        guarded_free(knots, "spline knots");
        return;
    }
    guarded_free(spline->points, "spline points");
    guarded_free(spline->knots, "spline knots");
    spline->points = points;
    spline->knots = knots;
    spline->count -= reduction.removed_count;
    *changed_out = 1;
}

// The spline layer's name for the same reduction.
void spline_knots_remove_redundant(spline_record* spline, std::int32_t* flag_out) {
    spline_knots_reduce(spline, flag_out);
}

// ---- Surfaces ----------------------------------------------------------------------------------

namespace {
// The net seen along one direction: point a of that direction coincides with point b when they
// do so in every row (direction 0) or every column (direction 1).
struct NetView {
    const spline_surface_record* surface;
    std::int32_t direction;
};
}  // namespace

static const double* net_point(const spline_surface_record& surface, std::int32_t u,
                               std::int32_t v) {
    return surface.rows[v] + 4 * u;
}

static bool net_coincide(const void* view, std::int32_t a, std::int32_t b) {
    const auto& net = *static_cast<const NetView*>(view);
    const spline_surface_record& s = *net.surface;
    const std::int32_t across = s.count[1 - net.direction];
    for (std::int32_t other = 0; other < across; ++other) {
        const bool along_u = net.direction == 0;
        const double* pa = along_u ? net_point(s, a, other) : net_point(s, other, a);
        const double* pb = along_u ? net_point(s, b, other) : net_point(s, other, b);
        if (!points_coincide(pa, pb)) return false;
    }
    return true;
}

// Rebuilds the net without the removed points of the direction, row by row.
static bool net_rebuild(spline_surface_record* surface, std::int32_t direction,
                        const Reduction& reduction) {
    const std::int32_t count_u = surface->count[0] - (direction == 0 ? reduction.removed_count : 0);
    const std::int32_t count_v = surface->count[1] - (direction == 1 ? reduction.removed_count : 0);
    std::vector<double> net;
    for (std::int32_t v = 0; v < surface->count[1]; ++v) {
        if (direction == 1 && reduction.removed[static_cast<std::size_t>(v)]) continue;
        for (std::int32_t u = 0; u < surface->count[0]; ++u) {
            if (direction == 0 && reduction.removed[static_cast<std::size_t>(u)]) continue;
            const double* p = net_point(*surface, u, v);
            net.insert(net.end(), p, p + 4);
        }
    }
    double* points = doubles_copy(net, "spline surface net");
    double* knots = doubles_copy(reduction.knots, "spline surface knots");
    auto* rows = static_cast<double**>(guarded_malloc(
        static_cast<std::int32_t>(static_cast<std::size_t>(count_v) * sizeof(double*)),
        "spline surface rows"));
    if (points == nullptr || knots == nullptr || rows == nullptr) {
        guarded_free(points, "spline surface net");
        guarded_free(knots, "spline surface knots");
        guarded_free(rows, "spline surface rows");
        return false;
    }
    for (std::int32_t v = 0; v < count_v; ++v) rows[v] = points + 4 * count_u * v;
    guarded_free(surface->net, "spline surface net");
    guarded_free(surface->rows, "spline surface rows");
    guarded_free(surface->knots[direction], "spline surface knots");
    surface->net = points;
    surface->rows = rows;
    surface->knots[direction] = knots;
    surface->count[0] = count_u;
    surface->count[1] = count_v;
    return true;
}

void spline_surface_knots_reduce(spline_surface_record* surface, std::int32_t* changed_out) {
    *changed_out = 0;
    for (std::int32_t direction = 0; direction < 2; ++direction) {
        const NetView view{surface, direction};
        const Reduction reduction = knots_walk(surface->knots[direction], surface->count[direction],
                                               surface->order[direction], &view, net_coincide);
        if (reduction.removed_count == 0) continue;
        if (net_rebuild(surface, direction, reduction)) *changed_out = 1;
    }
}
