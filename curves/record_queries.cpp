// What display and picking ask of a curve in record form (curve_header and curve_geometry) beyond
// its point: the point with its tangent, a conic's second derivative, the weight of its rational
// quadratic span and the chords it is drawn with, Bezier sub-segments, the points and frames of
// a surface swept by turning a profile about an axis, and the circle through three piecewise
// curves. The piecewise spans themselves are selected and differentiated in piecewise.cpp.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "runtime/helpers.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

namespace {

// Geometry layouts of the record form: a line's two points, an arc's and a conic's frame rows.
constexpr std::int32_t LINE_START = 2;
// A line's start fills entries 2 to 4 and its end entries 5 to 7. Entries 0 and 1 are left for the
// parameter range, which the conic and piecewise queries below read from there.
constexpr std::int32_t LINE_END = 5;
constexpr std::int32_t ARC_RADIUS = 5;
// Nine doubles stored by rows, entries 6 to 14. The columns are the arc's axes, so a local vector
// (1, 0, 0) comes out as entries 6, 9 and 12.
constexpr std::int32_t ARC_MATRIX = 6;
constexpr std::int32_t CONIC_A = 5;
constexpr std::int32_t CONIC_B = 6;
constexpr std::int32_t CONIC_MATRIX = 7;
// This one indexes the integer header, unlike the constants above it, which index the geometry
// doubles.
constexpr std::int32_t CONIC_SUBKIND_WORD = 16;
// Parameters of Bezier sub-segments count as equal under the base tolerance.
constexpr std::int32_t PARAMETER_KIND = TOLERANCE_BASE_KIND;

// matrix (rows) times the vector.
void matrix_apply(const double* matrix, const double* local, double* out) {
    // The output must not share storage with the local vector, because out[0] is written before
    // the later rows read local[0].
    for (int r = 0; r < 3; ++r)
        out[r] =
            matrix[3 * r] * local[0] + matrix[3 * r + 1] * local[1] + matrix[3 * r + 2] * local[2];
}

double length_of(const double* v) {
    double out = 0.0;
    vec3_norm(v, &out);
    return out;
}

// The class a record answers as: a compound curve as the arc or line it stands for.
std::int32_t record_class(const std::int32_t* header) {
    std::int32_t class_code = header[CURVE_HEADER_CLASS];
    if (class_code != CLASS_COMPOUND.value) return class_code;
    // A compound record carries no line or arc class of its own, so the entity behind its tag is
    // asked. The flag starts at 0, which means line.
    std::int32_t arc = 0;
    entity_is_circular(static_cast<std::uint32_t>(header[CURVE_HEADER_TAG]), &arc);
    return arc != 0 ? CLASS_ARC.value : CLASS_LINE.value;
}

}  // namespace

// ---- Points with tangents -----------------------------------------------------------------------

void line_point_tangent_at(const double* geometry, const double* t, double* point,
                           double* tangent) {
    // The tangent is computed first because the point is built from it. It is the whole vector
    // from start to end, not a unit one, so t = 0 gives the start and t = 1 the end, and other
    // values run on along the line. From (1, 2, 3) to (4, 0, 3) the tangent is (3, -2, 0), and t =
    // 0.3 gives (1.9, 1.4, 3).
    for (int c = 0; c < 3; ++c) {
        tangent[c] = geometry[LINE_END + c] - geometry[LINE_START + c];
        point[c] = geometry[LINE_START + c] + *t * tangent[c];
    }
}

void arc_point_tangent_at(const std::int32_t* header, const double* geometry, const double* angle,
                          double* point, double* tangent) {
    arc_point_at(header, geometry, angle, point);
    const double r = geometry[ARC_RADIUS];
    // Derivative of (r cos, r sin, 0) with respect to the angle in radians, so its length is the
    // radius. Only the axes are applied, since a fixed centre adds nothing to a derivative.
    const double local[3] = {-r * std::sin(*angle), r * std::cos(*angle), 0.0};
    matrix_apply(geometry + ARC_MATRIX, local, tangent);
}

