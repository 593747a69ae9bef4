// Ranges of display records on their model curves (cut_curve_ranges.h). Kernel curves are asked
// through the kernel's entries (175 the ends and parameters, 193 the frame of a circle or
// ellipse, 168 the points along a curve, 21 the projection of a point); curve entities through
// their curve evaluators and the nearest-point query of the shared services.
#include "app/cut_curve_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_queries.h"

namespace {

// acos(-1) is pi, so this is the 2π by which angles are unwrapped in record_mid_point and
// kernel_curve_range.
const double RANGE_FULL_TURN = 2.0 * std::acos(-1.0);
// The candidates record_curve_match_range examines at most, and the distance within which a
// candidate's curve must pass the record's middle point.
constexpr std::int32_t MATCH_CANDIDATES_MOST = 500;
// A model length, since record_mid_point has already scaled the middle point this is compared
// with.
constexpr double MATCH_DISTANCE = 0.001;
// The points the kernel lays along a curve for its length: no chord farther from the curve than
// this (model lengths) and no turn between two chords above this angle (radians).
constexpr double LENGTH_CHORD = 1.0e-6;
constexpr double LENGTH_ANGLE = 0.01;

// Process-wide state: record_scaled reads the factor at each call, so it has to be set before a
// range is asked for. The initial 1.0 leaves record lengths unchanged.
struct RangeState {
    double unit_factor = 1.0;  // record lengths into model lengths
};
constinit RangeState range_state;

double squared(const double a[3], const double b[3]) {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
}

// Curve data from the kernel and the evaluators is in model lengths, so a record point must pass
// through here before it is compared with a curve. With a factor of 0.001 a coordinate of 250
// becomes 0.25.
void record_scaled(const double in[3], double out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = in[c] * range_state.unit_factor;
}

// The kernel's linear resolution squared: two points closer than it are one.
double kernel_tolerance_squared() {
    const std::int32_t mode = 1;
    const double unused = 0.0;
    double resolution = 0.0;
    std::int32_t error = 0;
    kernel_entry_181(&mode, &unused, &resolution, &error);
    // The fallback keeps the result above zero: a kernel error or a non-positive answer gives
    // 1.0e-16 after squaring, to be compared with squared distances and not with plain ones.
    if (error != 0 || resolution <= 0.0) resolution = 1.0e-8;
    return resolution * resolution;
}

// The flag starts at 0, so the points count as distinct unless the query sets exactly 1.
bool coincide(const double a[3], const double b[3]) {
    std::int32_t flag = 0;
    (void)point_within_tolerance_of(a, b, &flag);
    return flag == 1;
}

// The angle of a model point in the frame whose rows are the matrix's, about the centre, the
// components over the half axes.
double frame_angle(const double centre[3], const double matrix[9], const double point[3],
                   double a, double b) {
    // Point and centre are both turned into the frame and then subtracted. The third component,
    // along the normal, is dropped, so a point off the plane gets the angle of its foot in the
    // plane. Dividing by the half axes yields the ellipse's parameter and not the geometric angle:
    // with a = 4 and b = 2, the local point (2.828, 1.414) gives (0.707, 0.707), hence 45 degrees
    // and not 26.6.
    double turned[3], turned_centre[3];
    (void)mat3_times_vec3(point, matrix, turned);
    (void)mat3_times_vec3(centre, matrix, turned_centre);
    const double x = (turned[0] - turned_centre[0]) / a;
    const double y = (turned[1] - turned_centre[1]) / b;
    double angle = 0.0;
    (void)angle_of_vector_2d(&y, &x, &angle);
    return angle;
}

// The point of the record list at k (from 0).
const double* list_point(const double* doubles, std::int32_t k) {
    return doubles + 3 * k;
}

// Lengths along a kernel curve (or edge) between its points, the curve's start first.
struct LengthRange {
    std::int32_t curve;
    std::int32_t kind;
    const double* start;  // the curve's start
};
// The flag is only ever raised here, never cleared, so a caller can pass one flag through several
// measurements and start it at false once.
double length_from_start(const LengthRange& along, const double point[3], bool* failed) {
    double length = 0.0;
    if (kernel_curve_length_between(along.curve, along.kind, along.start, point, &length) == 0)
        *failed = true;
    return length;
}

void projection_stop_now() {
    const std::int32_t mode = 1;
    const auto length = static_cast<std::int32_t>(std::strlen(PROJECTION_STOP_TEXT));
    stop_with_message(&mode, &length, PROJECTION_STOP_TEXT, nullptr);
}

// A projection of a point onto a curve entity: its parameter, or false with the pass stopped.
bool entity_parameter(entity_tag curve, const double point[3], double* t, std::int32_t* abort) {
    const double tolerance = NEAREST_POINT_TOLERANCE, iterations = NEAREST_POINT_ITERATIONS;
    const double samples = CURVE_QUERY_SAMPLES;
    double nearest[3] = {};
    std::int32_t status = 0;
    geometry_query_eight(point, &curve, &tolerance, &iterations, &samples, nearest, t, &status);
    // Only this one status counts as failure; with any other, the parameter written to t is used.
    if (status != NEAREST_POINT_FAILED) return true;
    // The pending status is reported before the stop message is issued, and the caller learns of
    // the stop through abort, which is set on failure and otherwise left as it was.
    pending_status_report();
    projection_stop_now();
    *abort = 1;
    return false;
}

// The curve entity's parameter range and ends; false for an entity without an evaluator.
bool entity_curve_header(entity_tag curve, double* t0, double* t1, double a[3], double b[3]) {
    // The evaluator belongs to this function: its range is copied out before it is freed, and
    // nothing of it reaches the caller. When none can be created, the outputs keep the caller's
    // values.
    curve_evaluator* evaluator = curve_evaluator_create(curve);
    if (evaluator == nullptr) return false;
    *t0 = evaluator->start;
    *t1 = evaluator->start + evaluator->span;
    curve_evaluator_free(evaluator);
    (void)curve_end_points_get(&curve, a, b);
    return true;
}

// An entity without an evaluator answers false, so callers treat it as open.
bool entity_closed(entity_tag curve) {
    curve_evaluator* evaluator = curve_evaluator_create(curve);
    if (evaluator == nullptr) return false;
    const bool closed = evaluator->closed != 0;
    curve_evaluator_free(evaluator);
    return closed;
}

// (p, q) over the span from t0; the whole range for a span of no length.
void normalised(double p, double q, double t0, double t1, double range[2]) {
    // The span keeps its sign, so a curve whose parameter runs downwards still maps t0 to 0 and t1
    // to 1. For t0 = 2 and t1 = 6, the pair (3, 5) becomes (0.25, 0.75). Nothing is ordered or
    // clamped here; that is left to the caller.
    const double span = t1 - t0;
    if (std::fabs(span) <= CURVE_SPAN_TOLERANCE) {
        range[0] = 0.0;
        range[1] = 1.0;
        return;
    }
    range[0] = (p - t0) / span;
    range[1] = (q - t0) / span;
}

}  // namespace

