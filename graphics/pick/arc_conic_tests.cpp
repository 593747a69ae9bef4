// The drawing tests of circular arcs and conics, and the representative points of every curve
// family (curve_tests.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/curve_chords.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/view_boxes.h"

namespace {
// The mirrored view turns an angle a into MIRROR_TURN - a.
constexpr double MIRROR_TURN = 3.141592653589793;
// The arc and the conic test both compare their sweep with a full turn by this kind, so they close
// their chains on the same criterion.
constexpr std::int32_t FULL_TURN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// The representative point lies half way through the parameter interval.
constexpr double HALF_WAY = 0.5;
// In order: the two ends of the parameter interval, the three centre coordinates and the sizes a
// and b.
constexpr std::int32_t CONIC_VALUES = 7;

// The chord count of an arc, clamped while still a double so that a huge radius or a sweep that
// is not a number never becomes an integer it cannot be.
std::int32_t arc_chord_count(double radius, double sweep, bool full) {
    // A chord lies about r * step^2 / 8 off the circle, so a count growing with the square root of
    // the radius keeps that gap constant. Radius 4 and sweep pi, at density 1.5 and factor 1, give
    // 2 * pi * 1.5 = 9.42, hence 9 chords. The absolute value admits arcs that run backwards.
    const double chords =
        std::fabs(std::sqrt(radius) * sweep * ARC_CHORD_DENSITY * view_chord_factor());
    std::int32_t n = chords <= CURVE_CHORD_LIMIT ? static_cast<std::int32_t>(chords)
                                                 : static_cast<std::int32_t>(CURVE_CHORD_LIMIT);
    // The comparison above is false for such a value and gave it the limit; zero sends it to the
    // floors instead.
    if (!(chords >= 0.0)) n = 0;  // not a number
    // Two chords of a full circle would run out and back along one diameter; three enclose an
    // area.
    if (full && n < 3) n = 3;
    return std::max(n, 2);
}

// The device arc of software viewing: an untilted view and a circle wholly inside the window.
bool device_arc_taken(const double arc[6], std::int32_t chords, double point_out[3]) {
    const display_matrix matrix = display_matrix_get();
    const double* m = matrix.m;
    // These two elements mix depth into the window's x and y. With both near zero a circle stays a
    // circle there. The negated form also refuses a value that is not a number.
    if (!(std::fabs(m[2]) < ARC_TILT_LIMIT && std::fabs(m[5]) < ARC_TILT_LIMIT)) return false;
    double centre[3], radius = 0.0;
    // Both refusals come before anything is drawn or point_out is written, so the caller can go on
    // to chords.
    if (arc_window_fit(arc + 2, &arc[5], centre, &radius) == 0) return false;
    double rotation = 0.0;
    // The two elements are the sine and cosine of the view's turn, each times the view's scale,
    // which does not affect the angle.
    angle_of_vector_2d(&m[3], &m[4], &rotation);
    double start = 0.0, end = 0.0;
    if (m[8] > ARC_TILT_LIMIT) {
        start = arc[0] + rotation;
        end = arc[1] + rotation;
    } else {
        // Mirroring reverses the direction, so the arc's start becomes the device's end. A quarter
        // from 0 to pi/2 with no rotation gets end = pi and start = pi - pi/2 = pi/2.
        end = MIRROR_TURN - arc[0] - rotation;
        start = end - (arc[1] - arc[0]);
    }
    device_arc(centre, &radius, &start, &end, &chords);
    // The point reported is the end of the arc as the device drew it, in window coordinates; in a
    // mirrored view that is the image of arc[0].
    point_out[0] = centre[0] + radius * std::cos(end);
    point_out[1] = centre[1] + radius * std::sin(end);
    point_out[2] = centre[2];
    // No move or line was issued for this arc, so the current point has to be set by hand.
    viewing_current_point_set(point_out);
    return true;
}

// The conic of a sub-kind word: below the parabola's an ellipse, above it a hyperbola.
std::int32_t conic_subkind(std::int32_t word) {
    if (word < CONIC_PARABOLA) return CONIC_ELLIPSE;
    return word == CONIC_PARABOLA ? CONIC_PARABOLA : CONIC_HYPERBOLA;
}

// The record form of a conic given as (class, sub-kind) and its seven values: the frame rows of
// the identity, since the conic lies in the plane of the current placement.
struct ConicRecord {
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    ConicRecord(const std::int32_t* given_header, const double* given) {
        header[CURVE_HEADER_CLASS] = CLASS_CONIC.value;
        // Only the second word of the given header is read; the class is set here whatever the
        // caller passed.
        header[CURVE_HEADER_SUBTYPE] = conic_subkind(given_header[1]);
        // The sub-kind is stored twice because the conic routines, conic_device_draw among them,
        // read it from this later word.
        header[CURVE_RECORD_CONIC_SUBKIND] = header[CURVE_HEADER_SUBTYPE];
        std::copy(given, given + CONIC_VALUES, geometry);
        // The diagonal of a 3 by 3 matrix stored by rows is four elements apart; the other six
        // keep their initial zeros.
        for (std::int32_t k = 0; k < 3; ++k) geometry[CURVE_RECORD_CONIC_FRAME + 4 * k] = 1.0;
    }
};

// The point in the window, or the fallback when it lies outside.
void representative(const double at[3], const double fallback[3], double point_out[3]) {
    double projected[3];
    std::int32_t inside = 0;
    display_project_point(at, projected, &inside);
    // The fallback is copied without projection, so the caller must give it in the same terms as a
    // projected point.
    const double* chosen = inside != 0 ? projected : fallback;
    std::copy(chosen, chosen + 3, point_out);
}
// The representative point of a curve in record form, whose point routine is given.
void record_midpoint(void (*point_at)(std::int32_t*, double*, const double*, double*),
                     std::int32_t* header, double* geometry, const double fallback[3],
                     double point_out[3]) {
    const double middle = (geometry[0] + geometry[1]) * HALF_WAY;
    double at[3];
    point_at(header, geometry, &middle, at);
    representative(at, fallback, point_out);
}
}  // namespace

