// Knot operations on spline records that keep the curve: knot insertion, splitting at a
// parameter, moving the start of a closed curve, and cutting out the part between two
// parameters. Every result is a new record over [0, 1]; inputs stay as they were.
//
// A closed record repeats its first p control points at the end (p the degree) and its knots
// repeat with period 1, so that its curve over [knots(p), knots(n)] is one period. Splits treat
// it as an open curve over that range.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"

namespace {
// Two knots closer than this are one knot (span search, knot analysis and re-start).
constexpr double KNOT_TOLERANCE = 1.0e-10;
// A split parameter this near a knot is that knot.
constexpr double SPLIT_TOLERANCE = 1.0e-10;
// A range end this near 0 or 1 is that end; ranges shorter than this on a closed curve are the
// whole period.
constexpr double RANGE_TOLERANCE = 1.0e-10;
// The span search's tolerance before it is scaled by the length unit.
constexpr double SPAN_TOLERANCE = 1.0e-10;

// An open-form curve being cut: its knots and homogeneous points.
struct Work {
    std::vector<double> knots;
    std::vector<double> points;  // four doubles each
    std::int32_t order = 0;
    std::int32_t count() const { return static_cast<std::int32_t>(points.size() / 4); }
};
}  // namespace

// ---- Small analyses -----------------------------------------------------------------------------

void spline_knots_analyse(std::int32_t knot_count, const double* knots, std::int32_t* leading_out,
                          std::int32_t* smallest_out, std::int32_t* uniform_out) {
    std::int32_t leading = 1;
    while (leading < knot_count && std::fabs(knots[leading] - knots[0]) <= KNOT_TOLERANCE)
        ++leading;
    std::int32_t trailing = 1;
    while (trailing < knot_count - leading &&
           std::fabs(knots[knot_count - 1 - trailing] - knots[knot_count - 1]) <= KNOT_TOLERANCE)
        ++trailing;
    std::int32_t smallest = SPLINE_MAX_ORDER, largest = 0;
    for (std::int32_t i = leading; i < knot_count - trailing;) {
        std::int32_t run = 1;
        while (i + run < knot_count - trailing &&
               std::fabs(knots[i + run] - knots[i]) <= KNOT_TOLERANCE)
            ++run;
        smallest = std::min(smallest, run);
        largest = std::max(largest, run);
        i += run;
    }
    *leading_out = leading;
    *smallest_out = smallest;
    *uniform_out = largest == 0 || largest == smallest ? 1 : 0;
}

void spline_knot_locate(double* t, std::int32_t knot_count, const double* knots,
                        std::int32_t* index_out, std::int32_t* multiplicity_out) {
    std::int32_t multiplicity = 0, first_equal = -1;
    for (std::int32_t i = 0; i < knot_count; ++i)
        if (std::fabs(knots[i] - *t) <= KNOT_TOLERANCE) {
            if (first_equal < 0) first_equal = i;
            ++multiplicity;
        }
    if (multiplicity > 0) *t = knots[first_equal];
    std::int32_t index = 0;
    while (index + 1 < knot_count - 1 && knots[index + 1] <= *t) ++index;
    *index_out = index;
    *multiplicity_out = multiplicity;
}

std::int32_t spline_leading_zero_count(const std::int32_t* order, const std::int32_t* count,
                                       const double* knots) {
    std::int32_t zeros = 0;
    while (zeros < *order && zeros < *order + *count && knots[zeros] == 0.0) ++zeros;  // exact
    return *order - zeros;
}

std::int32_t spline_span_search_tol(const std::int32_t* order, const std::int32_t* count,
                                    const double* knots, const double* t, std::int32_t* out) {
    double tolerance = SPAN_TOLERANCE;
    const std::int32_t unit = 1;
    scale_by_unit_table(&SPAN_TOLERANCE, &unit, &tolerance);
    const std::int32_t k = *order, n = *count;
    // 1-based: K(i) is knots[i - 1]; spans k .. n.
    std::int32_t i = k;
    while (i < n && knots[i] < *t - tolerance) ++i;  // K(i + 1) < t: t lies further on
    while (i > k && std::fabs(knots[i - 1] - knots[i]) <= tolerance) --i;  // an empty span
    *out = i;
    return 0;
}

// ---- Insertion and cutting on the open form -----------------------------------------------------

// Boehm's rule: t inserted once into span r (knots[r] <= t < knots[r + 1]).
static void knot_insert_once(Work& w, double t) {
    const std::int32_t p = w.order - 1, n = w.count();
    std::int32_t r = p;
    while (r + 1 < n && w.knots[r + 1] <= t) ++r;
    std::vector<double> points(4 * (n + 1));
    for (std::int32_t j = 0; j <= n; ++j) {
        double* q = &points[4 * j];
        if (j <= r - p) {
            std::copy(&w.points[4 * j], &w.points[4 * j] + 4, q);
        } else if (j > r) {
            std::copy(&w.points[4 * (j - 1)], &w.points[4 * (j - 1)] + 4, q);
        } else {
            const double a = (t - w.knots[j]) / (w.knots[j + p] - w.knots[j]);
            for (int c = 0; c < 4; ++c)
                q[c] = (1.0 - a) * w.points[4 * (j - 1) + c] + a * w.points[4 * j + c];
        }
    }
    w.knots.insert(w.knots.begin() + r + 1, t);
    w.points = std::move(points);
}

