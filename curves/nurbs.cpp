// Rational B-splines: the spline record read from an entity (or from the spline record of a
// display stream being played back) with its range brought to [0, 1], and evaluation span by span
// through a per-curve cache of Bezier spans with their derivative levels. Knot insertion, splits
// and range extraction are in knots.cpp.
#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/attr_values.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

namespace {
// A closed curve's parameter this near 0 or 1 is the seam itself.
constexpr double PERIODIC_SNAP = 1.0e-13;
// Where the two-sided Bernstein form turns from one end's variable to the other's; any value
// strictly inside (0, 1) gives the same values up to rounding.
constexpr double BERNSTEIN_SWITCH = 0.5;

// Rows 0 to 24 of Pascal's triangle.
struct Binomials {
    // Entries right of the diagonal stay 0.0. Row 4, for instance, begins 1, 4, 6, 4, 1.
    double rows[SPLINE_MAX_ORDER][SPLINE_MAX_ORDER] = {};
    constexpr Binomials() {
        for (int d = 0; d < SPLINE_MAX_ORDER; ++d) {
            rows[d][0] = rows[d][d] = 1.0;
            for (int j = 1; j < d; ++j) rows[d][j] = rows[d - 1][j - 1] + rows[d - 1][j];
        }
    }
};
constexpr Binomials BINOMIALS;
}  // namespace

// ---- Readers ------------------------------------------------------------------------------------

std::int32_t spline_header_get(const entity_tag* tag, std::int32_t* n, std::int32_t* k,
                               std::int32_t* closed) {
    std::int32_t words[3] = {};
    // During playback the values come from the stream and the tag is not used. Otherwise a proxy
    // is resolved first, because the header is read from its target.
    if (is_stream_playback() != 0) {
        get_spline_header(&words[0], &words[1], &words[2]);
    } else {
        const entity_tag from = proxy_target_resolved(tag);
        const attribute_key key = curve_keys::spline_header();
        const std::int32_t row = 1, one = 1;
        attr_get_int_rows(&from, &key, &row, &one, words);
    }
    *n = words[0];
    *k = words[1];
    *closed = (words[2] & SPLINE_FLAG_CLOSED) != 0 ? 1 : 0;
    return 0;
}

// Tests a different bit of the third header word from the one spline_header_get reports as closed,
// so the two answers can differ for the same spline.
std::int32_t spline_closed_flag_get(const entity_tag* tag, std::int32_t* out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::spline_header();
    const std::int32_t row = 1, one = 1;
    std::int32_t words[3] = {};
    attr_get_int_rows(&from, &key, &row, &one, words);
    *out = (words[2] & SPLINE_FLAG_END_AT_START) != 0 ? 1 : 0;
    return 0;
}

std::int32_t spline_knots_get(const entity_tag* tag, const std::int32_t* first,
                              const std::int32_t* count, double* out) {
    // An empty request succeeds and leaves the output untouched. Rows count from 1, so the first
    // knot is row 1.
    if (*count <= 0) return 0;
    if (is_stream_playback() != 0) {
        stream_spline_knots_get(first, count, out);
        return 0;
    }
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::spline_knots();
    attr_get_double_rows(&from, &key, first, count, out);
    return 0;
}

std::int32_t spline_points_range_get(const entity_tag* tag, const std::int32_t* first,
                                     const std::int32_t* count, double* out) {
    if (*count <= 0) return 0;
    if (is_stream_playback() != 0) {
        stream_spline_points_get(first, count, out);
        return 0;
    }
    const attribute_key key = curve_keys::spline_points();
    // Without a proxy no placement is needed, so the rows go straight into the caller's array in
    // one call.
    if (is_proxy_handle_ref(tag) == 0) {
        attr_get_double_rows(tag, &key, first, count, out);
        return 0;
    }
    // A proxy: the target's points one at a time, each placed by the handle given.
    const entity_tag from = proxy_target_resolved(tag);
    const std::int32_t one = 1;
    // The raw point goes through a local buffer, because what the caller receives is the placed
    // point. Each one takes four doubles of the output.
    for (std::int32_t k = 0; k < *count; ++k) {
        const std::int32_t row = *first + k;
        double point[4];
        attr_get_double_rows(&from, &key, &row, &one, point);
        homogeneous_point_transform_placed(point, *tag, out + 4 * k);
    }
    return 0;
}