void conic_tangent_at(const std::int32_t* header, const double* geometry, const double* t,
                      double* out) {
    const double a = geometry[CONIC_A], b = geometry[CONIC_B], u = *t;
    // The parabola (u * u / a, u) and the hyperbola ((a / b) * sqrt(u * u + b * b), u) both use
    // the second coordinate as their parameter, so its derivative is preset to 1. The ellipse
    // overwrites it, and an unknown subkind clears it to give a zero tangent.
    double local[3] = {0.0, 1.0, 0.0};
    switch (header[CONIC_SUBKIND_WORD]) {
        case CONIC_ELLIPSE:
            local[0] = -a * std::sin(u);
            local[1] = b * std::cos(u);
            break;
        case CONIC_PARABOLA:
            local[0] = 2.0 * u / a;
            break;
        case CONIC_HYPERBOLA:
            // Divides by b, so a hyperbola needs b other than zero. The parabola needs only a
            // other than zero and does not read b.
            local[0] = (a / b) * u / std::sqrt(u * u + b * b);
            break;
        default:
            local[1] = 0.0;
            break;
    }
    matrix_apply(geometry + CONIC_MATRIX, local, out);
}

void conic_point_tangent_at(const std::int32_t* header, const double* geometry, const double* t,
                            double* point, double* tangent) {
    conic_point_at(header, geometry, t, point);
    conic_tangent_at(header, geometry, t, tangent);
}

void conic_second_derivative_at(const std::int32_t* header, const double* geometry, const double* t,
                                double* out) {
    const double a = geometry[CONIC_A], b = geometry[CONIC_B], u = *t;
    // Preset to zero because the second coordinate of a parabola and a hyperbola is linear in u
    // and has no second derivative.
    double local[3] = {0.0, 0.0, 0.0};
    switch (header[CONIC_SUBKIND_WORD]) {
        case CONIC_ELLIPSE:
            local[0] = -a * std::cos(u);
            local[1] = -b * std::sin(u);
            break;
        case CONIC_PARABOLA:
            local[0] = 2.0 / a;
            break;
        case CONIC_HYPERBOLA:
            // Derivative of (a / b) * u / sqrt(u * u + b * b), with the factors of b gathered. For
            // a = 2 and b = 1 it is 2 at the vertex and falls off on both sides.
            local[0] = a * b / std::pow(u * u + b * b, 1.5);
            break;
        default:
            break;
    }
    matrix_apply(geometry + CONIC_MATRIX, local, out);
}

// The record keeps the knots and points of one span as a window and evaluates from it while the
// parameter stays inside. Header and geometry are therefore not const: moving to another span
// updates the record, and one record must not be shared by concurrent calls.
void spline_point_tangent_at(std::int32_t* header, double* geometry, const double* t_in,
                             double* point, double* tangent) {
    double t = *t_in;
    // A closed spline is reduced by its period of 1 before the span test, on a local copy, so the
    // caller's parameter is unchanged.
    if (header[CURVE_HEADER_SPLINE_CLOSED] != 0) {
        const double period = 1.0;
        angle_reduce_period(&t, &period);
    }
    const std::int32_t k = header[CURVE_HEADER_SPLINE_DEGREE] + 1;
    // The current span lies between the two middle knots of the window, entries 3 and 4 for a
    // cubic (k = 4). Both ends count as inside, so a parameter on a knot does not force a new
    // window.
    const double start = geometry[SPLINE_KNOT_WINDOW + k - 1];
    const double end = geometry[SPLINE_KNOT_WINDOW + k];
    if (header[CURVE_HEADER_SPLINE_SPAN] < 0 || t < start || t > end)
        spline_span_locate(header, geometry, &t);
    const std::int32_t degree = k - 1;
    double value[4], derivative[4];
    evaluate_spline_span(&degree, geometry + SPLINE_KNOT_WINDOW, geometry + SPLINE_POINT_WINDOW, &t,
                         value, derivative);
    // The span evaluates to homogeneous values, coordinates already multiplied by the weight. With
    // C = N / w, the quotient rule gives C' = (N' - C * w') / w, which is why the point must be
    // ready before the tangent.
    const double w = value[3];
    for (int c = 0; c < 3; ++c) {
        point[c] = value[c] / w;
        tangent[c] = (derivative[c] - point[c] * derivative[3]) / w;
    }
}