// Takes effect for later calls only; ranges already computed are not touched.
void projection_unit_factor_set(double factor) {
    range_state.unit_factor = factor;
}
double projection_unit_factor() {
    return range_state.unit_factor;
}

void projection_stop() {
    projection_stop_now();
}

// Copies the record's ends, still in record lengths, and returns whether the record is closed.
// Full ellipses and closed curves return true with both points left at zero, because no ends are
// read for them; a list too short for its kind also leaves zeros but returns false.
bool record_end_points(std::int32_t kind, std::int32_t count, const double* doubles,
                       double start[3], double end[3]) {
    std::fill(start, start + 3, 0.0);
    std::fill(end, end + 3, 0.0);
    // Offset of six consecutive values, the start point followed by the end point; -1 for kinds
    // that have no such pair at a fixed place.
    std::int32_t first = -1;
    if (kind == RECORD_LINE) first = 0;
    if (kind == RECORD_CIRCLE) first = RECORD_CIRCLE_ENDS;
    if (kind == RECORD_ELLIPSE_ARC) first = RECORD_ELLIPSE_ENDS;
    if (first >= 0 && count >= first + 6) {
        std::copy(doubles + first, doubles + first + 3, start);
        std::copy(doubles + first + 3, doubles + first + 6, end);
        return false;
    }
    if (kind == RECORD_POLYLINE && count >= 6) {
        // Integer division drops an incomplete last triple: 11 values make 3 points, and the end
        // is read from values 6 to 8.
        const std::int32_t points = count / 3;
        std::copy(doubles, doubles + 3, start);
        std::copy(list_point(doubles, points - 1), list_point(doubles, points - 1) + 3, end);
        return coincide(start, end);
    }
    return kind == RECORD_ELLIPSE || kind == RECORD_CLOSED_CURVE;
}

