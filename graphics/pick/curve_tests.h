// The drawing tests of curves: a circular arc, a conic, a piecewise cubic curve and a rational
// B-spline drawn as chords through the display pipeline into the window of the current view; a
// chord that shows in the window is a hit, and the hit point is the window end of the last visible
// piece. The representative points give a picked curve its hit point: the middle of its whole
// parameter interval when that shows in the window. Chord counts follow the view's chord factor
// (view_chord_factor). Included through graphics/pick/pick.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/pick/primitive_tests.h"

// The chord factor of the current view: every chord count of the curve tests is proportional to it.
double view_chord_factor();
#ifdef MDDXF_TEST_HOOKS
// For tests: a chord factor in place of the view's (0, the start, takes the view's).
void view_chord_factor_set(double factor);
#endif

// Where the record form (curve_record_load) keeps a line's ends, an arc's frame rows, a conic's
// frame rows and a conic's sub-kind (header word).
constexpr std::int32_t CURVE_RECORD_LINE_ENDS = 2;
constexpr std::int32_t CURVE_RECORD_ARC_FRAME = 6;
constexpr std::int32_t CURVE_RECORD_CONIC_FRAME = 7;
constexpr std::int32_t CURVE_RECORD_CONIC_SUBKIND = 16;
constexpr double CURVE_FULL_TURN = 6.283185307179586;

// ---- Arcs and conics ---------------------------------------------------------------------------
// Arc chords per unit of sqrt(radius) x sweep x chord factor.
constexpr double ARC_CHORD_DENSITY = 1.5;
// More chords than this add nothing visible; counts are clamped to it while still doubles.
constexpr double CURVE_CHORD_LIMIT = 32767.0;
// A sweep beyond this (or one that is not a number) is drawn as a full turn from the start angle.
constexpr double ARC_SWEEP_LIMIT = 6.283185307179586;
// Below this the view does not tilt the arc's plane (|m13|, |m23| of the viewing transform), and
// above it the view is not mirrored (m33).
constexpr double ARC_TILT_LIMIT = 1.0e-9;

// The arc (start angle, end angle, centre x, y, z, radius, in the plane of the current placement):
// point_out is cleared, then receives the end of the last visible chord. With a device that
// draws arcs and a solid style, the device takes a whole arc when it applies the viewing (hit 1,
// the point its end), or, in software viewing, an arc of an untilted view whose circle lies wholly
// inside the window (hit 1, the point its end in window coordinates, also made the current
// point). A radius not above the length tolerance is tested as the centre point. Otherwise the
// chords: trunc(sqrt(r) |sweep| ARC_CHORD_DENSITY f), at least 3 for a full turn and 2 for any
// arc. Answers 0.
std::int32_t pick_test_arc(const double arc[6], double point_out[3], std::int32_t* hit_out);

// The conic of header (class word, sub-kind word: below 3 an ellipse, 3 a parabola, above 3 a
// hyperbola) and geometry (t0, t1, centre x, y, z, first and second size, in the plane of the
// current placement) between t0 and t1: with a solid style and a device that draws rational
// conics, the device takes it when it can; else conic_chord_count chords. The dash pattern of a
// full-turn ellipse is closed, any other open. point_out keeps its value unless a chord shows.
// Answers 0.
std::int32_t pick_test_conic(const std::int32_t* header, const double* geometry,
                             double point_out[3], std::int32_t* hit_out);

// The representative points: the point at the middle of the curve's parameter interval (for the
// arc the middle angle) projected into the window; the fallback when it lies outside. The conic in
// the form pick_test_conic takes; the piecewise curve and the spline in record form
// (curve_record_load). Answer 0.
std::int32_t pick_test_arc_midpoint(const double arc[6], const double fallback[3],
                                    double point_out[3]);
std::int32_t pick_test_conic_midpoint(const std::int32_t* header, const double* geometry,
                                      const double fallback[3], double point_out[3]);
std::int32_t pick_test_piecewise_midpoint(std::int32_t* header, double* geometry,
                                          const double fallback[3], double point_out[3]);
std::int32_t pick_test_bspline_midpoint(std::int32_t* header, double* geometry,
                                        const double fallback[3], double point_out[3]);

