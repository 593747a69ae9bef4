// Curve extraction from the kernel: a kernel curve or edge becomes a curve evaluator of the curve
// layer. Lines, circles and ellipses become exact records (kinds 3, 5 and 6); B-splines records
// of kind 9 with their knots and weighted control points; a curve on a basis curve is followed to
// its basis; any other curve is evaluated by the kernel itself (kind 10) or, when the caller
// gives a tolerance, approximated by a B-spline. Kernel entries are called directly with the
// caller's error word, so a failure leaves its code there and makes no record. Kernel lengths
// are multiplied by the first unit factor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
constexpr double FULL_TURN = 2.0 * std::numbers::pi;  // added to wrap an arc's end
// The most control points a spline record holds (less the points a periodic spline repeats).
constexpr std::int64_t CONTROL_POINT_LIMIT = 2147483600;

// Kernel lengths and points are multiplied by this factor on the way into a record and divided by
// it on the way back to the kernel. Both factors start at 1 because unit_factors_get fills two
// values; the second is dropped here.
double model_unit_factor() {
    double first = 1.0, second = 1.0;
    unit_factors_get(&first, &second);
    return first;
}
// With a factor of 1 this serves as a plain copy of three doubles, which is how the builders use
// it for centres and starts.
void scaled(const double* from, double factor, double* to) {
    for (std::int32_t k = 0; k < 3; ++k) to[k] = from[k] * factor;
}
// Normalises v in place; false (v untouched) when its length is within the length tolerance.
bool normalised(double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= tolerance_length_get()) return false;
    for (std::int32_t k = 0; k < 3; ++k) v[k] /= length;
    return true;
}
// The result must not overlap either input: out[0] is written before a[0] and b[0] are read for
// the other components. Callers that keep two axes in one array of six write the product to the
// second half.
void cross_product(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// The tolerance is absolute, not relative to the size of the parameters, and it serves both for
// unit ranges and for angles in radians.
bool near(double a, double b) {
    return std::fabs(a - b) <= CURVE_PARAMETER_TOLERANCE;
}
// Zero means that no list was made and is skipped. The deletion has an error word of its own, so
// cleaning up after a failure cannot replace the code the caller is to see.
void list_delete(std::int32_t list) {
    std::int32_t ignored = 0;
    if (list != 0) kernel_entry_088(&list, &ignored);
}
}  // namespace

// ---- Builders ----------------------------------------------------------------------------------

// An evaluator of the curve layer over a copy of the data, with the header this layer fills.
template <typename Data>
static curve_evaluator* evaluator_make(std::int32_t kind, const Data& data, double start,
                                       double span, std::int32_t closed) {
    // The data goes to the heap because the evaluator keeps the pointer beyond this call. If the
    // evaluator cannot be made, the copy still belongs to this function and is freed below.
    auto* copy = static_cast<Data*>(guarded_malloc(sizeof(Data), "curve data"));
    if (copy == nullptr) return nullptr;
    *copy = data;
    curve_evaluator* evaluator = curve_evaluator_from_data(kind, copy);
    if (evaluator == nullptr) {
        guarded_free(copy, "curve data");
        return nullptr;
    }
    evaluator->start = start;
    evaluator->span = span;
    evaluator->closed = closed;
    return evaluator;
}

// The direction is stored at its full length, not as a unit vector, so a parameter counts
// multiples of it: direction (10, 0, 0) at parameter 0.5 lies 5 from the start.
curve_evaluator* line_evaluator_make(const double* start, const double* direction,
                                     double start_parameter, double span) {
    curve_line_data data{};
    scaled(start, 1.0, data.start);
    scaled(direction, 1.0, data.direction);
    return evaluator_make(CLASS_LINE.value, data, start_parameter, span, 0);
}

curve_evaluator* arc_evaluator_make(const double* centre, const double* axes, double radius,
                                    double t0, double t1) {
    // The end must not lie before the start, or the span would be negative. With t0 = 5 and t1 = 1
    // the end becomes about 7.283 and the span about 2.283. One turn at most is added, and equal
    // ends stay a span of 0.
    if (t1 < t0) t1 += FULL_TURN;
    curve_arc_data data{};
    data.start_angle = t0;
    data.end_angle = t1;
    scaled(centre, 1.0, data.centre);
    data.radius = radius;
    // The axes come as six doubles, two unit vectors one after the other. They are stored
    // multiplied by the radius, so a reader who wants unit axes has to divide by it again, as
    // kernel_conic_record_of_entity does.
    scaled(axes, radius, data.u);
    scaled(axes + 3, radius, data.v);
    return evaluator_make(CLASS_ARC.value, data, t0, t1 - t0, 1);
}