std::int32_t spline_points_get(const entity_tag* tag, const std::int32_t* count, double* out) {
    const std::int32_t first = 1;
    return spline_points_range_get(tag, &first, count, out);
}

// ---- Records ------------------------------------------------------------------------------------

bool spline_data_valid(std::int32_t n, std::int32_t k, const double* knots) {
    // The counts are tested before any knot is read, since the indices below rely on 1 <= k <= n.
    if (k < 1 || k > SPLINE_MAX_ORDER || n < k) return false;
    // The comparison is written in the negative so that a NaN knot also fails.
    for (std::int32_t i = 1; i < n + k; ++i)
        if (!(knots[i - 1] <= knots[i])) return false;
    // The first and last spans of the range must have length. span_find can return either for a
    // parameter at or beyond an end, and the evaluator divides by the span's length.
    return knots[k - 1] < knots[k] && knots[n - 1] < knots[n];
}

// The points must already be filled in, because their weights are examined here. On a null result
// the arrays still belong to the caller; spline_record_adopt is the variant that frees them.
spline_record* spline_record_make(const spline_counts* counts, double* knots, double* points) {
    auto* spline = static_cast<spline_record*>(
        guarded_malloc(static_cast<std::int32_t>(sizeof(spline_record)), "spline record"));
    if (spline == nullptr) return nullptr;
    *spline = spline_record{};
    spline->knots = knots;
    spline->points = points;
    spline->count = counts->count;
    spline->order = counts->order;
    spline->closed = counts->closed;
    // The first span of the valid range, as spans are numbered by the index of their starting
    // knot.
    spline->span_hint = counts->order - 1;
    spline->polynomial = 1;
    // A single weight other than one makes the record rational. Equal weights of 2.0 would also
    // take the rational path, which divides them out again.
    for (std::int32_t j = 0; j < counts->count; ++j)
        if (points[4 * j + 3] != 1.0) {  // exact: a weight of one is stored as 1.0
            spline->polynomial = 0;
            break;
        }
    return spline;
}

// The arrays go with the record. A caller that wants to keep them must first set the record's
// pointers to null, as spline_clamp_start does.
void spline_record_free(spline_record* spline) {
    if (spline == nullptr) return;
    spline_arrays_free(spline->knots, spline->points);
    guarded_free(spline, "spline record");
}

// Eight bytes a knot and 32 a point of four doubles: n = 7 and k = 4 take 88 and 224 bytes. On
// false nothing stays allocated and the two outputs must not be used.
bool spline_arrays_new(std::int32_t n, std::int32_t k, double** knots, double** points) {
    *knots = static_cast<double*>(guarded_malloc(8 * (n + k), "spline knots"));
    *points = static_cast<double*>(guarded_malloc(32 * n, "spline control points"));
    if (*knots != nullptr && *points != nullptr) return true;
    spline_arrays_free(*knots, *points);
    return false;
}

void spline_arrays_free(double* knots, double* points) {
    guarded_free(knots, "spline knots");
    guarded_free(points, "spline control points");
}

// The arrays change owner whatever the outcome: they end up in the record or are freed, so the
// caller must not free them after a failure.
spline_record* spline_record_adopt(const spline_counts* counts, double* knots, double* points) {
    spline_record* spline = spline_record_make(counts, knots, points);
    if (spline == nullptr) spline_arrays_free(knots, points);
    return spline;
}

// Only the counts, closed flag and arrays are carried over. The span hint starts afresh and the
// polynomial flag is worked out again from the weights.
spline_record* spline_record_copy(const spline_record* spline) {
    const std::int32_t n = spline->count, k = spline->order;
    double *knots = nullptr, *points = nullptr;
    if (!spline_arrays_new(n, k, &knots, &points)) return nullptr;
    std::copy(spline->knots, spline->knots + n + k, knots);
    std::copy(spline->points, spline->points + 4 * n, points);
    const spline_counts counts = {n, k, spline->closed};
    return spline_record_adopt(&counts, knots, points);
}

