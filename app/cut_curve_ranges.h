// The part of a model curve a display record of a projected view shows: the record's ends found
// on the curve it came from (a kernel curve or edge, or a curve entity) and turned into a range
// of that curve's own parameter range normalised to 0..1. A curve whose parameter span is zero
// within tolerance gives the whole range (0, 1), so no range divides by it.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The curve kinds of display records (their second integer).
constexpr std::int32_t RECORD_LINE = 3001;          // ends: doubles 0-2 and 3-5
constexpr std::int32_t RECORD_CIRCLE = 3002;        // centre 0-2, normal 3-5, radius 6, ends 7-12
constexpr std::int32_t RECORD_ELLIPSE = 3003;       // a closed ellipse: as 3004 without ends
constexpr std::int32_t RECORD_ELLIPSE_ARC = 3004;   // centre 0-2, normal 3-5, major axis 6-8,
                                                    // half axes 9 and 10, ends 11-16
constexpr std::int32_t RECORD_CLOSED_CURVE = 3005;  // closed: no ends
constexpr std::int32_t RECORD_POLYLINE = 3006;      // a point list (three doubles a point)
constexpr std::int32_t RECORD_OTHER_CURVE = 3008;
// Where the doubles of the ends start, by record kind.
constexpr std::int32_t RECORD_CIRCLE_ENDS = 7;
constexpr std::int32_t RECORD_ELLIPSE_ENDS = 11;
// The source kinds of display records (their sixth integer).
constexpr std::int32_t RECORD_SOURCE_EDGE = 2006;          // an edge of a kernel body
constexpr std::int32_t RECORD_SOURCE_CURVE_ENTITY = 2007;  // a curve entity
// The position word of a record within its node's curve: 1 starts it, 2 ends it, 3 a closed
// curve (the whole of it).
constexpr std::int32_t RECORD_STARTS_CURVE = 1;
constexpr std::int32_t RECORD_ENDS_CURVE = 2;
constexpr std::int32_t RECORD_WHOLE_CURVE = 3;
// A parameter span within this of zero is no span.
constexpr double CURVE_SPAN_TOLERANCE = 1.0e-10;
// The kernel codes the length query ignores once: the curve's points coincide (67) for kinds
// 3004 and 3005, the point is off a spline curve (961) for 3006.
constexpr std::int32_t LENGTH_IGNORED_COINCIDENT = 67;
constexpr std::int32_t LENGTH_IGNORED_OFF_CURVE = 961;

// Closed-curve parameters this close to the seam lie on it.
constexpr double PROJECTION_SEAM_TOLERANCE = 1.0e-6;
// What a stopped projection pass tells the user.
constexpr const char* PROJECTION_STOP_TEXT = "The projection of the view was stopped.";
// Ends the current operation with the projection's stop message.
void projection_stop();

// The unit factor the records' lengths are scaled by into model lengths (1 at start).
void projection_unit_factor_set(double factor);
double projection_unit_factor();

// The record's end points (as stored, not scaled) and whether the record is closed (kinds 3003
// and 3005, or a point list whose first and last points coincide).
bool record_end_points(std::int32_t kind, std::int32_t count, const double* doubles,
                       double start[3], double end[3]);
// The record's middle point, scaled by the unit factor: a line's mean, a circle's or ellipse's
// point at the mean of its two end angles (the second a turn on when below the first), otherwise
// the middle point of the point list (more than 8 doubles) or the mean of its first two points.
void record_mid_point(const double start[3], const double end[3], std::int32_t kind,
                      std::int32_t count, const double* doubles, double out[3]);
// The angle of a point (scaled by the unit factor) on an ellipse with half axes a and b about the
// centre, both turned into the ellipse's frame by the matrix (rows: its axes).
void ellipse_point_angle(const double centre[3], const double matrix[9], const double point[3],
                         const double* a, const double* b, double* angle);
// The length of a kernel curve (or edge) between two of its points, from the points the kernel
// lays along it; points off the curve are first projected onto it. 1 with the length, 0 when the
// kernel could not give the points.
std::int32_t kernel_curve_length_between(std::int32_t curve, std::int32_t kind, const double p[3],
                                         const double q[3], double* length);
// The range of a record (its ends, scaled) on a kernel curve or edge by the curve's kind: lengths
// along splines and other curves, angles on circles and ellipses, distances on lines. A kind the
// ranges do not know is an error.
void kernel_curve_range(std::int32_t curve, const double start[3], const double end[3],
                        std::int32_t position, double range[2]);
// The range of a record on a curve entity: each end the curve's own end parameter where it lies
// on that end, else its projection onto the curve. A projection that fails sets abort to 1 and
// stops the pass.
void curve_entity_range(entity_tag curve, const double start[3], const double end[3],
                        double range[2], std::int32_t* abort);
// Among the candidate curve entities (at most 500 examined) the one the record came from: those
// with an end on either end of the record, the nearest to the record's middle point among
// several; and the record's range on it, running the short way round a closed curve. 0 when no
// candidate is left; abort set to 1 when a projection fails.
entity_tag record_curve_match_range(const entity_tag* candidates, std::int32_t count,
                                    std::int32_t kind, std::int32_t doubles_count,
                                    const double* doubles, double range[2],
                                    std::int32_t* abort);