// Works like the arc builder, including the wrap of the end, but each axis has its own semi-axis
// length: a goes with the first three doubles of axes and b with the last three.
curve_evaluator* conic_evaluator_make(const double* centre, const double* axes, double a, double b,
                                      double t0, double t1) {
    if (t1 < t0) t1 += FULL_TURN;
    curve_conic_data data{};
    data.start = t0;
    data.end = t1;
    data.s1 = a;
    data.s2 = b;
    data.subkind = CONIC_ELLIPSE;
    scaled(centre, 1.0, data.centre);
    scaled(axes, a, data.u);
    scaled(axes + 3, b, data.v);
    return evaluator_make(CLASS_CONIC.value, data, t0, t1 - t0, 1);
}

// True when one of the first items of the integer list is the periodic code.
static bool list_marks_periodic(std::int32_t list, std::int32_t count, std::int32_t items,
                                std::int32_t* error) {
    bool periodic = false;
    // List positions start at 1. The loop ends at the first error, and the answer then means
    // nothing, so callers test the error word before they use it.
    for (std::int32_t position = 1; position <= std::min(count, items) && *error == 0; ++position) {
        std::int32_t code = 0;
        const std::int32_t one = 1;
        kernel_entry_123(&list, &position, &one, &code, error);
        if (code == KERNEL_PERIODIC) periodic = true;
    }
    return periodic;
}

// Builds the evaluator that leaves evaluation to the kernel. The data holds the tag answered by
// entry 027 instead of the caller's curve, and the interval the kernel reports for it; the
// caller's interval becomes the start and span in the header.
curve_evaluator* kernel_curve_evaluator_make(std::int32_t curve, const double* interval,
                                             std::int32_t* error) {
    curve_kernel_data data{};
    kernel_entry_027(&curve, &data.kernel_tag, error);
    if (*error != 0) return nullptr;
    std::int32_t list = 0, count = 0;
    kernel_entry_097(&data.kernel_tag, &data.interval[0], &data.interval[1], &list, &count, error);
    if (*error == 0) data.closed = list_marks_periodic(list, count, count, error) ? 1 : 0;
    // The list is deleted whether or not reading it succeeded, before the error word decides if an
    // evaluator is made.
    list_delete(list);
    curve_evaluator* evaluator = *error == 0
                                     ? evaluator_make(CURVE_KIND_KERNEL, data, interval[0],
                                                      interval[1] - interval[0], data.closed)
                                     : nullptr;
    // Without an evaluator nothing owns the tag from entry 027, so it is deleted here with a
    // separate error word. An error already set is kept; CURVE_NOT_MADE stands for the case where
    // the kernel succeeded but the evaluator could not be made.
    if (evaluator == nullptr) {
        std::int32_t ignored = 0;
        kernel_entry_086(&data.kernel_tag, &ignored);
        if (*error == 0) *error = CURVE_NOT_MADE;
    }
    return evaluator;
}

namespace {
// The spline data the kernel answers: three lists and the sizes.
struct SplineLists {
    // The struct owns these three lists and its destructor deletes them, so it is passed by
    // reference; a copy would delete the same lists twice.
    std::int32_t controls = 0, knots = 0, codes = 0;
    std::int32_t dimension = 0, order = 0, count = 0, code_count = 0;
    ~SplineLists() {
        list_delete(controls);
        list_delete(knots);
        list_delete(codes);
    }
};
}  // namespace

static void spline_lists_get(std::int32_t curve, std::int32_t curve_class, double tolerance,
                             SplineLists& lists, std::int32_t* error) {
    // A B-spline curve hands over its own data and the tolerance plays no part. Any other curve is
    // approximated by entry 162 within the tolerance, which is first multiplied by the kernel
    // length factor.
    if (curve_class == KERNEL_BCURVE) {
        kernel_entry_165(&curve, &lists.controls, &lists.dimension, &lists.order, &lists.count,
                         &lists.knots, &lists.codes, &lists.code_count, error);
        return;
    }
    const double within = tolerance * kernel_length_factor();
    const std::int32_t no_options = 0;
    kernel_entry_162(&curve, &within, &no_options, nullptr, &lists.controls, &lists.dimension,
                     &lists.order, &lists.count, &lists.knots, &lists.codes, &lists.code_count,
                     error);
}