void curve_record_point_tangent_at(std::int32_t* header, double* geometry, const double* t,
                                   double* point, double* tangent) {
    switch (record_class(header)) {
        // These classes return with both outputs untouched, so the caller's arrays keep whatever
        // they held.
        case 1:
        case 4:
        case 7:
            return;
        case CLASS_LINE.value:
            line_point_tangent_at(geometry, t, point, tangent);
            return;
        case CLASS_ARC.value:
            arc_point_tangent_at(header, geometry, t, point, tangent);
            return;
        case CLASS_CONIC.value:
            conic_point_tangent_at(header, geometry, t, point, tangent);
            return;
        case CLASS_PIECEWISE.value:
            piecewise_hermite_evaluate(header, geometry, t, point, tangent);
            return;
        case CLASS_SPLINE.value:
            spline_point_tangent_at(header, geometry, t, point, tangent);
            return;
        default:
            // Any other class is answered as a fixed point held in the first three geometry
            // doubles. The parameter is ignored and the tangent is zero.
            std::copy(geometry, geometry + 3, point);
            std::fill(tangent, tangent + 3, 0.0);
            return;
    }
}

// ---- Conic spans and chords ---------------------------------------------------------------------

void conic_segment_weight(const std::int32_t* header, const double* geometry, double* weight) {
    // The span's middle control point is where the two end tangents meet. The conic's own point at
    // the middle parameter then fixes the weight, since only one weight draws the curve through
    // it.
    const double t0 = geometry[0], t1 = geometry[1], middle = 0.5 * (t0 + t1);
    double p0[3], d0[3], p2[3], d2[3], m[3], meeting[3];
    conic_point_tangent_at(header, geometry, &t0, p0, d0);
    conic_point_tangent_at(header, geometry, &t1, p2, d2);
    conic_point_at(header, geometry, &middle, m);
    std::int32_t status = 0;
    // Gives the meeting point a defined value before the intersection is tried. The status is not
    // consulted afterwards.
    vec3_copy(p0, meeting);
    line_line_intersect(p0, d0, p2, d2, &status, meeting);
    *weight = conic_middle_weight(p0, meeting, p2, m);
}

std::int32_t chord_count_of(double size, double scale) {
    const double count = std::trunc(size * scale * CHORD_FACTOR + CHORD_ADDEND);
    // The test comes before the cast because converting a double too large for the integer type is
    // undefined. Writing it as a negated comparison lets a NaN take this branch as well.
    if (!(count <= CHORD_LIMIT)) return CHORD_CAP;  // also a count that is not a number
    // A zero size could truncate to no chords at all, so at least one is returned.
    return std::max(1, static_cast<std::int32_t>(count));
}

// The bound of the second derivative is taken where the conic bends most within its range.
void conic_chord_count(const std::int32_t* header, const double* geometry, const double* scale,
                       std::int32_t* count) {
    // A chord over a parameter step h strays from the curve by about h * h / 8 times the second
    // derivative. The number of chords for a given error thus grows with the range times the
    // square root of that derivative, the size passed on below.
    const double t0 = geometry[0], t1 = geometry[1];
    double t = 0.0;
    switch (header[CONIC_SUBKIND_WORD]) {
        case CONIC_ELLIPSE:
            angle_pick_of_two(&t0, &t1, &t);
            break;
        case CONIC_HYPERBOLA: {
            double vertex = 0.0;
            std::int32_t inside = 0;
            const std::int32_t kind = PARAMETER_KIND;
            param_snap_into_range(&vertex, geometry, &kind, &inside);
            // Away from the vertex the bending falls steadily, so the range end nearer to 0 bends
            // most. For -3 to -1.5 that is -1.5.
            t = inside != 0 ? vertex : (std::fabs(t0) < std::fabs(t1) ? t0 : t1);
            break;
        }
        default:
            break;  // a parabola bends most at its vertex, t = 0
    }
    double second[3];
    conic_second_derivative_at(header, geometry, &t, second);
    *count = chord_count_of(std::sqrt(length_of(second)) * (t1 - t0), *scale);
}

