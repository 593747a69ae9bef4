// Curves from the kernel: kernel curves and edges turned into curve evaluators of the curve layer
// (lines, arcs and ellipses exactly, B-splines with their knots and weighted control points,
// curves on a basis curve through their basis, and any other curve either evaluated by the
// kernel or approximated by a B-spline), and the reduction of redundant spline knots.
//
// The extraction calls kernel entries directly with the caller's error word: a failed call
// leaves its code in the word and no evaluator is made. Lengths from the kernel are multiplied
// by the first unit factor (unit_factors_get).
#pragma once

#include <cstdint>

#include "curves/curves.h"

// Codes the extraction puts into the error word itself.
constexpr std::int32_t CURVE_NO_EXACT_RECORD = 30;  // no exact record for the curve's class
constexpr std::int32_t CURVE_NOT_MADE = 901;        // no record was made
constexpr std::int32_t CURVE_ORDER_TOO_HIGH = 987;  // spline order above CURVE_ORDER_LIMIT
constexpr std::int32_t CURVE_TOO_MANY_POINTS = 1001;
constexpr std::int32_t CURVE_ORDER_LIMIT = 25;
// Parameters and knot ranges closer than this are equal to the extraction.
constexpr double CURVE_PARAMETER_TOLERANCE = 1.0e-9;

// The evaluator of a kernel curve over an interval. End flags: 1 the end point is given in
// points (start 0-2, end 3-5) and its parameter is found; 0 the default parameter (0 at the
// start; 2π at the end of circles and ellipses, else 1); any other value the interval's
// parameter. Ends not given as points are written to points. Tolerance 0: no approximation.
curve_evaluator* curve_record_of_entity(std::int32_t curve, const std::int32_t* end_flags,
                                        double tolerance, double* points, double* interval,
                                        std::int32_t* error);
// The curve of a kernel edge (or a curve) over the edge's own interval, normalised: a spline
// runs over [0, 1] (the interval becomes 0 and 1). Sense 1 when the edge runs with its curve,
// else -1.
curve_evaluator* kernel_edge_curve_evaluator(std::int32_t edge, const double* tolerance,
                                             double* interval, std::int32_t* sense,
                                             std::int32_t* error);
// The curve of a kernel-backed entity's edge in the model's coordinates: an occurrence placed
// by its placement; flag 0 also converts into the second current container's coordinates.
curve_evaluator* entity_curve_evaluator(std::uint32_t entity, const double* tolerance,
                                        std::int32_t flag, double* interval, std::int32_t* sense,
                                        std::int32_t* error);
curve_evaluator* entity_curve_evaluator_converted(std::uint32_t entity, const double* tolerance,
                                                  double* interval, std::int32_t* sense,
                                                  std::int32_t* error);
curve_evaluator* entity_curve_evaluator_plain(std::uint32_t entity, const double* tolerance,
                                              double* interval, std::int32_t* sense,
                                              std::int32_t* error);
// A copy restricted to the interval; null for a kind that cannot be restricted.
curve_evaluator* curve_evaluator_trimmed(const curve_evaluator* evaluator, const double* interval);

// Builders; null when no memory is left.
curve_evaluator* line_evaluator_make(const double* start, const double* direction,
                                     double start_parameter, double span);
curve_evaluator* arc_evaluator_make(const double* centre, const double* axes, double radius,
                                    double t0, double t1);
curve_evaluator* conic_evaluator_make(const double* centre, const double* axes, double a, double b,
                                      double t0, double t1);
curve_evaluator* kernel_curve_evaluator_make(std::int32_t curve, const double* interval,
                                             std::int32_t* error);
curve_evaluator* kernel_spline_evaluator(std::int32_t curve, const double* interval,
                                         double tolerance, std::int32_t* error);

// Removes the knots whose multiplicity exceeds the degree where as many control points repeat
// there, and those points; *changed_out 1 when any went (the record's arrays are replaced).
void spline_knots_reduce(spline_record* spline, std::int32_t* changed_out);
// A spline surface: per direction (0: along a row, 1: across the rows) its order, control point
// count and knots; the net of count[1] rows of count[0] points (four doubles each) with a pointer
// per row. Arrays from guarded_malloc, owned by the record.
struct spline_surface_record {
    std::int32_t order[2];
    std::int32_t count[2];
    double* knots[2];
    double* net;
    double** rows;
};
// The same per direction: a run of points counts only when it repeats in every row (column).
void spline_surface_knots_reduce(spline_surface_record* surface, std::int32_t* changed_out);

// ---- Curve records to entities ------------------------------------------------------------------
// Makes an entity of the current container from a curve evaluator: a line, an arc or a conic in
// its plane's frame entity (found or made), a piecewise cubic or a B-spline. Status 0 with the
// entity, or 1 and handle 0 for a null evaluator or a kind that makes no entity; a conic of an
// unknown sub-kind is reported (65) and unwinds.
void curve_record_to_entity(curve_evaluator* evaluator, entity_tag* entity_out,
                            std::int32_t* status_out);
// An entity of the curve of a kernel-backed entity's edge over the edge's interval (given back
// with the sense). The styled form gives the new entity the display defaults of its class; the
// plain form makes it bare. An error of the extraction comes back in the error word, and no
// entity is made (handle 0).
struct curve_entity_request {
    entity_tag entity;
    const double* tolerance;
    entity_tag* entity_out;
    double* interval;  // two doubles
    std::int32_t* sense_out;
    std::int32_t* error;
};
void entity_curve_to_entity(curve_entity_request request, std::int32_t styled);
void entity_curve_to_entity_styled(curve_entity_request request);
void entity_curve_to_entity_plain(curve_entity_request request);
// The same for a kernel edge named by its tag; the new entity is finished and given its display
// words (entity_display_words_complete). It covers the edge's interval and runs with the kernel's
// curve: a line, an arc, an ellipse (a conic), a B-spline over [0, 1] (the interval becomes 0
// and 1), any other curve a B-spline within the tolerance.
void kernel_edge_to_entity(std::int32_t edge, const double* tolerance, entity_tag* entity_out,
                           double* interval, std::int32_t* sense_out, std::int32_t* error);
// The same with kernel lengths multiplied by the given factor in place of the first unit factor
// (the model-data services take kernel lengths by the second, the kernel length factor). An
// extracted curve of a kind that cannot be scaled gives CURVE_NOT_MADE.
void kernel_edge_to_entity_scaled(std::int32_t edge, const double* tolerance, double length_factor,
                                  entity_tag* entity_out, double* interval, std::int32_t* sense_out,
                                  std::int32_t* error);
// Finishes a new entity and fills its display words: a first word of 0 becomes the default word;
// a second word of 0 takes, with the third and fourth, the container's general defaults.
constexpr std::int32_t DEFAULT_DISPLAY_WORD = 1;
void entity_display_words_complete(entity_tag entity);