spline_record* spline_record_read(entity_tag tag) {
    std::int32_t n = 0, k = 0, closed = 0;
    spline_header_get(&tag, &n, &k, &closed);
    // Checked before allocating, since the array sizes come from these counts. spline_data_valid
    // repeats the test later, once there are knots to examine.
    if (k < 1 || k > SPLINE_MAX_ORDER || n < k) {
        report_warning(__FILE__, __LINE__,
                       "Spline %u has %d control points of order %d and cannot be evaluated", tag,
                       n, k);
        return nullptr;
    }
    double *knots = nullptr, *points = nullptr;
    if (!spline_arrays_new(n, k, &knots, &points)) return nullptr;
    const std::int32_t first = 1, knot_count = n + k;
    spline_knots_get(&tag, &first, &knot_count, knots);
    spline_points_get(&tag, &n, points);
    if (!spline_data_valid(n, k, knots)) {
        report_warning(__FILE__, __LINE__, "Spline %u has knots that make no curve", tag);
        spline_arrays_free(knots, points);
        return nullptr;
    }
    const spline_counts counts = {n, k, closed};
    return spline_record_adopt(&counts, knots, points);
}

spline_record* spline_record_load(entity_tag tag) {
    spline_record* spline = spline_record_read(tag);
    if (spline == nullptr) return nullptr;
    const std::int32_t n = spline->count, k = spline->order;
    double* knots = spline->knots;
    if (knots[k - 1] == 0.0 && knots[n] == 1.0) return spline;  // exact: already normalised
    // Shift first, then scale. The divisor is read after the shift and kept in a local, because
    // the second loop also changes knots[n]. It is positive, as validation required the range to
    // have length.
    const double s = knots[k - 1];
    for (std::int32_t i = 0; i < n + k; ++i) knots[i] -= s;
    const double e = knots[n];
    for (std::int32_t i = 0; i < n + k; ++i) knots[i] /= e;
    // The stored parameters 0 and 1 and the part of the curve between them. Where they do not
    // both lie in the valid range (its knots start above 0 or end below 1) the curve has no part
    // between them: it is its whole valid range, now [0, 1].
    const double interval[2] = {-s / e, (1.0 - s) / e};
    // A range of [-1, 3] gives s = -1 and e = 4, so the stored 0 and 1 now lie at 0.25 and 0.5 and
    // that part is extracted. A range of [2, 6] gives -0.5 and -0.25, so the whole curve is
    // returned.
    if (interval[0] < 0.0 || interval[1] > 1.0) return spline;
    spline_record* part = spline_extract_range(spline, interval);
    // The extracted part is a separate record, so the full one is freed even when extraction
    // failed and the result is null.
    spline_record_free(spline);
    return part;
}

// ---- The kind-9 evaluator data ----------------------------------------------------------------

static std::int32_t span_slots(std::int32_t k) {
    // Room for the four levels of nurbs_span_prepare, which need k, k - 1, k - 2 and k - 3 points
    // but at least one each. For k >= 4 that sums to 4k - 6; for k = 3 it is 3 + 2 + 1 + 1 = 7.
    // The two functions must change together.
    if (k >= 4) return 4 * k - 6;
    if (k == 3) return 7;
    return k == 2 ? 5 : 4;
}

void curve_data_spline_free(curve_spline_data* data) {
    if (data == nullptr) return;
    spline_record_free(data->spline);
    guarded_free(data->span_records, "spline span records");
    guarded_free(data->span_table, "spline span table");
    guarded_free(data->arena, "spline span arena");
    guarded_free(data, "spline curve data");
}