// Reads the knots into the record's buffer (room for count + 2 order) and normalises them over
// the domain; answers the domain's ends and, for a periodic spline, the control points to repeat.
static void spline_knots_read(const SplineLists& lists, bool periodic, double* knots, double* first,
                              double* last, std::int32_t* repeat, std::int32_t* error) {
    const std::int32_t order = lists.order, count = lists.count;
    const std::int32_t one = 1;
    *repeat = 0;
    if (periodic) {
        // For a periodic spline count + 1 knots are read, the ends of count intervals.
        // periodic_knots_complete then extends them in the same buffer and sets how many control
        // points must be repeated.
        const std::int32_t period_knots = count + 1;
        kernel_entry_124(&lists.knots, &one, &period_knots, knots, error);
        if (*error != 0) return;
        periodic_knots_complete(knots, count, order, repeat);
    } else {
        const std::int32_t all = order + count;
        kernel_entry_124(&lists.knots, &one, &all, knots, error);
        if (*error != 0) return;
    }
    // The repeated points count as control points from here on, so the knot total is count +
    // repeat + order. The domain ends are taken before normalising, since afterwards they would no
    // longer be the kernel's parameters. With order 4, count 4 and knots 0 0 0 0 2 2 2 2, they are
    // knots[3] = 0 and knots[4] = 2.
    const std::int32_t total = count + *repeat + order;
    *first = knots[order - 1];
    *last = knots[count + *repeat];
    // The position counts from 1, so order names knots[order - 1], the start of the domain.
    const std::int32_t first_position = order;
    params_normalise(&first_position, &total, knots, knots);
}

// Reads the control points as (w s x, w s y, w s z, w), periodic ones repeated at the end.
static void spline_points_read(const SplineLists& lists, std::int32_t repeat, double* points,
                               std::int32_t* error) {
    const double s = model_unit_factor();
    for (std::int32_t k = 0; k < lists.count && *error == 0; ++k) {
        // The fourth value starts at 1 so that a point of dimension 3, which fills three values,
        // has a defined weight.
        double value[4] = {0.0, 0.0, 0.0, 1.0};
        // The controls lie in one flat list with positions from 1: with dimension 4, the point k =
        // 2 starts at position 9.
        const std::int32_t position = 1 + k * lists.dimension;
        kernel_entry_124(&lists.controls, &position, &lists.dimension, value, error);
        // The coordinates are multiplied by the weight and the unit factor, the weight by neither.
        // With dimension 4, values (1, 2, 3, 0.5) and a factor of 1000, the stored point is (500,
        // 1000, 1500, 0.5).
        const double w = lists.dimension == 4 ? value[3] : 1.0;
        for (std::int32_t c = 0; c < 3; ++c) points[4 * k + c] = w * s * value[c];
        points[4 * k + 3] = w;
    }
    // A periodic spline closes by having its first points again after the last one. The copy is of
    // finished points, so weight and unit factor are already in them.
    for (std::int32_t k = 0; k < 4 * repeat; ++k) points[4 * lists.count + k] = points[k];
}

// Makes a spline record of a kernel curve: it reads the lists, checks the sizes, fills knot and
// point buffers and wraps the record in an evaluator. A B-spline curve keeps its kernel parameters
// and follows the interval; an approximated curve runs over [0, 1] as a whole, and the interval is
// not used for it.
curve_evaluator* kernel_spline_evaluator(std::int32_t curve, const double* interval,
                                         double tolerance, std::int32_t* error) {
    std::int32_t record[3] = {}, words = 0;
    const std::int32_t key = 3;
    kernel_entry_102(&curve, &key, record, &words, error);
    if (*error != 0) return nullptr;
    const std::int32_t curve_class = record[2];
    // Declared before the first call that can fill it, so that each return below deletes whatever
    // lists were made.
    SplineLists lists;
    spline_lists_get(curve, curve_class, tolerance, lists, error);
    if (*error != 0) return nullptr;
    // The first two codes at most are examined. With no codes the list is not read and the spline
    // counts as not periodic.
    const bool periodic =
        lists.code_count > 0 && list_marks_periodic(lists.codes, lists.code_count, 2, error);
    if (*error != 0) return nullptr;
    if (lists.order > CURVE_ORDER_LIMIT) {
        *error = CURVE_ORDER_TOO_HIGH;
        return nullptr;
    }
    // Order and count are checked before they size the buffers and index the knots: knots[order -
    // 1] needs an order of at least 1. For a periodic spline the limit drops by the order to leave
    // space for repeated points. An order below 1 or fewer points than the order gives the same
    // error code as too many points.
    if (CONTROL_POINT_LIMIT - (periodic ? lists.order : 0) < lists.count || lists.order < 1 ||
        lists.count < lists.order) {
        *error = CURVE_TOO_MANY_POINTS;
        return nullptr;
    }
    // The final knot total is count + repeat + order, so this room suffices while repeat does not
    // exceed the order. For count 6 and order 4 it is 14 entries; with 3 repeated points, 13 knots
    // and 9 points are used.
    const std::int32_t room = lists.count + 2 * lists.order;
    auto* knots = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(room * sizeof(double)), "spline knots"));
    auto* points = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(4 * room * sizeof(double)), "spline points"));
    double first = 0.0, last = 1.0;
    std::int32_t repeat = 0;
    if (knots != nullptr && points != nullptr) {
        // The knots have to be read first, because they determine how many control points the
        // second call repeats.
        spline_knots_read(lists, periodic, knots, &first, &last, &repeat, error);
        if (*error == 0) spline_points_read(lists, repeat, points, error);
    }
    // The count given to the record includes the repeated points, so code that indexes its knots
    // by count needs no special case for periodic splines.
    const spline_counts counts = {lists.count + repeat, lists.order, periodic ? 1 : 0};
    spline_record* spline = knots != nullptr && points != nullptr && *error == 0
                                ? spline_record_make(&counts, knots, points)
                                : nullptr;
    // The buffers are freed here when no record was made from them; once a record exists they are
    // left to it.
    if (spline == nullptr) {
        guarded_free(knots, "spline knots");
        guarded_free(points, "spline points");
        if (*error == 0) *error = CURVE_NOT_MADE;
        return nullptr;
    }
    // The kernel's three-dimensional points are weighted 1: the record is non-rational.
    if (lists.dimension == 3) spline->polynomial = 1;
    // These values stay for an approximated curve, whose knots were normalised to [0, 1].
    double start = 0.0, span = 1.0;
    if (curve_class == KERNEL_BCURVE) {
        // The record runs over the kernel's parameters: the caller's interval where it differs
        // from the domain, else the domain.
        const bool inside = !near(interval[0], first) || !near(interval[1], last);
        start = inside ? interval[0] : first;
        span = inside ? interval[1] - interval[0] : last - first;
        // Undoes the normalising so that the record's parameters equal the kernel's. For a domain
        // from 2 to 6 a knot at 0.5 goes back to 2 + 0.5 * 4 = 4. A domain that already is [0, 1]
        // needs no change.
        if (!near(first, 0.0) || !near(last, 1.0))
            for (std::int32_t k = 0; k < spline->count + spline->order; ++k)
                spline->knots[k] = first + spline->knots[k] * (last - first);
    }
    curve_evaluator* evaluator = spline_evaluator_make(spline);
    if (evaluator == nullptr) {
        *error = CURVE_NOT_MADE;
        return nullptr;
    }
    evaluator->start = start;
    evaluator->span = span;
    return evaluator;
}