// The two sides of the open-form curve at t, each ending (or starting) with t of full
// multiplicity; t is first moved onto a knot within the split tolerance.
static void cut_at(Work w, double t, Work* left, Work* right) {
    const std::int32_t k = w.order, p = k - 1;
    for (double knot : w.knots)
        if (std::fabs(knot - t) <= SPLIT_TOLERANCE) t = knot;
    auto count_t = [&] {
        return static_cast<std::int32_t>(std::count(w.knots.begin(), w.knots.end(), t));
    };
    for (std::int32_t m = count_t(); m < p; ++m) knot_insert_once(w, t);
    const auto first =
        static_cast<std::int32_t>(std::find(w.knots.begin(), w.knots.end(), t) - w.knots.begin());
    const std::int32_t m = std::min(count_t(), k);
    // With multiplicity p the point at t is shared; with k the curve may jump there.
    const std::int32_t left_points = first;
    const std::int32_t right_first = m == k ? first : first - 1;
    left->order = right->order = k;
    left->knots.assign(w.knots.begin(), w.knots.begin() + first + m);
    left->knots.resize(static_cast<std::size_t>(left_points + k), t);
    left->points.assign(w.points.begin(), w.points.begin() + 4 * left_points);
    right->knots.assign(static_cast<std::size_t>(k - m), t);
    right->knots.insert(right->knots.end(), w.knots.begin() + first, w.knots.end());
    right->points.assign(w.points.begin() + 4 * right_first, w.points.end());
}

// Knots mapped so that [lo, hi] becomes [0, 1].
static void normalise(Work& w, double lo, double hi) {
    const std::int32_t count = static_cast<std::int32_t>(w.knots.size());
    const double range[2] = {lo, hi};
    const std::int32_t unused = 0;
    params_normalise_range(&unused, &count, w.knots.data(), range, w.knots.data());
}

static Work work_of(const spline_record* spline) {
    Work w;
    w.order = spline->order;
    w.knots.assign(spline->knots, spline->knots + spline->count + spline->order);
    w.points.assign(spline->points, spline->points + 4 * spline->count);
    return w;
}

// A new record of the work's arrays (guarded copies); null on a failed allocation.
static spline_record* record_of(const Work& w, std::int32_t closed) {
    const std::int32_t n = w.count(), k = w.order;
    double *knots = nullptr, *points = nullptr;
    if (!spline_arrays_new(n, k, &knots, &points)) return nullptr;
    std::copy(w.knots.begin(), w.knots.end(), knots);
    std::copy(w.points.begin(), w.points.end(), points);
    const spline_counts counts = {n, k, closed};
    return spline_record_adopt(&counts, knots, points);
}

// The start of the range (knots(p)) raised to full multiplicity and the knots before it dropped.
static void clamp_start(Work& w) {
    const std::int32_t p = w.order - 1;
    const double start = w.knots[static_cast<std::size_t>(p)];
    if (std::count(w.knots.begin(), w.knots.begin() + p + 1, start) == w.order) return;
    Work left, right;
    cut_at(w, start, &left, &right);
    w = std::move(right);
}

std::int32_t spline_clamp_start(std::int32_t* order, std::int32_t* count, double** knots,
                                double** points) {
    Work w;
    w.order = *order;
    w.knots.assign(*knots, *knots + *count + *order);
    w.points.assign(*points, *points + 4 * *count);
    clamp_start(w);
    spline_record* made = record_of(w, 0);
    if (made == nullptr) return -1;
    spline_arrays_free(*knots, *points);
    *knots = made->knots;
    *points = made->points;
    *count = made->count;
    made->knots = made->points = nullptr;
    spline_record_free(made);
    return 0;
}

// ---- Split --------------------------------------------------------------------------------------

std::int32_t spline_split(const spline_record* spline, double t, spline_record** left_out,
                          spline_record** right_out) {
    if (spline->closed != 0) {
        const double period = 1.0;
        angle_reduce_period(&t, &period);
    }
    const std::int32_t p = spline->order - 1;
    Work w = work_of(spline);
    const double lo = w.knots[static_cast<std::size_t>(p)];
    const double hi = w.knots[static_cast<std::size_t>(spline->count)];
    Work left, right;
    cut_at(std::move(w), t, &left, &right);
    const double at = left.knots.back();  // t as moved onto a knot
    normalise(left, lo, at);
    normalise(right, at, hi);
    clamp_start(left);
    clamp_start(right);
    spline_record* made_left = record_of(left, 0);
    spline_record* made_right = made_left != nullptr ? record_of(right, 0) : nullptr;
    if (made_right == nullptr) {
        spline_record_free(made_left);
        return -1;
    }
    *left_out = made_left;
    *right_out = made_right;
    return 0;
}

