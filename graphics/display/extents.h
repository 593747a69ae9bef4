// Extents of entities (extents.cpp, curve_extents.cpp): the box that encloses an entity's
// geometry after a 4x4 homogeneous matrix, as the view fitting and the screen boxes of entities
// want it. Every entity class has one extent handler, chosen through the class table; the
// handlers read the entity's defining points through the accessors and feed them one by one
// into extent_box_add_point. Curves add points whose box is known to enclose them (end points,
// Bezier control points, tangent intersections), not samples.
//
// An extent matrix is sixteen doubles by rows: x' = m0 x + m1 y + m2 z + m3, ..., w = m12 x +
// m13 y + m14 z + m15. An extent box is six doubles: x min, x max, y min, y max, z min, z max;
// the caller starts it empty (a large value in every minimum, its negative in every maximum:
// 1e10 for the 2D entity box, 1e20 for the view fitting). Every routine takes its arguments by
// address.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"

// The largest absolute model coordinate a box takes: the limit of the display records' boxes.
constexpr double EXTENT_COORDINATE_LIMIT = display_record_constants.coordinate_limit;
// A homogeneous w strictly between these bounds is taken as EXTENT_SMALL_W, so that a point on
// the eye plane lands far out instead of dividing by zero.
constexpr double EXTENT_W_LOWER = -1.0e-19;
constexpr double EXTENT_W_UPPER = 1.0e-19;
constexpr double EXTENT_SMALL_W = 1.0e-19;
// Text box coordinates are accepted strictly between these values.
constexpr double EXTENT_TEXT_LOWER = -1.0e10;
constexpr double EXTENT_TEXT_UPPER = 1.0e10;
// The highest class code of the class table and of the table of compound members.
constexpr std::int32_t EXTENT_CLASS_TABLE_LAST = 220;
constexpr std::int32_t EXTENT_MEMBER_TABLE_LAST = 99;
// The frame box of an entity is read at most this often before the entity is skipped.
constexpr std::int32_t EXTENT_FRAME_BOX_READS = 3;

// ---- Points ----------------------------------------------------------------------------------
// extent_box_add_point (display.h) widens the box by the point under the matrix (the homogeneous
// divide included); a point with a coordinate beyond the limit is reported with one warning line
// and leaves the box alone. The minimum and the maximum are tested apart, so one point into an
// empty box sets both. The _b form is the same with its own warning text (arrows, axis markers,
// kernel bodies).
void extent_box_add_point_b(const double* point, const double* matrix, double* box);

// ---- Entities --------------------------------------------------------------------------------
// The extent handler of a class code (1 to 28; 1 for a code outside the table) and of a class
// code as a compound member (1 to 21; 1 for a code outside 1 to 99). The view lists are filtered
// with the same class table.
std::int32_t extent_handler_of_class(std::int32_t class_code);
std::int32_t extent_member_handler_of_class(std::int32_t class_code);
// Whether a view slot bound to the entity of the binding word shows anything that has an extent:
// 1 when the bound entity's class has an extent handler, or when it is a view (whose extent is its
// window); 0 for a bound entity of a class without extent. A slot without binding (word 0) shows
// the model itself and is accepted.
std::int32_t binding_class_test(const std::int32_t* binding);
// Widens the box by the entity's extent under the matrix; included 1 when the entity added (or
// may have added) a point, 0 when its class has no extent. The view word is the slot that sizes
// screen-sized symbols (0: the current view). A class code outside the table adds nothing.
// Answers 0.
std::int32_t entity_extent_accumulate(const std::int32_t* view, const entity_tag* tag,
                                      const std::int32_t* class_code, const std::int32_t* subtype,
                                      const double* matrix, double* box, std::int32_t* included);

// ---- Items of the modelling kernel -------------------------------------------------------------
// An item is a kernel object (vertex, edge, face, shell, body); an entity stands for the item in its
// first data word. The item's point: 0 with the point (vertices and point objects have one), 1 when
// it has none.
std::int32_t item_point_get(std::int32_t item, double* point_out);
// The item's first list: its vertices; its second list: the two end vertices of each of its edges,
// edge by edge. Empty for no item or one the kernel cannot list.
std::vector<std::int32_t> item_list_get_a(std::int32_t item);
std::vector<std::int32_t> item_list_get_b(std::int32_t item);
// A walk over the objects a kernel object holds, as the modelling side prepares it for the
// extents of kernel points: the object, the kind of the lists it yields (walk A: each list is the
// second list of a held object of that kind), the kind of the items it yields (walk B), and the
// position reached.
struct kernel_item_walk {
    std::int32_t object;
    std::int32_t list_kind;
    std::int32_t item_kind;
    std::int32_t position;
};
// Prepares the walk, and the alternative settings that replace it for the duration of one walk;
// both start at their first object.
void kernel_item_walk_prepare(const kernel_item_walk* walk, const kernel_item_walk* alternative);
// The next object of the walk: of its list kind when lists is set, else of its item kind; 0 past
// the last.
std::int32_t item_iterate(kernel_item_walk* walk, std::int32_t lists);
// The subtypes of an entity of kernel points: walk A over lists, nothing, walk A, and walk A with
// the alternative settings; any other subtype walks items (walk B).
constexpr std::int32_t KERNEL_WALK_LISTS = 2;
constexpr std::int32_t KERNEL_WALK_NONE = 3;
constexpr std::int32_t KERNEL_WALK_LISTS_B = 4;
constexpr std::int32_t KERNEL_WALK_ALTERNATIVE = 5;