// ---- Curve records -----------------------------------------------------------------------------

namespace {
// What entry 193 answers of a curve.
struct CurveFrame {
    std::int32_t kind = 0;
    // The meaning depends on the kind. For a line, first is the direction; for a circle it is the
    // normal, with first_length the radius; for an ellipse, first and second are the axis
    // directions with their semi-axis lengths. All are in kernel units.
    double point[3] = {}, first[3] = {}, second[3] = {};
    double first_length = 0.0, second_length = 0.0;
};
}  // namespace

// The end of a curve at a flag: its parameter (found for a given point) and point (times s).
static void curve_end(std::int32_t curve, std::int32_t flag, double default_parameter,
                      double* point, double* parameter, std::int32_t* error) {
    const double s = model_unit_factor();
    // With flag 1 the point is the input and the parameter the result; the point goes to the
    // kernel in kernel lengths. With any other flag the parameter is the input and the point is
    // overwritten.
    if (flag == 1) {
        double kernel_point[3];
        scaled(point, 1.0 / s, kernel_point);
        kernel_entry_107(&curve, kernel_point, parameter, error);
        return;
    }
    // Flag 0 replaces the caller's parameter by the default. Flags such as 2 and -2 keep it, and
    // the point is evaluated there.
    if (flag == 0) *parameter = default_parameter;
    double at[3] = {};
    const std::int32_t no_derivatives = 0;
    kernel_entry_113(&curve, parameter, &no_derivatives, at, error);
    if (*error == 0) scaled(at, s, point);
}

// Follows a bounded curve to its basis, with the interval limited to the bounds, by calling
// curve_record_of_entity again. A basis that is itself bounded is followed in the same way.
static curve_evaluator* basis_record(std::int32_t curve, const std::int32_t* end_flags,
                                     double tolerance, double* points, double* interval,
                                     std::int32_t* error) {
    std::int32_t basis = 0, space_curve = 0, surface = 0;
    double u0 = 0.0, u1 = 0.0;
    kernel_entry_197(&curve, &basis, &u0, &u1, &space_curve, &surface, error);
    if (*error != 0) return nullptr;
    // An end that is open or beyond the bounds moves to the bound: for bounds 0 to 2, an interval
    // from -1 to 5 becomes 0 to 2. The caller's interval is changed in place.
    if (end_flags[0] == 0 || interval[0] < u0) interval[0] = u0;
    if (end_flags[1] == 0 || interval[1] > u1) interval[1] = u1;
    // The ends are now known parameters, so the flags become 2 or -2. The sign is kept because
    // exact_record builds a line from the end points for positive flags and from the kernel's own
    // point and direction otherwise.
    const std::int32_t flags[2] = {end_flags[0] < 0 ? -2 : 2, end_flags[1] < 0 ? -2 : 2};
    curve_evaluator* record =
        curve_record_of_entity(basis, flags, tolerance, points, interval, error);
    // Only the lack of an exact form leads to the fallback; other errors go back to the caller
    // unchanged. The code must be cleared first, as the kernel calls below share the error word
    // and would look failed.
    if (record != nullptr || *error != CURVE_NO_EXACT_RECORD) return record;
    *error = 0;
    return tolerance != 0.0 ? kernel_spline_evaluator(curve, interval, tolerance, error)
                            : kernel_curve_evaluator_make(basis, interval, error);
}