// ---- Re-start of a closed curve ---------------------------------------------------------------

// The closed curve over two periods as one open curve: its N distinct points twice and the
// first p once more, the period's knots continued over [0, 2].
static Work two_periods(const spline_record* spline) {
    const std::int32_t k = spline->order, p = k - 1, n = spline->count, distinct = n - p;
    Work w;
    w.order = k;
    for (std::int32_t j = 0; j < 2 * distinct + p; ++j) {
        const double* q = spline->points + 4 * (j % distinct);
        w.points.insert(w.points.end(), q, q + 4);
    }
    // Knot j is the period knot j - p, continued by whole periods.
    const auto period_knot = [&](std::int32_t i) {
        std::int32_t shifts = 0;
        while (i > distinct + p) {
            i -= distinct;
            ++shifts;
        }
        return spline->knots[i + p] + shifts;
    };
    for (std::int32_t j = 0; j < 2 * distinct + p + k; ++j) w.knots.push_back(period_knot(j - p));
    return w;
}

void spline_restart_at(spline_record** spline, double* t, std::int32_t* flag_out) {
    *flag_out = 0;
    if (std::fabs(*t) <= KNOT_TOLERANCE || std::fabs(*t - 1.0) <= KNOT_TOLERANCE) {
        *t = 0.0;
        *flag_out = 1;
        return;
    }
    const spline_record* old = *spline;
    const std::int32_t k = old->order, p = k - 1, n = old->count;
    std::int32_t leading = 0, smallest = 0, uniform = 0;
    spline_knots_analyse(n - p + 1, old->knots + p, &leading, &smallest, &uniform);
    std::int32_t index = 0, multiplicity = 0;
    spline_knot_locate(t, n + k, old->knots, &index, &multiplicity);
    const std::int32_t insertions = multiplicity > 0 ? 0 : std::min(smallest, p);
    Work w = two_periods(old);
    for (std::int32_t m = 0; m < insertions; ++m) {
        knot_insert_once(w, *t);
        knot_insert_once(w, *t + 1.0);
    }
    const std::int32_t distinct = n - p + insertions;
    const auto first =
        static_cast<std::int32_t>(std::find(w.knots.begin(), w.knots.end(), *t) - w.knots.begin());
    Work restarted;
    restarted.order = k;
    restarted.knots.assign(w.knots.begin() + (first - p),
                           w.knots.begin() + (first + distinct + p + 1));
    for (double& knot : restarted.knots) knot -= *t;
    restarted.points.assign(w.points.begin() + 4 * (first - p),
                            w.points.begin() + 4 * (first - p + distinct + p));
    spline_record* made = record_of(restarted, 1);
    if (made == nullptr) return;
    spline_record_free(*spline);
    *spline = made;
    *flag_out = 1;
}

// ---- Range extraction ---------------------------------------------------------------------------

spline_record* spline_extract_range(const spline_record* spline, const double* interval) {
    double a = interval[0], b = interval[1];
    spline_record* copy = nullptr;  // a re-started copy, when the range crosses the seam
    if (spline->closed != 0) {
        const double period = 1.0;
        angle_reduce_period(&a, &period);
        angle_reduce_period(&b, &period);
        if (std::fabs(b - a) < RANGE_TOLERANCE)
            b = a + 1.0;
        else if (b < a)
            b += 1.0;
        if (b > 1.0) {
            copy = spline_record_copy(spline);
            if (copy == nullptr) return nullptr;
            std::int32_t restarted = 0;
            spline_restart_at(&copy, &a, &restarted);
            if (restarted == 0) {
                spline_record_free(copy);
                return nullptr;
            }
            b -= a;
            a = 0.0;
            if (std::fabs(b - 1.0) < RANGE_TOLERANCE) return copy;
        }
    }
    const spline_record* working = copy != nullptr ? copy : spline;
    if (std::fabs(a) < RANGE_TOLERANCE && std::fabs(b - 1.0) < RANGE_TOLERANCE)
        return copy != nullptr ? copy : spline_record_copy(spline);
    spline_record* kept = nullptr;
    if (std::fabs(a) >= RANGE_TOLERANCE && std::fabs(a - 1.0) >= RANGE_TOLERANCE) {
        spline_record *left = nullptr, *right = nullptr;
        const std::int32_t status = spline_split(working, a, &left, &right);
        spline_record_free(copy);
        if (status != 0) return nullptr;
        spline_record_free(left);
        kept = right;
        b = (b - a) / (1.0 - a);
    } else {
        kept = copy != nullptr ? copy : spline_record_copy(spline);
        if (kept == nullptr) return nullptr;
    }
    if (std::fabs(b - 1.0) < RANGE_TOLERANCE) return kept;
    spline_record *left = nullptr, *right = nullptr;
    const std::int32_t status = spline_split(kept, b, &left, &right);
    spline_record_free(kept);
    if (status != 0) return nullptr;
    spline_record_free(right);
    return left;
}