// The handlers of the item classes: the points of the first or second item list of the entity's
// item, the point of its item, and the points of the items named by its reference rows taken in
// pairs (a row left without a partner adds nothing). The kernel points of the prepared walk
// answer whether a point was added (included). The end points of the entity's kernel edge.
void extent_add_item_list(const double* matrix, const entity_tag* tag, double* box);
void extent_add_item_list_b(const double* matrix, const entity_tag* tag, double* box);
void extent_add_item_point(const double* matrix, const entity_tag* tag, double* box);
void extent_add_point_pairs(const double* matrix, const entity_tag* tag, double* box);
std::int32_t extent_add_kernel_points(const double* matrix, const std::int32_t* subtype,
                                      double* box);
void extent_handler_kind21(const double* matrix, const entity_tag* tag, double* box);
// Runs the handler of the kind (1 to 28) on the entity as the class table would, with its included
// flag; a kind outside 1 to 28 is the position's. Answers 0.
std::int32_t extent_kind_run(std::int32_t kind, const std::int32_t* view, const entity_tag* tag,
                             const std::int32_t* class_code, const std::int32_t* subtype,
                             const double* matrix, double* box, std::int32_t* included);

// A plain note (class 25) none of whose text lines shows a character (every line at most two
// characters, each an end of text, a line feed or a return; or no text at all): it has no text
// box. Any other entity is not blank.
bool annotation_text_is_blank(const entity_tag* tag);

// ---- Symbols sized on the screen -------------------------------------------------------------
// A screen length in model units: length over the scale of the view slot (the current view's for
// word 0) while graphics output is on, times the display's length factor.
double marker_size_get(std::int32_t view, double length);
// The eight points of an axis marker at origin o with axes u and v and size s: points 1 to 3 on
// the first axis, 8, 7 and 6 on the second, 4 and 5 the arrow head leaning from point 3 towards
// point 6 (24 doubles).
void axis_marker_points(const double* origin, const double* u, const double* v, double size,
                        double* points_out);
// The arrow of a planar record's row: wing, tip and wing (9 doubles) in the model. plane is the
// record's plane (orientation, three axes one after another, then its origin: 12 doubles); tip and
// direction are the row's 2D arrow point and unit direction in the plane.
void arrow_symbol_points(const double* plane, const double* tip, const double* direction,
                         double* points_out);

// ---- Curves ----------------------------------------------------------------------------------
// The curve classes: lines by their ends, arcs and conics through the picking routines' polygons,
// piecewise curves by the Bezier points of their spans, rational B-splines by the control points
// of their spans split until the control polygon no longer turns back, open parabolas and
// hyperbolas by their tangent intersections, a compound curve by the class it links to.
void extent_add_curve(const double* matrix, const entity_tag* tag, double* box);
void extent_add_arc(const double* matrix, const entity_tag* tag, double* box);
void extent_add_conic(const double* matrix, const entity_tag* tag, double* box);
void extent_add_open_conic(const double* matrix, const entity_tag* tag, double* box,
                           const std::int32_t* subtype);
void curve_spans_box_handler(const double* matrix, const entity_tag* tag, double* box);
void spline_extent_handler(const double* matrix, const entity_tag* tag, double* box);
// The point (u, v) of a conic record's own plane (curves.h: centre, depth and frame rows) in the
// model.
void conic_plane_point(const double* geometry, double u, double v, double* out);
// The open-conic points in the conic's own axes, as extent_add_open_conic adds them in order
// (the two ends first): parabola (subtype 3, p) or hyperbola branch (subtype 4, p and q) from
// (uS, vS) to (uE, vE). Answers the count, 0 to 4; an arc whose end tangents are parallel gives
// its ends only.
std::int32_t open_conic_points(std::int32_t subtype, double p, double q, const double start[2],
                               const double end[2], double points_out[8]);
// The constants of the open-conic points: the parabola's middle point at k0 (vS + vE), the
// vertex tangent met at v / k2.
constexpr double OPEN_CONIC_MIDDLE = 0.5;
constexpr double OPEN_CONIC_TANGENT = 2.0;
// A spline piece is split at most this often; the work piece holds BEZIER_MAX_POINTS points.
constexpr std::int32_t SPLINE_EXTENT_SPLIT_DEPTH = 24;