static curve_evaluator* exact_record(std::int32_t curve, const CurveFrame& frame,
                                     const std::int32_t* end_flags, double tolerance,
                                     const double* points, const double* interval,
                                     std::int32_t* error) {
    const double s = model_unit_factor();
    switch (frame.kind) {
        case KERNEL_LINE: {
            double start[3], direction[3];
            // With positive flags the line runs from end point to end point, so its parameters 0
            // and 1 are the two ends. Otherwise it keeps the kernel's point and direction, both
            // scaled, and with them the kernel's parameters.
            if (end_flags[0] >= 1)
                scaled(points, 1.0, start);
            else
                scaled(frame.point, s, start);
            if (end_flags[1] >= 1)
                for (std::int32_t k = 0; k < 3; ++k) direction[k] = points[3 + k] - start[k];
            else
                scaled(frame.first, s, direction);
            return line_evaluator_make(start, direction, 0.0, 1.0);
        }
        case KERNEL_CIRCLE: {
            double at_zero[3] = {};
            const double zero = 0.0;
            const std::int32_t no_derivatives = 0;
            // The frame of a circle gives a normal but no direction for angle 0. The point at
            // parameter 0, less the centre, supplies it, so that the record's angles agree with
            // the kernel's parameters.
            kernel_entry_113(&curve, &zero, &no_derivatives, at_zero, error);
            if (*error != 0) return nullptr;
            double axes[6], centre[3];
            for (std::int32_t k = 0; k < 3; ++k) axes[k] = at_zero[k] - frame.point[k];
            normalised(axes);
            // The normal comes first in the product to keep the turning sense: normal (0, 0, 1)
            // and first axis (1, 0, 0) give the second axis (0, 1, 0). Swapped operands would make
            // the arc run backwards.
            cross_product(frame.first, axes, axes + 3);
            normalised(axes + 3);
            scaled(frame.point, s, centre);
            return arc_evaluator_make(centre, axes, frame.first_length * s, interval[0],
                                      interval[1]);
        }
        case KERNEL_ELLIPSE: {
            double axes[6], centre[3];
            scaled(frame.first, 1.0, axes);
            scaled(frame.second, 1.0, axes + 3);
            normalised(axes);
            normalised(axes + 3);
            scaled(frame.point, s, centre);
            return conic_evaluator_make(centre, axes, frame.first_length * s,
                                        frame.second_length * s, interval[0], interval[1]);
        }
        case KERNEL_BCURVE:
            return kernel_spline_evaluator(curve, interval, tolerance, error);
        default:
            *error = CURVE_NO_EXACT_RECORD;
            return nullptr;
    }
}

// Finds the kind of the curve, settles both ends and then builds the record. Points and interval
// are input and output: according to the flags, each end's parameter is found from its point or
// its point from its parameter. Points are in model lengths, three doubles for each end.
curve_evaluator* curve_record_of_entity(std::int32_t curve, const std::int32_t* end_flags,
                                        double tolerance, double* points, double* interval,
                                        std::int32_t* error) {
    *error = 0;
    CurveFrame frame;
    kernel_entry_193(&curve, &frame.kind, frame.point, frame.first, frame.second,
                     &frame.first_length, &frame.second_length, error);
    if (*error != 0) return nullptr;
    // A bounded curve branches off before the ends are worked out, since its interval has to be
    // limited to the bounds first.
    if (frame.kind == KERNEL_BOUNDED_CURVE)
        return basis_record(curve, end_flags, tolerance, points, interval, error);
    // An open end defaults to a full turn for a circle or ellipse and to 1 for other kinds.
    const bool closed_kind = frame.kind == KERNEL_CIRCLE || frame.kind == KERNEL_ELLIPSE;
    curve_end(curve, end_flags[0], 0.0, points, &interval[0], error);
    if (*error == 0)
        curve_end(curve, end_flags[1], closed_kind ? FULL_TURN : 1.0, points + 3, &interval[1],
                  error);
    curve_evaluator* record =
        *error == 0 ? exact_record(curve, frame, end_flags, tolerance, points, interval, error)
                    : nullptr;
    // From here on the caller gets either a record or an error code: a missing record without a
    // code is given one, and a record made while a code was set is freed.
    if (*error == 0 && record == nullptr) *error = CURVE_NOT_MADE;
    if (*error != 0 && record != nullptr) {
        curve_evaluator_free(record);
        record = nullptr;
    }
    return record;
}