// Takes the ends and the record's values in record lengths and writes the middle in model lengths;
// the scaling happens once, at the very end, so every branch must work in record lengths.
void record_mid_point(const double start[3], const double end[3], std::int32_t kind,
                      std::int32_t count, const double* doubles, double out[3]) {
    double middle[3] = {};
    if (kind == RECORD_LINE) {
        for (int c = 0; c < 3; ++c) middle[c] = 0.5 * (start[c] + end[c]);
    } else if ((kind == RECORD_CIRCLE || kind == RECORD_ELLIPSE_ARC) && count >= 7) {
        // Layout read here: centre at 0, normal at 3, then for a circle the radius at 6, or for an
        // ellipse arc the major direction at 6 and the half axes at 9 and 10.
        const double* centre = doubles;
        const double* normal = doubles + 3;
        double x_axis[3], y_axis[3];
        double a = doubles[6], b = doubles[6];
        if (kind == RECORD_CIRCLE) {
            double axes[9];
            // Which perpendicular direction serves as the circle's x axis does not matter, since
            // both angles are measured from it and the middle point is rebuilt on it.
            frame_from_normal(normal, axes);
            std::copy(axes, axes + 3, x_axis);
        } else {
            std::copy(doubles + 6, doubles + 9, x_axis);
            a = doubles[9];
            b = doubles[10];
        }
        // Normal cross x axis, so that angles grow counter-clockwise about the normal, matching
        // the sense in which the arc is followed from start to end.
        y_axis[0] = normal[1] * x_axis[2] - normal[2] * x_axis[1];
        y_axis[1] = normal[2] * x_axis[0] - normal[0] * x_axis[2];
        y_axis[2] = normal[0] * x_axis[1] - normal[1] * x_axis[0];
        const double from_start[3] = {start[0] - centre[0], start[1] - centre[1],
                                      start[2] - centre[2]};
        const double from_end[3] = {end[0] - centre[0], end[1] - centre[1], end[2] - centre[2]};
        double a0 = 0.0, a1 = 0.0;
        (void)vector_angle_about_axis(x_axis, from_start, normal, &a0);
        (void)vector_angle_about_axis(x_axis, from_end, normal, &a1);
        if (kind == RECORD_ELLIPSE_ARC) {
            // The angle of the ellipse's parameter: the components over the half axes.
            for (double* angle : {&a0, &a1}) {
                // Without this step the mean would be taken between geometric angles, which do not
                // fit the a·cos, b·sin form used below. With a = 4 and b = 2, a direction at 26.6
                // degrees gives (0.224, 0.224) and so parameter 45 degrees.
                const double x = std::cos(*angle) / a, y = std::sin(*angle) / b;
                (void)angle_of_vector_2d(&y, &x, angle);
            }
        }
        // The arc runs forward from start to end, so an end angle below the start has passed zero.
        // From 350 to 10 degrees the end becomes 370 and the mean 360, on the arc; without the
        // added turn the mean would be 180, on the opposite side.
        if (a1 < a0) a1 += RANGE_FULL_TURN;
        const double mean = 0.5 * (a0 + a1);
        for (int c = 0; c < 3; ++c)
            middle[c] = centre[c] + a * std::cos(mean) * x_axis[c] + b * std::sin(mean) * y_axis[c];
    } else if (count > 8) {
        // The middle is chosen by index and not by length, and is one of the listed points: index
        // 2 for both four and five points.
        const std::int32_t points = count / 3;
        std::copy(list_point(doubles, points / 2), list_point(doubles, points / 2) + 3, middle);
    } else if (count >= 6) {
        // Two points have no inner one to pick, so their midpoint is taken.
        for (int c = 0; c < 3; ++c) middle[c] = 0.5 * (doubles[c] + doubles[3 + c]);
    }
    record_scaled(middle, out);
}