#ifdef MDDXF_TEST_HOOKS
// Zero means that no factor was given, so setting zero brings back the view's own.
static constinit double chord_factor_given = 0.0;
void view_chord_factor_set(double factor) {
    chord_factor_given = factor;
}
#endif
double view_chord_factor() {
#ifdef MDDXF_TEST_HOOKS
    if (chord_factor_given != 0.0) return chord_factor_given;
#endif
    return view_mapping_get().dash_units[0];
}

// Tries three ways in turn: the whole arc to a device that does its own viewing, an arc already
// fitted to the window, then software chords. The values are start angle, end angle, centre and
// radius. The result is 0 on every path; whether something was hit is told by hit_out alone.
std::int32_t pick_test_arc(const double arc[6], double point_out[3], std::int32_t* hit_out) {
    // An arc with no visible part leaves these zeros in place, unlike a conic, which leaves the
    // caller's point.
    point_out[0] = point_out[1] = point_out[2] = 0.0;
    const double a0 = arc[0], r = arc[5];
    const double centre[3] = {arc[2], arc[3], arc[4]};
    curve_style_scope style;
    // Here the device transforms the arc, so the point stays in model coordinates and the hit is
    // set without a window test.
    if (device_draws_arcs() != 0 && curve_style_scope::solid() && device_does_viewing() != 0) {
        viewing_arc_emit(arc, display_matrix_get());
        point_out[0] = centre[0] + r * std::cos(arc[1]);
        point_out[1] = centre[1] + r * std::sin(arc[1]);
        point_out[2] = centre[2];
        *hit_out = 1;
        return 0;
    }
    *hit_out = 0;
    // Negated so that a radius equal to the tolerance, a negative one or one that is not a number
    // is also drawn as its centre.
    if (!(r > tolerance_length_get())) {
        arc_centre_point_output(arc, point_out, hit_out);
        return 0;
    }
    double sweep = arc[1] - a0;
    // The replacement is a positive turn even for a large negative sweep: from 0.5 to -6.5 the
    // sweep -7 becomes 2 pi, starting at 0.5.
    if (!(std::fabs(sweep) <= ARC_SWEEP_LIMIT)) sweep = CURVE_FULL_TURN;
    std::int32_t full = 0;
    const std::int32_t kind = FULL_TURN_TOLERANCE_KIND;
    within_tolerance(&sweep, &CURVE_FULL_TURN, &kind, &full);
    std::int32_t chords = arc_chord_count(r, sweep, full != 0);
    // Reached with such a device only when it does not do the viewing, so the arc must be fitted
    // to the window first.
    if (device_draws_arcs() != 0 && curve_style_scope::solid() &&
        device_arc_taken(arc, chords, point_out)) {
        *hit_out = 1;
        return 0;
    }

    // Software chords: the sine and cosine advanced by a fixed rotation.
    const double step = sweep / chords;
    const double step_cos = std::cos(step), step_sin = std::sin(step);
    double sin_a = std::sin(a0), cos_a = std::cos(a0);
    chord_chain chain(hit_out, point_out);
    // The length callback reads sin_a and cos_a by reference. They must still hold the start angle
    // when it runs, and the loop below overwrites them.
    chain.begin(
        [&] {
            double length = 0.0;
            dash_arc_length(&chords, centre, &r, &sin_a, &cos_a, &step_sin, &step_cos, &length);
            return length;
        },
        full != 0 ? CHORD_CHAIN_CLOSED : CHORD_CHAIN_OPEN);
    double point[3] = {centre[0] + r * cos_a, centre[1] + r * sin_a, centre[2]};
    chain.move(point);
    for (std::int32_t i = 1; i <= chords; ++i) {
        // The new sine is held back because the cosine on the next line still needs the old one.
        const double next_sin = sin_a * step_cos + cos_a * step_sin;
        cos_a = cos_a * step_cos - sin_a * step_sin;
        sin_a = next_sin;
        point[0] = centre[0] + r * cos_a;
        point[1] = centre[1] + r * sin_a;
        chain.line(point);
    }
    chain.end();
    return 0;
}

