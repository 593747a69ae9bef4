// The curve-range services as a batch run needs them, over the curve's own ends.
#include "services/shared/curve_ranges.h"

#include <algorithm>
#include <cmath>

#include "services/shared/profile_curves.h"

namespace {

// Two ends closer than this are one place: the curve is closed.
constexpr double RANGE_CLOSED_GAP = 1e-9;

// The defaults describe an entity without a curve. Start may be greater than end, so users of the
// interval sort the two first.
struct CurveInterval {
    bool known = false;
    bool closed = false;
    double start = 0.0;
    double end = 0.0;
};

CurveInterval interval_of(const entity_tag* curve) {
    CurveInterval interval;
    double a[3], b[3];
    if (curve_ends_get(curve, a, &interval.start, b, &interval.end) != 0) return interval;
    interval.known = true;
    // Closure is judged by the distance between the end points in space, not by their parameters.
    interval.closed = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= RANGE_CLOSED_GAP;
    return interval;
}

}  // namespace

void curve_range_mode_get(const entity_tag* curve, std::int32_t* mode) {
    const CurveInterval interval = interval_of(curve);
    *mode = interval.known && interval.closed ? CURVE_RANGE_PERIODIC : CURVE_RANGE_ADJUSTED;
}

void curve_range_reparameterise(const entity_tag* curve, const double* p, double range[2],
                                double* parameter) {
    const CurveInterval interval = interval_of(curve);
    const double period = std::fabs(interval.end - interval.start);
    // An unknown curve or an empty interval leaves range and parameter untouched, and the division
    // below never meets a zero period.
    if (!interval.known || period <= 0.0) return;
    const double low = std::min(interval.start, interval.end);
    // Floor also handles values below the interval. Over [0, 4], p = 9 gives a shift of 8, turning
    // the range [9, 11] into [1, 3]; p = -1 gives -4, which moves everything up by one period.
    const double shift = std::floor((*p - low) / period) * period;
    range[0] -= shift;
    range[1] -= shift;
    *parameter -= shift;
}

void curve_range_adjust(const entity_tag* curve, const double* p, double range[2]) {
    const CurveInterval interval = interval_of(curve);
    if (!interval.known) return;
    const double low = std::min(interval.start, interval.end);
    const double high = std::max(interval.start, interval.end);
    // The length must be read before range[0] is overwritten. Over [0, 10], the range [2, 5] with
    // p = 8 becomes [8, 10], cut short at the upper end.
    const double length = range[1] - range[0];
    range[0] = std::clamp(*p, low, high);
    range[1] = std::clamp(range[0] + length, low, high);
}

void curve_range_change_notify(const entity_tag*, const double*, const double*) {}
