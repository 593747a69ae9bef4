// The drawing tests of compound items, line pieces, circles, polygons and placements: the items
// of a class-14 compound (a loaded curve over a parameter range under a placement of its own, with
// an arrowhead and a start mark), straight pieces of lines, full circles and closed polygons of
// symbol marks, a curve entity tested by its class, and the device transform hooks of a device
// that applies the viewing itself. Each draws through the display pipeline into the window of the
// current view, where a piece that shows is a hit. Included through graphics/pick/pick.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Device options the drawing tests consult ---------------------------------------------------
// The device draws circular arcs, full circles, fills polygons, draws rational curves (piecewise
// and spline pieces) and rational conics: the words of the loaded device options.
std::int32_t device_draws_arcs();
std::int32_t device_draws_circles();
std::int32_t device_fills_polygons();
std::int32_t device_draws_rational_curves();
std::int32_t device_draws_rational_conics();
#ifdef MDDXF_TEST_HOOKS
// For tests: the two rational-curve words in place of the loaded options' (-1, the start, takes
// the options').
void device_rational_words_set(std::int32_t curves, std::int32_t conics);
#endif

// ---- Device transform hooks ---------------------------------------------------------------------
// The block handed to a viewing device: element 4 i + j holds frame element (j, i) (the frame by
// rows, transposed), elements 12 to 14 the origin; elements 3, 7, 11 and 15 are 0 and element 15
// is 1 in the identity block.
constexpr std::int32_t DEVICE_MATRIX_WORDS = 16;
// Unless the session mode is 4: the frame (3x3 by rows) and origin, the frame alone, a translation
// alone (1 on the diagonal) or the identity go to the device's load-matrix hook, which is empty in
// this system.
void device_transform_load(const double frame[9], const double origin[3]);
void device_transform_load_frame(const double frame[9]);
void device_transform_load_translation(const double point[3]);
void device_transform_identity();
// The last block handed to the hook, and how many were handed (for the tests).
void device_transform_last_get(float block[DEVICE_MATRIX_WORDS], std::int32_t* count);

// ---- Placements of compound items -----------------------------------------------------------
// A frame (3x3 by rows) and origin of an item. With device viewing it goes to the device unless it
// is the identity (origin within the base tolerance of 0 and the diagonal of 1, whatever the other
// elements); otherwise the viewing transform (M, T) is saved and becomes (M F, T + M origin).
// Only one placement is kept: apply and restore come in pairs about each item.
void compound_placement_apply(const double frame[9], const double origin[3]);
void compound_placement_restore();

// ---- Pieces, circles and polygons ---------------------------------------------------------------
// A segment from start to end in one polyline of its own: visible 1 when it showed, point_out its
// window end then.
void segment_draw_test(const double start[3], const double end[3], std::int32_t* visible,
                       double point_out[3]);
// A straight piece (start, end): a solid pen outside any placement goes to the device whole (as it
// stands under device viewing, visible 1; else viewed and clipped as a whole, visible when some of
// it shows); any other pen or a piece under a placement is drawn in the current style. piece_out
// receives the visible piece in window coordinates (six doubles). Answers 0.
std::int32_t pick_test_line_piece(const double segment[6], double piece_out[6],
                                  std::int32_t* hit_out);
// A full circle (centre x, y, z, radius) in the plane of the current placement: trunc(sqrt(r) f)
// chords, at least 3. A device that draws circles takes a solid one when it applies the viewing,
// or when the view maps circles to circles and the circle lies wholly inside the window; point_out
// is then the circle's start in the window. Answers 0.
constexpr double CIRCLE_SHEAR_LIMIT = 1.0e-9;
std::int32_t pick_test_circle(const double circle[4], double point_out[3], std::int32_t* hit_out);
// The closed polygon of *count points (three doubles each); nothing for fewer than 3. With a
// render count the device polygon is filled (the polygon-fill flag set meanwhile) and not closed
// again when its first point showed; otherwise a polyline closed on its first point. visible is
// that of the first point, point_out its window position. Answers 0.
std::int32_t pick_test_polygon(const std::int32_t* count, const double* points,
                               double point_out[3], std::int32_t* visible);
// 1 while a filled device polygon is being drawn.
std::int32_t polygon_fill_active();

// ---- Curves by class ---------------------------------------------------------------------------
// The loaded curve (class record: the curve header; geometry: the record form) over the range,
// by class: 2 a point marked with kind 1, 3 the piece of the line over the range, 5 the arc over
// the range under the arc's frame, 6 the conic over the range (smaller value first) under its
// frame, 8 and 9 the piecewise curve and the spline over the range; any other class draws nothing
// and leaves hit as it was. Answers 0.
std::int32_t compound_item_curve_test(const double range[2], double* geometry,
                                      std::int32_t* class_record, double point_out[3],
                                      std::int32_t* hit_out);
// The curve entity over its whole interval by its class, as compound_item_curve_test draws it
// (hit 0 first). Answers 0.
std::int32_t pick_test_curve_by_class(const entity_tag* tag, double point_out[3],
                                      std::int32_t* hit_out);
// The arrowhead of a compound item: tip and two wings set back along the item's direction by the
// view-sized arrow lengths in the item frame (three axes, then the origin: 12 doubles); item holds
// the tip (x, y) and the unit direction (x, y) in the frame's plane. The tip to the first wing is
// tested, then, unless one_wing is set, the tip to the second; a visible piece sets hit 1 and the
// point to its window end.
void compound_arrow_test(const entity_tag* tag, const double item_frame[12], const double item[4],
                         const std::int32_t* one_wing, double point_out[3], std::int32_t* hit_out);
// A full circle mark (start angle, end angle, centre, radius) in the current placement; never a
// hit.
void circle_mark_draw(const double arc[6]);
// The view length of the start mark's radius.
constexpr double START_MARK_RADIUS = 1.5;
// The start mark of a compound's first item: a circle of START_MARK_RADIUS (a view length) about
// the start of the loaded curve (class record and geometry) mapped by the item frame, drawn under
// the item frame transposed times the current frame at the current origin; the current placement
// (frame record: frame by rows, then origin) is applied again after it. Never a hit.
void compound_start_mark_draw(std::int32_t* class_record, double* geometry,
                              const double item_frame[12], const double current_frame[12]);