// ---- Bezier sub-segments ------------------------------------------------------------------------

void bezier_split_at(const std::int32_t* degree, const double* points, const double* u,
                     double* left, double* right) {
    // De Casteljau's construction in one work array. The input is copied first, so either output
    // may overwrite the points. The degree must be below BEZIER_MAX_POINTS. All four homogeneous
    // coordinates are blended alike, which keeps the split exact for rational segments.
    const std::int32_t p = *degree;
    double work[4 * BEZIER_MAX_POINTS];
    std::copy(points, points + 4 * (p + 1), work);
    for (int c = 0; c < 4; ++c) left[c] = work[c];
    for (int c = 0; c < 4; ++c) right[4 * p + c] = work[4 * p + c];
    for (std::int32_t level = 1; level <= p; ++level) {
        // Going upwards, entry j + 1 still holds the previous level when entry j is replaced. A
        // downward loop would mix levels.
        for (std::int32_t j = 0; j + level <= p; ++j)
            for (int c = 0; c < 4; ++c)
                work[4 * j + c] = (1.0 - *u) * work[4 * j + c] + *u * work[4 * (j + 1) + c];
        // The first point of each level belongs to the left part and the last to the right part.
        // For one coordinate 0, 2, 3, 4 split at 0.5 the levels are 1, 2.5, 3.5, then 1.75, 3,
        // then 2.375, giving left 0, 1, 1.75, 2.375 and right 2.375, 3, 3.5, 4.
        for (int c = 0; c < 4; ++c) {
            left[4 * level + c] = work[c];
            right[4 * (p - level) + c] = work[4 * (p - level) + c];
        }
    }
}

void bezier_segment_extract(const std::int32_t* point_count, const double* full, const double* sub,
                            const double* points, double* out) {
    const std::int32_t n = *point_count, degree = n - 1;
    const std::int32_t kind = PARAMETER_KIND;
    // Ends that agree within tolerance are not cut, which avoids splitting off a sliver. The full
    // range must have a length other than zero for the fractions below.
    std::int32_t starts = 0, ends = 0;
    within_tolerance(&sub[0], &full[0], &kind, &starts);
    within_tolerance(&sub[1], &full[1], &kind, &ends);
    const double length = full[1] - full[0];
    double left[4 * BEZIER_MAX_POINTS], right[4 * BEZIER_MAX_POINTS];
    if (starts != 0 && ends != 0) {
        std::copy(points, points + 4 * n, out);
        return;
    }
    if (starts != 0) {
        const double u = (sub[1] - full[0]) / length;
        bezier_split_at(&degree, points, &u, out, right);
        return;
    }
    if (ends != 0) {
        const double u = (sub[0] - full[0]) / length;
        bezier_split_at(&degree, points, &u, left, out);
        return;
    }
    // Cut at the far end first, then at the near end within the part kept.
    const double far = (sub[1] - full[0]) / length;
    bezier_split_at(&degree, points, &far, left, right);
    // The part kept covers full[0] to sub[1], so the near fraction is taken over that length and
    // not the full one. For [2.5, 3.5] out of [2, 4] the far cut is at 0.75 and the near cut at
    // 0.5 / 1.5, one third.
    const double near = (sub[0] - full[0]) / (sub[1] - full[0]);
    double discarded[4 * BEZIER_MAX_POINTS];
    bezier_split_at(&degree, left, &near, discarded, out);
}

// ---- Surfaces of revolution ---------------------------------------------------------------------

void revolved_point_turn(const revolution_record* record, const double* angle,
                         const double* profile_point, double* out) {
    // The rotation matrix turns about the origin, so the point is first taken relative to the axis
    // point and moved back afterwards.
    double rotation[9], offset[3], turned[3];
    mat3_rotation_axis_angle(record->axis, angle, rotation);
    vec3_sub(profile_point, record->axis_point, offset);
    mat3_mul_vec(offset, rotation, turned);
    vec3_add(turned, record->axis_point, out);
}