// Takes over the spline, which is freed if anything here fails. A null spline gives null, so a
// failed load can be passed straight in.
curve_spline_data* curve_data_spline_of(spline_record* spline) {
    if (spline == nullptr) return nullptr;
    auto* data = static_cast<curve_spline_data*>(guarded_alloc2(
        1, static_cast<std::int32_t>(sizeof(curve_spline_data)), "spline curve data"));
    if (data == nullptr) {
        spline_record_free(spline);
        return nullptr;
    }
    data->spline = spline;
    const std::int32_t n = spline->count;
    data->slots = span_slots(spline->order);
    // Indexed by span number, so the first k - 1 entries go unused. The evaluator reads a null
    // entry as a span not yet prepared.
    data->span_table = static_cast<nurbs_span_record**>(guarded_alloc2(
        n, static_cast<std::int32_t>(sizeof(nurbs_span_record*)), "spline span table"));
    data->span_records = static_cast<nurbs_span_record*>(guarded_alloc2(
        n, static_cast<std::int32_t>(sizeof(nurbs_span_record)), "spline span records"));
    data->arena = static_cast<double*>(guarded_alloc2(n, 32 * data->slots, "spline span arena"));
    // Tested after all three allocations, so that every pointer has been assigned before the
    // clean-up reads it.
    if (data->span_table == nullptr || data->span_records == nullptr || data->arena == nullptr) {
        curve_data_spline_free(data);
        return nullptr;
    }
    return data;
}

curve_spline_data* curve_data_spline_new(entity_tag tag) {
    return curve_data_spline_of(spline_record_load(tag));
}

// ---- Spans in Bezier form ---------------------------------------------------------------------

// q = a q + (1 - a) r, all four coordinates.
static void blend(double a, double* q, const double* r) {
    for (int c = 0; c < 4; ++c) q[c] = a * q[c] + (1.0 - a) * r[c];
}

// Turns the p + 1 control points acting on the span from knots[p] to knots[p + 1] into its Bezier
// points, in place in the output. Both pointers start at the window for that span, and the stride
// counts points. For degree 0 or 1 the points are already the answer and neither pass runs.
void de_boor_blend(std::int32_t degree, const double* knots, const double* points,
                   std::int32_t stride, double* out) {
    const std::int32_t p = degree, step = 4 * stride;
    for (std::int32_t j = 0; j <= p; ++j)
        std::copy(points + step * j, points + step * j + 4, out + step * j);
    const auto q = [&](std::int32_t j) { return out + step * j; };
    const auto left = [&](std::int32_t j) { return knots[p] - knots[j]; };
    const auto right = [&](std::int32_t j) { return knots[p + j] - knots[p]; };
    // The start knot raised to multiplicity p.
    for (std::int32_t r = 0; r <= p - 2; ++r)
        for (std::int32_t j = 0; j <= p - r - 2; ++j) {
            // The divisor includes the span itself, so it is not zero. With uniform knots and p =
            // 3 the first blend has a = 1 / (2 + 1), a third of Q(0) and two thirds of Q(1).
            // Rising j matters: Q(j + 1) must not have been changed yet in this round.
            const double a = right(j + 1) / (left(r + j + 1) + right(j + 1));
            blend(a, q(j), q(j + 1));
        }
    // Then the end knot.
    const double h = knots[p + 1] - knots[p];
    // Here j falls, because each point is blended with its lower neighbour, which must still hold
    // the previous round's value.
    for (std::int32_t s = 1; s <= p - 1; ++s)
        for (std::int32_t j = p; j >= s + 1; --j) {
            const double b = h / right(j - s + 1);
            blend(b, q(j), q(j - 1));  // b Q(j) + (1 - b) Q(j - 1)
        }
}

// The scaled Bernstein coefficients b0..bd of one level rewritten as the power-basis
// coefficients of sum b_j u^j (1 - u)^(d - j).
static void bernstein_to_power(std::int32_t d, double* level) {
    // Sized for degree 4, the highest the callers convert. The sum needs its own buffer because
    // the input is read throughout. For d = 2 the result is b0, b1 - 2 b0, b0 - b1 + b2.
    double power[4 * 5] = {};
    for (std::int32_t j = 0; j <= d; ++j)
        for (std::int32_t r = j; r <= d; ++r) {
            const double sign = (r - j) % 2 == 0 ? 1.0 : -1.0;
            const double factor = sign * BINOMIALS.rows[d - j][r - j];
            for (int c = 0; c < 4; ++c) power[4 * r + c] += factor * level[4 * j + c];
        }
    std::copy(power, power + 4 * (d + 1), level);
}