// Only the point is scaled; the centre and the half axes must already be in model lengths, or the
// difference taken in frame_angle would mix units.
void ellipse_point_angle(const double centre[3], const double matrix[9], const double point[3],
                         const double* a, const double* b, double* angle) {
    double model_point[3];
    record_scaled(point, model_point);
    *angle = frame_angle(centre, matrix, model_point, *a, *b);
}

// Sums the chords between points the kernel lays from p to q, both in model lengths. The return
// value tells only whether the guarded part ran to its end: 1 with a length of 0 is a valid
// answer, given for the ignored code or for fewer than two points.
std::int32_t kernel_curve_length_between(std::int32_t curve, std::int32_t kind, const double p[3],
                                         const double q[3], double* length) {
    *length = 0.0;
    // Each of these kinds has one error code that is taken as a length of zero; the remaining
    // kinds get -1 and go on to the projection and second request.
    const std::int32_t ignored = kind == KERNEL_SPCURVE ? LENGTH_IGNORED_OFF_CURVE
                                 : kind == KERNEL_CURVE_OTHER || kind == KERNEL_BCURVE
                                     ? LENGTH_IGNORED_COINCIDENT
                                     : -1;
    // Declared outside the guarded lambda so that the tag is still at hand for the clean-up when a
    // jump leaves the lambda early.
    std::int32_t list = 0;
    const bool finished = guard_jump([&] {
        const double chord = LENGTH_CHORD, angle = LENGTH_ANGLE, longest = 0.0;
        double from[3] = {p[0], p[1], p[2]}, to[3] = {q[0], q[1], q[2]};
        std::int32_t count = 0, error = 0;
        kernel_entry_168(&curve, from, to, &chord, &angle, &longest, &list, &count, &error);
        if (error == ignored) return;  // the one code this curve's kind may answer: no length
        if (error != KERNEL_OK) {
            // Points off the curve: their feet on it, and the request again.
            for (double* point : {from, to}) {
                const std::int32_t none = 0;
                const double no_direction[3] = {0, 0, 0};
                std::int32_t hits = 0, points = 0, parameters = 0, failed = 0;
                double parameter = 0.0, foot[3] = {};
                kernel_entry_021(point, &curve, &none, nullptr, nullptr, no_direction, &hits,
                                 &points, &parameters, &parameter, foot, &failed);
                for (std::int32_t made : {hits, points, parameters})
                    if (made != 0) kernel_entry_086(&made, &failed);
                // If the projection fails, the point stays as given and the second request is made
                // with it unchanged.
                if (failed == KERNEL_OK) std::copy(foot, foot + 3, point);
            }
            // Cleared so that the tag handled after the guard can only come from the second
            // request.
            list = 0;
            kernel_entry_168(&curve, from, to, &chord, &angle, &longest, &list, &count, &error);
            if (error == ignored) return;
            if (error != KERNEL_OK) (void)check_kernel_status(&error);
        }
        if (count < 2) return;
        std::vector<double> points(static_cast<std::size_t>(3 * count));
        const std::int32_t first = 1, values = 3 * count;
        // The kernel list is indexed from 1 and holds three reals to a point.
        kernel_list_reals_get(&list, &first, &values, points.data(), &error);
        // Chord lengths are added up: points (0,0,0), (3,4,0) and (3,4,2) give 5 + 2 = 7. The sum
        // can fall slightly short of the true arc length, within what LENGTH_CHORD and
        // LENGTH_ANGLE allow.
        for (std::int32_t k = 1; k < count; ++k)
            *length += std::sqrt(squared(&points[static_cast<std::size_t>(3 * (k - 1))],
                                         &points[static_cast<std::size_t>(3 * k)]));
    });
    // Reached after a normal finish, an early return from the lambda and a jump alike, so the list
    // is disposed of on every path.
    if (list != 0) {
        std::int32_t error = 0;
        kernel_entry_086(&list, &error);
    }
    return finished ? 1 : 0;
}