// ---- Edges and entities ------------------------------------------------------------------------

// Puts the spline's knots over [0, 1] (knot order - 1 at 0, knot count at 1) with the record's
// start and span, and cuts it to them when they are not the whole range.
static curve_evaluator* spline_over_unit_range(curve_evaluator* record) {
    // Knots and the header's start and span must be mapped together, or the evaluator would point
    // at another part of the spline. For a domain from 2 to 6, start 3 and span 2 become 0.25 and
    // 0.5, and the spline is cut to 0.25 to 0.75. The domain must not be empty, as its length is
    // the divisor.
    auto& spline = *static_cast<curve_spline_data*>(record->data)->spline;
    const double low = spline.knots[spline.order - 1], high = spline.knots[spline.count];
    const double range = high - low;
    for (std::int32_t k = 0; k < spline.count + spline.order; ++k)
        spline.knots[k] = (spline.knots[k] - low) / range;
    record->start = (record->start - low) / range;
    record->span /= range;
    if (near(record->start, 0.0) && near(record->span, 1.0)) return record;
    const double part[2] = {record->start, record->start + record->span};
    curve_evaluator* trimmed = curve_evaluator_trimmed(record, part);
    // The given record is used up on this path even when the cut fails, in which case the answer
    // is null. It is freed after the cut, which reads from it.
    curve_evaluator_free(record);
    return trimmed;
}

// Gets an edge's curve with its interval and sense, and makes a record whose header covers the
// edge. The interval it answers belongs to the record: [0, 1] for a spline, otherwise the kernel's
// parameters, limited to the bounds of a bounded curve.
curve_evaluator* kernel_edge_curve_evaluator(std::int32_t edge, const double* tolerance,
                                             double* interval, std::int32_t* sense,
                                             std::int32_t* error) {
    std::int32_t curve = 0, kind = 0, sense_word = 0;
    const std::int32_t flag = 1;
    double ends[6] = {};
    kernel_entry_175(&edge, &flag, &curve, &kind, ends, &interval[0], ends + 3, &interval[1],
                     &sense_word, error);
    if (*error != 0) return nullptr;
    *sense = sense_word != 0 ? 1 : -1;
    std::int32_t temporary = 0;
    // exact_record has no case for other kinds, and the fallback to approximation or kernel
    // evaluation lies on the path for bounded curves. Such a curve is therefore first given with
    // its interval to entry 081, whose answer takes its place.
    if (kind != KERNEL_LINE && kind != KERNEL_CIRCLE && kind != KERNEL_ELLIPSE &&
        kind != KERNEL_BCURVE && kind != KERNEL_BOUNDED_CURVE) {
        kernel_entry_081(&curve, &interval[0], &interval[1], &temporary, error);
        if (*error != 0) return nullptr;
        curve = temporary;
    }
    // Negative flags keep the given parameters and make a line use the kernel's point and
    // direction. The end points from entry 175, which are in kernel lengths, are overwritten with
    // scaled ones.
    const std::int32_t flags[2] = {-2, -2};
    curve_evaluator* record =
        curve_record_of_entity(curve, flags, *tolerance, ends, interval, error);
    if (record != nullptr && record->kind == CLASS_LINE.value) {
        // The line builder set the range 0 to 1, but this line has the kernel's parameters. An
        // edge from 0.2 to 0.5 needs start 0.2 and span 0.3.
        record->start = interval[0];
        record->span = interval[1] - interval[0];
    } else if (record != nullptr && record->kind == CLASS_SPLINE.value) {
        record = spline_over_unit_range(record);
        if (record == nullptr) *error = CURVE_NOT_MADE;
        interval[0] = 0.0;
        interval[1] = 1.0;
    }
    // The temporary curve is deleted after the record is finished, on success and failure alike,
    // with an error word that leaves the caller's code as it is.
    if (temporary != 0) {
        std::int32_t ignored = 0;
        kernel_entry_086(&temporary, &ignored);
    }
    return record;
}