void revolved_point_at(curve_record_point_fn profile_point, const revolution_record* record,
                       const double* parameters, double* out) {
    // The first parameter is a fraction of the profile's interval, the second the turning angle.
    // The profile evaluator is passed in and receives the profile's own parameter.
    const double t =
        record->interval[0] + parameters[0] * (record->interval[1] - record->interval[0]);
    double point[3];
    profile_point(record->header, record->geometry, &t, point);
    revolved_point_turn(record, &parameters[1], point, out);
}

void revolved_frame_turn(const revolution_record* record, const double* parameters,
                         const double* profile_point, const double* profile_tangent, double* point,
                         double* tangent, double* around, double* normal) {
    double rotation[9], offset[3], turned[3];
    mat3_rotation_axis_angle(record->axis, &parameters[1], rotation);
    vec3_sub(profile_point, record->axis_point, offset);
    mat3_mul_vec(offset, rotation, turned);
    vec3_add(turned, record->axis_point, point);
    // The tangent is a direction, so it is turned but not shifted by the axis point.
    mat3_mul_vec(profile_tangent, rotation, tangent);
    // Derivative by the angle for a unit axis: its length is the distance from the axis, and it
    // vanishes on the axis.
    vec3_cross(record->axis, turned, around);
    std::int32_t ok = 0;
    vec3_unit_cross(tangent, around, &ok, normal);
    if (ok) return;
    // The point lies on the axis: the normal leans away from the axis, inwards past the middle
    // of the profile, and is the axis itself when the tangent runs along it.
    double away[3];
    // Stands in for the direction around, which has no length here. Where the profile leaves the
    // axis, nearby points lie on the side the tangent leans to. Where it arrives, they lie on the
    // opposite side, hence the change of sign in the second half. For axis z and tangent (1, 0, 1)
    // it is (0, 1, 0).
    vec3_cross(record->axis, tangent, away);
    if (parameters[0] > 0.5)
        for (double& c : away) c = -c;
    vec3_unit_cross(tangent, away, &ok, normal);
    if (!ok) vec3_copy(record->axis, normal);
}

void revolved_frame_at(const revolution_record* record, const double* parameters, double* point,
                       double* tangent, double* around, double* normal) {
    const double span = record->interval[1] - record->interval[0];
    const double t = record->interval[0] + parameters[0] * span;
    double profile_point[3], profile_tangent[3];
    curve_record_point_tangent_at(record->header, record->geometry, &t, profile_point,
                                  profile_tangent);
    // Chain rule: an interval from 2 to 6 makes the tangent four times as long. A reversed
    // interval also turns it round, and the normal computed from it.
    for (double& c : profile_tangent) c *= span;  // with respect to u
    revolved_frame_turn(record, parameters, profile_point, profile_tangent, point, tangent, around,
                        normal);
}

// ---- The circle through three piecewise curves ------------------------------------------------

void piecewise_circle_three(std::int32_t* const* headers, double* const* geometries,
                            const double* fraction, double* frame, double* sweep, double* centre,
                            double* radius) {
    double points[3][3];
    for (int k = 0; k < 3; ++k) {
        // The first two geometry doubles are the curve's own range, so one fraction means a
        // different parameter on each curve. With a range of 1 to 3, the fraction 0.25 gives 1.5.
        const double* range = geometries[k];
        const double t = range[0] + *fraction * (range[1] - range[0]);
        piecewise_point_at(headers[k], geometries[k], &t, points[k]);
    }
    std::int32_t status = 0;
    circle_through_three_points(points[0], points[1], points[2], frame, sweep, centre, radius,
                                &status);
    // Status 0 means the circle was found. Otherwise the failure is only reported, and this
    // function sets none of the four results itself.
    if (status == 0) return;
    counted_string message{};
    counted_set(message, status == 3 ? "The points of the three curves lie on one line"
                                     : "Two of the three curves meet at the point taken");
    report_error_array(&message);
}