// Gives the record's ends as fractions of the curve, by distance on a line, by angle on a circle
// or ellipse, and by length on the other curves. The range is preset to the whole curve, and that
// is what remains after a kernel error, a negligible span or an unsupported kind.
void kernel_curve_range(std::int32_t curve, const double start[3], const double end[3],
                        std::int32_t position, double range[2]) {
    range[0] = 0.0;
    range[1] = 1.0;
    const std::int32_t flag = 0;
    std::int32_t basis = 0, kind = 0, sense = 1, error = 0;
    double a[3] = {}, b[3] = {}, t0 = 0.0, t1 = 0.0;
    kernel_entry_175(&curve, &flag, &basis, &kind, a, &t0, b, &t1, &sense, &error);
    if (error != KERNEL_OK) {
        (void)check_kernel_status(&error);
        return;
    }
    const double span = std::fabs(t1 - t0);
    if (span <= CURVE_SPAN_TOLERANCE) return;
    double s_point[3], e_point[3];
    record_scaled(start, s_point);
    record_scaled(end, e_point);
    const double tolerance = kernel_tolerance_squared();
    // The position is consulted only in the branch that measures lengths; lines, circles and
    // ellipses are computed from the points regardless of it.
    const bool whole_start = position == RECORD_STARTS_CURVE || position == RECORD_WHOLE_CURVE;
    const bool whole_end = position == RECORD_ENDS_CURVE || position == RECORD_WHOLE_CURVE;

    if (kind == KERNEL_LINE) {
        // Distance from the start over the span, which relies on a line's parameter being its
        // length: with a span of 10, ends 2 and 7 away give (0.2, 0.7). A distance has no sign, so
        // the points are taken to lie on the end's side of the start.
        range[0] = std::sqrt(squared(s_point, a)) / span;
        range[1] = std::min(1.0, std::sqrt(squared(e_point, a)) / span);
        return;
    }
    if (kind == KERNEL_CIRCLE || kind == KERNEL_ELLIPSE) {
        std::int32_t frame_kind = 0;
        double centre[3] = {}, first[3] = {}, second[3] = {}, radius_1 = 0.0, radius_2 = 0.0;
        // The frame is asked of the basis curve, while the ends a and b came from the curve
        // itself, which may be only a piece of it.
        kernel_entry_193(&basis, &frame_kind, centre, first, second, &radius_1, &radius_2,
                         &error);
        if (error != KERNEL_OK) {
            (void)check_kernel_status(&error);
            return;
        }
        // Rows of the frame: the first axis (a circle's direction at its parameter 0, an
        // ellipse's major axis), the second, the normal.
        double matrix[9], normal[3];
        double x_axis[3], half_a = radius_1, half_b = radius_1;
        // The two vectors mean different things by kind: for a circle the normal and then the x
        // axis, for an ellipse the major and then the minor axis, whose cross product gives the
        // normal.
        if (kind == KERNEL_CIRCLE) {
            std::copy(first, first + 3, normal);
            std::copy(second, second + 3, x_axis);
        } else {
            std::copy(first, first + 3, x_axis);
            normal[0] = first[1] * second[2] - first[2] * second[1];
            normal[1] = first[2] * second[0] - first[0] * second[2];
            normal[2] = first[0] * second[1] - first[1] * second[0];
            half_b = radius_2;
        }
        const double y_axis[3] = {normal[1] * x_axis[2] - normal[2] * x_axis[1],
                                  normal[2] * x_axis[0] - normal[0] * x_axis[2],
                                  normal[0] * x_axis[1] - normal[1] * x_axis[0]};
        std::copy(x_axis, x_axis + 3, matrix);
        std::copy(y_axis, y_axis + 3, matrix + 3);
        std::copy(normal, normal + 3, matrix + 6);
        double a0 = 0.0, turn = RANGE_FULL_TURN;
        // A curve of a full turn keeps a0 = 0 and is measured from the frame's x axis. A shorter
        // one is measured from its own start: ends at 300 and 60 degrees give -240, corrected to a
        // turn of 120.
        if (span < RANGE_FULL_TURN - CURVE_SPAN_TOLERANCE) {
            a0 = frame_angle(centre, matrix, a, half_a, half_b);
            const double a1 = frame_angle(centre, matrix, b, half_a, half_b);
            turn = a1 - a0;
            if (turn <= 0.0) turn += RANGE_FULL_TURN;
        }
        double ends[2] = {frame_angle(centre, matrix, s_point, half_a, half_b),
                          frame_angle(centre, matrix, e_point, half_a, half_b)};
        for (double& angle : ends) {
            // An angle below the curve's start belongs to the next turn. On the arc from 300 to 60
            // degrees, record ends at 330 and 30 become 330 and 390, hence (30/120, 90/120) =
            // (0.25, 0.75). The tolerant comparison keeps an angle a rounding error under the
            // start from being thrown a full turn ahead.
            std::int32_t below = 0;
            const std::int32_t sense_below = 1, tolerance_kind = 0;
            (void)compare_with_tolerance(&angle, &a0, &sense_below, &tolerance_kind, &below);
            if (below == 1) angle += RANGE_FULL_TURN;
        }
        range[0] = (ends[0] - a0) / turn;
        range[1] = (ends[1] - a0) / turn;
        // An end on the curve's start seam, after the record's start, is the curve's end.
        if (range[1] <= range[0]) range[1] += RANGE_FULL_TURN / turn;
        // On a partial arc the added turn overshoots: with a turn of 120 degrees an end at 0
        // becomes 3, which is cut back to 1.
        range[1] = std::min(range[1], 1.0);
        return;
    }
    if (kind == KERNEL_CURVE_OTHER || kind == KERNEL_BCURVE || kind == KERNEL_SPCURVE ||
        kind == KERNEL_BOUNDED_CURVE) {
        // Fractions count from the end where the curve begins in its own sense, so with any sense
        // other than 1 the kernel's two ends change roles.
        const double* near_end = sense == 1 ? a : b;
        const double* far_end = sense == 1 ? b : a;
        const LengthRange along{curve, kind, near_end};
        bool failed = false;
        const double total = length_from_start(along, far_end, &failed);
        // No usable length leaves an empty range (0, 0) and not the preset whole one. Only a
        // failed measurement is reported; a length of zero passes silently.
        if (failed || total <= 0.0) {
            if (failed) report_warning(__FILE__, __LINE__, "No length of kernel curve %d.", curve);
            range[0] = range[1] = 0.0;
            return;
        }
        // A start known or found to be on the curve's beginning is set to exactly 0, without
        // asking the kernel for a length between coincident points.
        const double s = whole_start || squared(s_point, near_end) <= tolerance
                             ? 0.0
                             : length_from_start(along, s_point, &failed);
        // The far end is tested before the near one: on a closed curve both are the same point,
        // and the record's end there must mean the total length and not 0. An end on the near end
        // alone keeps e at 0.
        double e = 0.0;
        if (whole_end || squared(e_point, far_end) <= tolerance)
            e = total;
        else if (squared(e_point, near_end) > tolerance)
            e = length_from_start(along, e_point, &failed);
        range[0] = s / total;
        range[1] = std::min(1.0, e / total);
        return;
    }
    report_error(__FILE__, __LINE__, "No range on kernel curve %d of kind %d.", curve, kind);
}