// Fills the span's own slice of the arena, so preparing it again for more derivatives rewrites the
// same memory from level 0. The span must be at least p and have length, and levels must not
// exceed 3.
nurbs_span_record* nurbs_span_prepare(curve_spline_data* data, std::int32_t span,
                                      std::int32_t levels) {
    const spline_record& spline = *data->spline;
    const std::int32_t k = spline.order, p = k - 1;
    nurbs_span_record* record = &data->span_records[span];
    double* base = data->arena + static_cast<std::ptrdiff_t>(4) * data->slots * span;
    record->level[0] = base;
    record->level[1] = record->level[0] + 4 * k;
    record->level[2] = record->level[1] + 4 * std::max(k - 1, 1);
    record->level[3] = record->level[2] + 4 * std::max(k - 2, 1);
    de_boor_blend(p, spline.knots + (span - p), spline.points + 4 * (span - p), 1,
                  record->level[0]);
    for (std::int32_t l = 1; l <= levels; ++l) {
        double* level = record->level[l];
        const double* previous = record->level[l - 1];
        // A derivative beyond the degree is zero and takes a single point.
        if (p < l) {
            std::fill(level, level + 4, 0.0);
            continue;
        }
        const std::int32_t d = p - l + 1;  // degree of the previous level
        // Differences of Bezier points give the derivative by u, the position within the span from
        // 0 to 1. The evaluator converts it to a derivative by t.
        for (std::int32_t j = 0; j < d; ++j)
            for (int c = 0; c < 4; ++c)
                level[4 * j + c] = d * (previous[4 * (j + 1) + c] - previous[4 * j + c]);
    }
    // Runs after all the differences are taken, since those need the plain Bezier points and not
    // ones multiplied by binomials.
    for (std::int32_t l = 0; l <= levels && l <= p; ++l) {
        const std::int32_t d = p - l;
        double* level = record->level[l];
        for (std::int32_t j = 0; j <= d; ++j)
            for (int c = 0; c < 4; ++c) level[4 * j + c] *= BINOMIALS.rows[d][j];
        // level_value chooses its formula by this same degree test, so both must agree on which
        // levels hold power coefficients.
        if (d >= 1 && d <= 4) bernstein_to_power(d, level);
    }
    record->levels = levels;
    record->order = k;
    data->span_table[span] = record;
    return record;
}

// ---- Evaluation ---------------------------------------------------------------------------------

// The span i with knots(i) < t <= knots(i + 1), from the hint; the end spans beyond the range.
static std::int32_t span_find(spline_record* spline, double t) {
    const std::int32_t k = spline->order, n = spline->count;
    const double* knots = spline->knots;
    // Parameters outside the range extend the end spans, with u below 0 or above 1. These two
    // tests also guarantee that the walks below stop inside the range.
    if (t <= knots[k - 1]) return k - 1;
    if (t > knots[n - 1]) return n - 1;
    std::int32_t i = spline->span_hint;
    // The hint makes nearby parameters cheap; a bad one merely restarts at the first span. Walking
    // down and then up passes over empty spans, and a t equal to an inner knot gets the span that
    // ends there, with u = 1.
    if (i < k - 1 || i > n - 1) i = k - 1;
    while (!(knots[i] < t)) --i;
    while (knots[i + 1] < t) ++i;
    return i;
}