// Offers the conic to the device as rational pieces first and otherwise draws chords at equal
// parameter steps. point_out is not cleared, so a conic outside the window leaves it as it was.
std::int32_t pick_test_conic(const std::int32_t* header, const double* geometry,
                             double point_out[3], std::int32_t* hit_out) {
    ConicRecord record(header, geometry);
    curve_style_scope style;
    if (curve_style_scope::solid() && device_draws_rational_conics() != 0) {
        std::int32_t done = 0;
        conic_device_draw(record.header, record.geometry, point_out, hit_out, &done);
        // When done stays 0 the device routine has written neither the point nor the hit, and the
        // chords start afresh.
        if (done != 0) return 0;
    }
    const double t0 = geometry[0], t1 = geometry[1];
    const double factor = view_chord_factor();
    std::int32_t chords = 0;
    conic_chord_count(record.header, record.geometry, &factor, &chords);
    // A count of zero would divide by zero in the step and draw nothing after the move.
    chords = std::max(chords, 1);
    const double step = (t1 - t0) / chords;
    std::int32_t closure = CHORD_CHAIN_OPEN;
    // Only an ellipse's parameter is an angle; a parabola whose interval happens to be 2 pi long
    // does not return to its start.
    if (record.header[CURVE_RECORD_CONIC_SUBKIND] == CONIC_ELLIPSE) {
        const double sweep = t1 - t0;
        std::int32_t full = 0;
        const std::int32_t kind = FULL_TURN_TOLERANCE_KIND;
        within_tolerance(&sweep, &CURVE_FULL_TURN, &kind, &full);
        if (full != 0) closure = CHORD_CHAIN_CLOSED;
    }
    chord_chain chain(hit_out, point_out);
    // conic_view_length walks the same count and step from t0, so it measures the very chords
    // drawn below.
    chain.begin(
        [&] {
            double length = 0.0;
            conic_view_length(record.header, record.geometry, &chords, &step, &length);
            return length;
        },
        closure);
    double t = t0, point[3];
    conic_point_at(record.header, record.geometry, &t, point);
    chain.move(point);
    for (std::int32_t i = 1; i <= chords; ++i) {
        t += step;
        conic_point_at(record.header, record.geometry, &t, point);
        chain.line(point);
    }
    chain.end();
    return 0;
}

// With angles 0 to pi, centre (1, 0) and radius 2, the middle pi/2 gives (1, 2), which is then
// projected.
std::int32_t pick_test_arc_midpoint(const double arc[6], const double fallback[3],
                                    double point_out[3]) {
    const double middle = (arc[0] + arc[1]) * HALF_WAY;
    const double at[3] = {arc[2] + arc[5] * std::cos(middle), arc[3] + arc[5] * std::sin(middle),
                          arc[4]};
    representative(at, fallback, point_out);
    return 0;
}

// The given values are put into record form because conic_point_at reads the frame and sub-kind
// from there. A parabola from -1 to 3 with a = 2 is taken at t = 1, the point (0.5, 1).
std::int32_t pick_test_conic_midpoint(const std::int32_t* header, const double* geometry,
                                      const double fallback[3], double point_out[3]) {
    const ConicRecord record(header, geometry);
    const double middle = (geometry[0] + geometry[1]) * HALF_WAY;
    double at[3];
    conic_point_at(record.header, record.geometry, &middle, at);
    representative(at, fallback, point_out);
    return 0;
}

// The curve already comes in record form, so its arrays go to the point routine unchanged.
std::int32_t pick_test_piecewise_midpoint(std::int32_t* header, double* geometry,
                                          const double fallback[3], double point_out[3]) {
    record_midpoint(piecewise_point_at, header, geometry, fallback, point_out);
    return 0;
}

// Differs from the piecewise case only in the point routine; the interval is again the first two
// geometry values.
std::int32_t pick_test_bspline_midpoint(std::int32_t* header, double* geometry,
                                        const double fallback[3], double point_out[3]) {
    record_midpoint(spline_record_point_at, header, geometry, fallback, point_out);
    return 0;
}