// Maps the record's ends to parameters and then to fractions of the entity's range. They are not
// put in order, so a record running against the curve gets a range whose first value is the
// larger. If a projection fails, the range stays (0, 1) and abort is set.
void curve_entity_range(entity_tag curve, const double start[3], const double end[3],
                        double range[2], std::int32_t* abort) {
    range[0] = 0.0;
    range[1] = 1.0;
    double t0 = 0.0, t1 = 0.0, a[3] = {}, b[3] = {};
    if (!entity_curve_header(curve, &t0, &t1, a, b)) return;
    if (std::fabs(t1 - t0) <= CURVE_SPAN_TOLERANCE) return;
    double params[2] = {};
    const double* ends[2] = {start, end};
    for (int k = 0; k < 2; ++k) {
        double point[3];
        record_scaled(ends[k], point);
        // An end that meets a curve end takes that end's parameter directly, which gives an exact
        // fraction and saves a projection.
        if (coincide(point, a)) {
            params[k] = t0;
        } else if (coincide(point, b)) {
            params[k] = t1;
        } else if (!entity_parameter(curve, point, &params[k], abort)) {
            return;
        }
    }
    normalised(params[0], params[1], t0, t1, range);
}

// Finds the candidate that carries the record, first by shared ends and then by distance to the
// record's middle point, and computes the record's range on it. Returns 0 when no candidate
// qualifies; the range is then still (0, 1).
entity_tag record_curve_match_range(const entity_tag* candidates, std::int32_t count,
                                    std::int32_t kind, std::int32_t doubles_count,
                                    const double* doubles, double range[2],
                                    std::int32_t* abort) {
    range[0] = 0.0;
    range[1] = 1.0;
    double start[3], end[3], s_point[3], e_point[3];
    (void)record_end_points(kind, doubles_count, doubles, start, end);
    record_scaled(start, s_point);
    record_scaled(end, e_point);
    std::vector<entity_tag> kept, all;
    for (std::int32_t k = 0; k < std::min(count, MATCH_CANDIDATES_MOST); ++k) {
        const entity_tag candidate = candidates[k];
        double t0 = 0.0, t1 = 0.0, a[3] = {}, b[3] = {};
        if (candidate == 0 || !entity_curve_header(candidate, &t0, &t1, a, b)) continue;
        all.push_back(candidate);
        // One shared end in either direction is enough to keep a candidate, since the record may
        // cover only part of the curve or run against it.
        if (coincide(a, s_point) || coincide(a, e_point) || coincide(b, s_point) ||
            coincide(b, e_point))
            kept.push_back(candidate);
    }
    // A record lying inside a curve touches neither of its ends, so when no candidate shares an
    // end all of them go on to the distance test.
    if (kept.empty()) kept = all;
    if (kept.empty()) return 0;
    // A single remaining candidate is accepted without checking its distance.
    entity_tag chosen = kept.size() == 1 ? kept[0] : 0;
    if (chosen == 0) {
        double middle[3];
        record_mid_point(start, end, kind, doubles_count, doubles, middle);
        // Starting from the limit makes the strict comparison below do two jobs: it rejects curves
        // at MATCH_DISTANCE or farther, and among equally near ones it keeps the earliest.
        double best = MATCH_DISTANCE;
        for (const entity_tag candidate : kept) {
            const double tolerance = NEAREST_POINT_TOLERANCE;
            const double iterations = NEAREST_POINT_ITERATIONS, samples = CURVE_QUERY_SAMPLES;
            double nearest[3] = {}, t = 0.0;
            std::int32_t status = 0;
            geometry_query_eight(middle, &candidate, &tolerance, &iterations, &samples, nearest,
                                 &t, &status);
            if (status == NEAREST_POINT_FAILED) {
                pending_status_report();
                projection_stop_now();
                *abort = 1;
                return 0;
            }
            const double distance = std::sqrt(squared(nearest, middle));
            if (distance < best) {
                best = distance;
                chosen = candidate;
            }
        }
        if (chosen == 0) return 0;
    }
    double t0 = 0.0, t1 = 0.0, a[3] = {}, b[3] = {};
    (void)entity_curve_header(chosen, &t0, &t1, a, b);
    double p = 0.0, q = 0.0;
    // Here a failed projection still returns the chosen curve, with the range at (0, 1), so the
    // caller has to look at abort and not only at the returned tag.
    if (!entity_parameter(chosen, s_point, &p, abort) ||
        !entity_parameter(chosen, e_point, &q, abort))
        return chosen;
    if (!entity_closed(chosen)) {
        // On an open curve the direction of the record is given up: the range is put in ascending
        // order, unlike in curve_entity_range.
        if (p > q) std::swap(p, q);
    } else {
        // A parameter on the seam goes to the end of the curve that makes the range the short
        // way round.
        const double half = 0.5 * (t1 - t0);
        const auto on_seam = [&](double t) {
            return std::fabs(t - t0) <= PROJECTION_SEAM_TOLERANCE ||
                   std::fabs(t - t1) <= PROJECTION_SEAM_TOLERANCE;
        };
        // With the range 0 to 1, p on the seam and q = 0.8, p moves to 1 and the result is (0.8,
        // 1) and not (0, 0.8); with q = 0.3, p goes to 0. If both are on the seam, neither is
        // moved.
        if (on_seam(p) && !on_seam(q)) p = q - t0 > half ? t1 : t0;
        if (on_seam(q) && !on_seam(p)) q = p - t0 > half ? t1 : t0;
        if (p > q) std::swap(p, q);
    }
    normalised(p, q, t0, t1, range);
    return chosen;
}