curve_evaluator* entity_curve_evaluator(std::uint32_t entity, const double* tolerance,
                                        std::int32_t flag, double* interval, std::int32_t* sense,
                                        std::int32_t* error) {
    std::int32_t kernel_tag = 0;
    entity_first_data_word_v(&entity, &kernel_tag);
    curve_evaluator* record =
        kernel_edge_curve_evaluator(kernel_tag, tolerance, interval, sense, error);
    if (record == nullptr) return nullptr;
    double rotation[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double translation[3] = {};
    // The elements are taken row by row from a 4 by 4 matrix. The translation is the last column
    // divided by the last element: m[3] = 10 with m[15] = 2 gives 5. The rotation part is copied
    // without that division.
    if (is_proxy_handle(entity)) {
        placement_matrix placement;
        placement_copy(entity, &placement);
        const double* m = placement.element;
        for (std::int32_t row = 0; row < 3; ++row) {
            for (std::int32_t column = 0; column < 3; ++column)
                rotation[3 * row + column] = m[4 * row + column];
            translation[row] = m[4 * row + 3] / m[15];
        }
    } else if (flag != 1 || second_differs() == 0) {
        return record;
    }
    // With flag 0 only a proxy gets this far, so it is the proxy's placement that is converted, in
    // place, from system 3 to system 4.
    if (flag == 0) {
        matrix_convert(3, 4, rotation, rotation);
        coord_convert(3, 4, translation, translation);
    }
    curve_evaluator* placed = curve_evaluator_transform(record, rotation, translation);
    // The transform answers a separate evaluator, so the unplaced one is freed whether or not it
    // succeeded.
    curve_evaluator_free(record);
    if (placed == nullptr) *error = CURVE_NOT_MADE;
    return placed;
}
curve_evaluator* entity_curve_evaluator_converted(std::uint32_t entity, const double* tolerance,
                                                  double* interval, std::int32_t* sense,
                                                  std::int32_t* error) {
    return entity_curve_evaluator(entity, tolerance, 0, interval, sense, error);
}
curve_evaluator* entity_curve_evaluator_plain(std::uint32_t entity, const double* tolerance,
                                              double* interval, std::int32_t* sense,
                                              std::int32_t* error) {
    return entity_curve_evaluator(entity, tolerance, 1, interval, sense, error);
}

// Makes a new evaluator for part of a curve; the one passed in is left as it is and still belongs
// to the caller. Null means that the copy or cut failed or that the kind has no case here.
curve_evaluator* curve_evaluator_trimmed(const curve_evaluator* evaluator, const double* interval) {
    const double t0 = interval[0], t1 = interval[1];
    if (evaluator->kind == CLASS_SPLINE.value) {
        // The part between the two parameters, again over [0, 1]; open unless it is the whole
        // of a closed curve.
        spline_record* cut = spline_extract_range(
            static_cast<const curve_spline_data*>(evaluator->data)->spline, interval);
        return cut != nullptr ? spline_evaluator_make(cut) : nullptr;
    }
    curve_evaluator* copy = curve_evaluator_copy(evaluator);
    if (copy == nullptr) return nullptr;
    copy->start = t0;
    copy->span = t1 - t0;
    switch (copy->kind) {
        case CLASS_LINE.value: {
            auto& line = *static_cast<curve_line_data*>(copy->data);
            // The start point moves to t0 and the parameters begin again at 0, with the direction
            // unchanged. From x = 0 with direction 10, the part 0.2 to 0.5 starts at x = 2 with
            // span 0.3 and ends at 2 + 0.3 * 10 = 5.
            for (std::int32_t k = 0; k < 3; ++k) line.start[k] += t0 * line.direction[k];
            copy->start = 0.0;
            break;
        }
        case CLASS_ARC.value: {
            auto& arc = *static_cast<curve_arc_data*>(copy->data);
            // The angles are held in the data as well as in the header, so both must change
            // together. The copy took over the closed mark of the whole curve, which is set anew:
            // half a turn gives 0, a full turn 1.
            arc.start_angle = t0;
            arc.end_angle = t1;
            copy->closed = near(t1 - t0, FULL_TURN) ? 1 : 0;
            break;
        }
        case CLASS_CONIC.value: {
            auto& conic = *static_cast<curve_conic_data*>(copy->data);
            conic.start = t0;
            conic.end = t1;
            copy->closed = near(t1 - t0, FULL_TURN) ? 1 : 0;
            break;
        }
        case CURVE_KIND_KERNEL:
            break;
        default:
            curve_evaluator_free(copy);
            return nullptr;
    }
    return copy;
}

// ---- Entities of the curve layer ------------------------------------------------------------------

void kernel_conic_record_of_entity(std::uint32_t entity, double t0, double t1, double* record) {
    // The zeros come first so that the early returns below, for a curve without a record or one
    // that is neither arc nor conic, leave a defined record.
    std::fill(record, record + CONIC_PARAMS, 0.0);
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], from = 0.0, to = 0.0;
    kernel_curve_query_checked(entity_kernel_tag(entity), 0, &curve, &kind, start, &from, end, &to,
                               &sense);
    const std::int32_t flags[2] = {2, 2};
    double points[6] = {}, interval[2] = {t0, t1};
    std::int32_t error = 0;
    curve_evaluator* conic = curve_record_of_entity(curve, flags, 0.0, points, interval, &error);
    if (conic == nullptr) return;
    // The conic's centre, its two unit axes and semi-axes, and its interval.
    double centre[3], axes[6], a = 0.0, b = 0.0, first = 0.0, last = 0.0;
    if (conic->kind == CLASS_ARC.value) {
        // The stored axes carry the radius or semi-axis as their length, so dividing by it brings
        // back unit vectors. The angles are taken from the record because its builder may have
        // wrapped the end.
        const auto& arc = *static_cast<const curve_arc_data*>(conic->data);
        scaled(arc.centre, 1.0, centre);
        scaled(arc.u, 1.0 / arc.radius, axes);
        scaled(arc.v, 1.0 / arc.radius, axes + 3);
        a = b = arc.radius;
        first = arc.start_angle;
        last = arc.end_angle;
    } else if (conic->kind == CLASS_CONIC.value) {
        const auto& ellipse = *static_cast<const curve_conic_data*>(conic->data);
        scaled(ellipse.centre, 1.0, centre);
        scaled(ellipse.u, 1.0 / ellipse.s1, axes);
        scaled(ellipse.v, 1.0 / ellipse.s2, axes + 3);
        a = ellipse.s1;
        b = ellipse.s2;
        first = ellipse.start;
        last = ellipse.end;
    }
    curve_evaluator_free(conic);
    // A semi-axis still at 0 means that neither branch ran, for instance for a line, and that
    // centre and axes were not filled.
    if (a == 0.0) return;
    double normal[3];
    cross_product(axes, axes + 3, normal);
    const auto dot = [](const double* p, const double* q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    // Centre and end points are expressed in the conic's own axes, measured from the origin. A
    // circle of radius 2 about (5, 0, 0) in the x and y axes has x = 5 and y = 0; its point at
    // angle 0 is (7, 0) and at a quarter turn (5, 2).
    const double x = dot(centre, axes), y = dot(centre, axes + 3);
    const double values[CONIC_PARAMS] = {first,
                                         last,
                                         dot(centre, normal),
                                         x + a * std::cos(first),
                                         y + b * std::sin(first),
                                         x + a * std::cos(last),
                                         y + b * std::sin(last),
                                         x,
                                         y,
                                         a,
                                         b,
                                         0.0,
                                         1.0};
    std::copy(values, values + CONIC_PARAMS, record);
}

spline_record* curve_spline_from_kernel(const std::int32_t* kernel_curve, const double* interval,
                                        const std::int32_t* settings, std::int32_t* error_out) {
    double tolerance = 0.0;  // the session's curve setting holds a double
    // The setting arrives as a pointer to 32-bit integers, so its bytes are copied into a double
    // instead of being read through a converted pointer, which could break alignment and aliasing
    // rules.
    std::memcpy(&tolerance, settings, sizeof tolerance);
    *error_out = 0;
    curve_evaluator* evaluator =
        kernel_spline_evaluator(*kernel_curve, interval, tolerance, error_out);
    if (evaluator == nullptr) return nullptr;
    // The caller takes the spline over; the evaluator around it goes.
    auto* data = static_cast<curve_spline_data*>(evaluator->data);
    spline_record* spline = data->spline;
    // Must come before the evaluator is freed, so that the evaluator no longer refers to the
    // spline the caller now holds.
    data->spline = nullptr;
    curve_evaluator_free(evaluator);
    return spline;
}

void curve_evaluator_from_kernel(const std::uint32_t* entity, const std::int32_t* settings,
                                 curve_evaluator** evaluator_out, std::int32_t* sense_out,
                                 std::int32_t* error_out) {
    double tolerance = 0.0;  // the session's curve setting holds a double
    std::memcpy(&tolerance, settings, sizeof tolerance);
    // Receives the edge's interval and is then dropped; the evaluator has its own start and span.
    double interval[2] = {};
    *evaluator_out =
        entity_curve_evaluator_plain(*entity, &tolerance, interval, sense_out, error_out);
}

// A linked entity is judged by its linked class, a kernel curve by its kernel kind, and any other
// subtype answers 0. An ellipse answers 0 too, even with equal semi-axes, because the kind is
// compared and not the shape.
void entity_is_circular(std::uint32_t entity, std::int32_t* flag_out) {
    constexpr std::int32_t LINKED_SUBTYPE = 4, KERNEL_CURVE_SUBTYPE = 3, ARC_CLASS = 5;
    const entity_tag tag = entity;
    *flag_out = 0;
    const std::int32_t subtype = entity_subtype_code(&tag);
    if (subtype == LINKED_SUBTYPE) {
        std::int32_t linked_class = 0, linked_subtype = 0, w2 = 0, w3 = 0;
        link_class_get(&tag, &linked_class, &linked_subtype, &w2, &w3);
        *flag_out = linked_class == ARC_CLASS ? 1 : 0;
    } else if (subtype == KERNEL_CURVE_SUBTYPE) {
        *flag_out = get_entity_kind_code_p(&entity) == KERNEL_CIRCLE ? 1 : 0;
    }
}