// One level of degree d at u, `coordinates` of its four (3 for a polynomial curve).
static void level_value(const double* level, std::int32_t d, double u, int coordinates,
                        double* out) {
    if (d >= 1 && d <= 4) {
        for (int c = 0; c < coordinates; ++c) {
            // Horner's rule, from the highest power down.
            double acc = level[4 * d + c];
            for (std::int32_t r = d - 1; r >= 0; --r) acc = acc * u + level[4 * r + c];
            out[c] = acc;
        }
        return;
    }
    // Dividing by the larger of u and 1 - u keeps the divisor away from zero and the ratio at most
    // 1 in size. At u = 0.75 the ratio is 1/3. Degree 0 skips the loop and yields its single
    // coefficient.
    if (u > BERNSTEIN_SWITCH) {
        const double s = (1.0 - u) / u, end_power = std::pow(u, d);
        for (int c = 0; c < coordinates; ++c) {
            double acc = 0.0;
            for (std::int32_t j = 0; j < d; ++j) acc = (level[4 * j + c] + acc) * s;
            out[c] = (level[4 * d + c] + acc) * end_power;
        }
        return;
    }
    const double s = u / (1.0 - u), start_power = std::pow(1.0 - u, d);
    for (int c = 0; c < coordinates; ++c) {
        double acc = 0.0;
        for (std::int32_t j = d; j >= 1; --j) acc = (level[4 * j + c] + acc) * s;
        out[c] = (level[c] + acc) * start_power;
    }
}

void nurbs_curve_evaluate(curve_spline_data* data, std::int32_t order, double t,
                          curve_eval_result* out) {
    spline_record* spline = data->spline;
    const std::int32_t k = spline->order, p = k - 1;
    if (spline->closed != 0) {
        // Brings t into one period: 2.3 becomes 0.3 and -0.25 becomes 0.75. The snap comes before
        // the negative case, so that a tiny negative t lands on 0 and not just below 1.
        t -= std::trunc(t);
        if (std::fabs(t) < PERIODIC_SNAP || std::fabs(1.0 - t) < PERIODIC_SNAP) t = 0.0;
        if (t < 0.0) t += 1.0;
    }
    const std::int32_t i = span_find(spline, t);
    spline->span_hint = i;
    nurbs_span_record* record = data->span_table[i];
    // Spans are prepared on first use, and again when more derivatives are asked for than the
    // cached levels hold.
    if (record == nullptr || record->levels < order) record = nurbs_span_prepare(data, i, order);
    const double h = spline->knots[i + 1] - spline->knots[i];
    const double u = (t - spline->knots[i]) / h;
    const int coordinates = spline->polynomial != 0 ? 3 : 4;
    // Starts at zero so that derivatives beyond the degree, and weights not computed, count as
    // zero below.
    double levels[4][4] = {};
    double scale = 1.0;
    // Each derivative by t brings another factor 1 / h. With h = 0.25 the second derivative by u
    // is multiplied by 16.
    for (std::int32_t m = 0; m <= order; ++m, scale /= h) {
        if (m >= k) continue;  // zero
        level_value(record->level[m], p - m, u, coordinates, levels[m]);
        for (int c = 0; c < coordinates; ++c) levels[m][c] *= scale;
    }
    double* result = out->values;
    // With all weights one the levels are the answer, packed as three doubles per derivative.
    if (spline->polynomial != 0) {
        for (std::int32_t m = 0; m <= order; ++m)
            std::copy(levels[m], levels[m] + 3, result + 3 * m);
        return;
    }
    // The quotient rule over the weight's levels.
    const double w0 = levels[0][3], w1 = levels[1][3], w2 = levels[2][3], w3 = levels[3][3];
    double* position = result;
    for (int c = 0; c < 3; ++c) position[c] = levels[0][c] / w0;
    if (order < 1) return;
    double* d1 = result + 3;
    // From A = w P follows A' = w P' + w' P, solved here for P'. Higher derivatives do the same
    // with binomial factors and reuse the lower results, so the order of these steps matters.
    for (int c = 0; c < 3; ++c) d1[c] = (levels[1][c] - position[c] * w1) / w0;
    if (order < 2) return;
    double* d2 = result + 6;
    for (int c = 0; c < 3; ++c) d2[c] = (levels[2][c] - 2.0 * w1 * d1[c] - w2 * position[c]) / w0;
    // Values above the requested order are left unwritten.
    if (order < 3) return;
    double* d3 = result + 9;
    for (int c = 0; c < 3; ++c)
        d3[c] = (levels[3][c] - 3.0 * w1 * d2[c] - 3.0 * w2 * d1[c] - w3 * position[c]) / w0;
}