// ---- Piecewise cubic curves and rational B-splines -----------------------------------------------
// Piecewise spans: chords per unit of parameter x sqrt(tangent length) x chord factor, over this.
constexpr double PIECEWISE_CHORD_DIVISOR = 4.0;
// Spline spans whose knot interval is below this are passed over.
constexpr double SPLINE_SPAN_MINIMUM = 1.0e-12;
// The tail of a spline range is drawn when its end lies beyond 1 + base tolerance + this.
constexpr double SPLINE_TAIL_MARGIN = 0.0;

// The chord count and step of a piecewise span from t_start to t_end whose larger tangent length
// is tangent_length (raised to the minimum tangent length): trunc((t_end - t_start)
// sqrt(L) f / PIECEWISE_CHORD_DIVISOR), computed as a double and clamped to 1 .. 32767.
void piecewise_span_step(const double* t_start, const double* t_end, const double* tangent_length,
                         std::int32_t* count_out, double* step_out);
// The piecewise cubic curve (record form, curve_record_load) over range (t0 below t1), span by
// span with piecewise_span_step chords each, starting at t0 and ending at t1 inside their spans.
// While point capture is on, visible pieces go to the segment states and a span drawn with one
// visible chord is reported as a piece. Answers 0.
std::int32_t pick_test_piecewise_curve(std::int32_t* header, double* geometry,
                                       const double range[2], double point_out[3],
                                       std::int32_t* hit_out);
// The rational B-spline (record form) over range, which may reach below 0 and beyond 1: the head
// below 0 and the tail beyond 1 continue the first and the last span's polynomial, every span
// the range covers gets chords in proportion to the part covered (at least 2 points), all in one
// polyline. A periodic curve whose range leaves [0, 1] is drawn by pick_test_bspline_periodic. The
// curvature comb of an entity whose display options ask for it is drawn with the curve and can
// hit; its control polygon and markers cannot. Answers 0.
std::int32_t pick_test_bspline_curve(std::int32_t* header, double* geometry, const double range[2],
                                     double point_out[3], std::int32_t* hit_out);
// The periodic curve over a range that wraps: trunc(|t1 - t0| x the curve's total chord count)
// points (at least 2) from the evaluator, which wraps each parameter into [0, 1). Answers 0.
std::int32_t pick_test_bspline_periodic(std::int32_t* header, double* geometry,
                                        const double range[2], double point_out[3],
                                        std::int32_t* hit_out);

// The device paths: with a device that draws rational curves, the part of the curve between the
// range values (a piecewise curve's range first mapped onto [0, 1] of its spline) is cut out of the
// curve's rational spline and handed to the device's rational-curve hook, empty in this system.
// The point is the part's last control point divided by its weight, hit 1 and status 1
// (piecewise) or 0 (spline); status stays -1 when nothing was handed over (no entity, no spline,
// no part).
void piecewise_device_draw(std::int32_t* header, double* geometry, const double range[2],
                           double point_out[3], std::int32_t* hit_out, std::int32_t* status_out);
void bspline_device_draw(std::int32_t* header, double* geometry, const double range[2],
                         double point_out[3], std::int32_t* hit_out, std::int32_t* status_out);

// ---- Display options of a spline entity -----------------------------------------------------------
// What a spline entity shows with its curve: its control polygon (its vertices marked), its
// curvature comb at comb_scale, and two marker sets; all off, and comb scale 1, for an entity that
// keeps none (or no entity).
struct curve_display_options {
    std::int32_t control_polygon;
    std::int32_t curvature_comb;
    std::int32_t first_markers;
    std::int32_t second_markers;
    double comb_scale;
};
void curve_display_options_get(const entity_tag* tag, curve_display_options* out);
// Keeps the options with the entity (replacing those it kept).
void curve_display_options_put(const entity_tag* tag, const curve_display_options* options);
// The point kinds the two marker sets are marked with: inflections as dots (a kind of no marker
// of its own), curvature peaks as squares.
constexpr std::int32_t SPLINE_INFLECTION_MARK = 6;
constexpr std::int32_t SPLINE_PEAK_MARK = PICK_POINT_SQUARE;

// ---- Points -----------------------------------------------------------------------------------
// A point entity with a coordinate of larger magnitude is not tested (status 2): the display
// transform cannot take it.
constexpr double PICK_POINT_COORDINATE_LIMIT = 1.0e10;
// The line style a point entity is drawn with, and its marker kind.
constexpr std::int32_t PICK_POINT_STYLE = 1;
