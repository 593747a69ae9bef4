// Curve and spline geometry: curve evaluators made per entity (curve_evaluate gives a position
// and up to three derivatives), rational B-splines with their span cache and knot operations,
// piecewise cubic curves, the record form (curve_header and curve_geometry) through which display
// and picking walk a curve span by span, chord counts, and the curve row accessors.
//
// Public routines of the older libraries take their arguments by address (pointers to ints,
// doubles and tags); arrays counted from 1 where a routine says so.
#pragma once

#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"
#include "services/system/counted_string.h"

// ==== Curve evaluators =========================================================================

// Evaluator kinds: the entity class code of the curve, or 10 for a curve held by the kernel.
constexpr std::int32_t CURVE_KIND_KERNEL = 10;

// Closure codes of piecewise curves (the subtype of a piecewise entity); no other code is read.
constexpr std::int32_t PIECEWISE_OPEN = 1;
constexpr std::int32_t PIECEWISE_CLOSED = 2;

// One evaluated curve; the caller owns it and frees it with curve_evaluator_free.
struct curve_evaluator {
    void* data = nullptr;  // the kind's data record below, owned by the evaluator
    std::int32_t kind = 0;
    double start = 0.0;  // first parameter
    double span = 1.0;   // length of the parameter range
    std::int32_t closed = 0;
};

// Position (0-2) and the first, second and third derivatives (3-5, 6-8, 9-11) with respect to
// the evaluator's parameter. Order n writes the first 3 (n + 1) doubles only.
struct curve_eval_result {
    double values[12];
};

// Kind 2.
struct curve_point_data {
    double point[3];
};
// Kind 3: P0 + t D, t from 0 to 1.
struct curve_line_data {
    double start[3];
    double direction[3];  // end point minus start point
};
// Kind 5: C + cos t U + sin t V, t the angle in radians.
struct curve_arc_data {
    double start_angle;
    double end_angle;
    double centre[3];  // model coordinates
    double radius;
    double u[3];  // radius times the arc's first axis
    double v[3];  // radius times its second axis
};
// Kind 6; s1 and s2 by sub-kind: ellipse a and b, parabola p10 and p11, hyperbola a/b and b^2.
struct curve_conic_data {
    double start;
    double end;
    double s1;
    double s2;
    std::int32_t subkind;  // CONIC_*
    double centre[3];
    double u[3];
    double v[3];
};
// Kind 10, built by the kernel curve extraction of the kernel interface.
struct curve_kernel_data {
    std::int32_t kernel_tag;  // the curve, owned by the evaluator; 0 when none
    double interval[2];
    std::int32_t closed;
};

// A rational B-spline: n control points (x w, y w, z w, w), n + k knots, parameter range
// [knots(k - 1), knots(n)] counted from 0, [0, 1] once loaded. A closed spline repeats its first
// k - 1 control points at the end and is periodic with period 1.
struct spline_record {
    double* points = nullptr;  // 4 n doubles
    double* knots = nullptr;   // n + k doubles
    std::int32_t count = 0;    // n
    std::int32_t order = 0;    // k (degree k - 1)
    std::int32_t span_hint = 0;
    std::int32_t closed = 0;
    std::int32_t polynomial = 0;  // 1 when every weight is exactly 1.0
};

// One span converted to Bezier form: levels 0 to 3 hold the control points of the span's
// derivatives times the binomial coefficients, as power-basis coefficients for degrees 1 to 4.
struct nurbs_span_record {
    std::int32_t levels = -1;  // derivative levels prepared
    std::int32_t order = 0;
    double* level[4] = {};  // four doubles per point, inside the data's arena
};
// Kind 9.
struct curve_spline_data {
    spline_record* spline;
    nurbs_span_record** span_table;  // n entries; span i once prepared
    nurbs_span_record* span_records;
    std::int32_t slots;  // four-double points kept per span
    double* arena;
};

// A vertex of a piecewise cubic curve: parameter, point, tangent (derivative by the parameter).
struct piecewise_vertex {
    double t;
    double point[3];
    double tangent[3];
};
// One prepared span: the cubic ((a3 d + a2) d + a1) d + a0 in d = t - t(i) and its derivatives.
struct piecewise_span_item {
    std::int32_t degree;
    std::int32_t levels;
    double* parts[4];  // a3 a2 a1 a0; 3 a3, 2 a2, a1; 6 a3, 2 a2; 6 a3 (three doubles each)
};
// Kind 8.
struct curve_piecewise_data {
    std::int32_t closed;  // 1 for a closed curve
    std::int32_t count;   // vertices n
    piecewise_vertex* vertices;
    std::int32_t span_hint;  // from 0
    piecewise_span_item** span_table;
    piecewise_span_item* span_items;
    double* coefficients;  // 30 doubles per span
    double period;         // t(n) - t(1)
};

// ---- Life cycle and evaluation --------------------------------------------------------------
// A new evaluator of the curve entity, or null. _b extracts a compound curve without the
// session's curve setting.
curve_evaluator* curve_evaluator_create(entity_tag tag);
curve_evaluator* curve_evaluator_create_b(entity_tag tag);
// Frees the kind data and the record; an evaluator of an unknown kind is left alone.
void curve_evaluator_free(curve_evaluator* evaluator);
// Order 0 to 3; an unknown kind writes nothing.
void curve_evaluate(curve_evaluator* evaluator, std::int32_t order, double t,
                    curve_eval_result* out);

// An evaluator of the given kind over data built by the caller (guarded_malloc'd, taken over);
// start, span and closed are set from the data as creation sets them.
curve_evaluator* curve_evaluator_from_data(std::int32_t kind, void* data);

// The evaluator id table: ids from 1; 0 names nothing.
void curve_evaluator_ids_init();
std::int32_t curve_evaluator_register(const entity_tag* tag);
std::int32_t curve_evaluator_register_b(const entity_tag* tag);
void curve_evaluate_by_id(const std::int32_t* id, const std::int32_t* order, const double* t,
                          curve_eval_result* out);
void curve_evaluator_release(const std::int32_t* id);

// ---- The simple kinds -----------------------------------------------------------------------
curve_point_data* curve_data_point_new(entity_tag tag);
curve_line_data* curve_data_line_new(entity_tag tag);
curve_arc_data* curve_data_arc_new(entity_tag tag);
curve_conic_data* curve_data_conic_new(entity_tag tag);
// block: start angle, end angle, centre (x, y, z) in the arc's frame, radius; axes: e1, e2, e3.
void arc_data_build(const double* block, const double* axes, curve_arc_data* out);
// params: the 13 conic parameters (p1 at [0]); axes as for the arc.
void conic_data_build(std::int32_t subkind, const double* params, const double* axes,
                      curve_conic_data* out);
// The 13 conic parameters of the entity, placed for an instance; answers 0.
std::int32_t conic_params_get(const entity_tag* tag, double* params_out);
constexpr std::int32_t CONIC_PARAMS = 13;

void curve_eval_point(const curve_point_data* data, std::int32_t order, double t, double* out);
void curve_eval_line(const curve_line_data* data, std::int32_t order, double t, double* out);
void curve_eval_arc(const curve_arc_data* data, std::int32_t order, double t, double* out);
void curve_eval_conic(const curve_conic_data* data, std::int32_t order, double t, double* out);
// The order is capped at 2; a kernel error writes nothing.
void curve_eval_external(const curve_kernel_data* data, std::int32_t order, double t, double* out);

// ---- Guarded allocation from heap pool 1 ------------------------------------------------------
// An error inside the heap warns with the caller's tag text and goes on to the caller's guard.
void* guarded_malloc(std::int32_t size, const char* tag);
void* guarded_alloc2(std::int32_t count, std::int32_t size, const char* tag);  // zeroed
void guarded_free(void* block, const char* tag);

// ==== Rational B-splines =======================================================================
// Header words of a spline entity: n, k, flags (bit value 1 closed, 2 end equals start).
constexpr std::int32_t SPLINE_FLAG_CLOSED = 1;
constexpr std::int32_t SPLINE_FLAG_END_AT_START = 2;
constexpr std::int32_t SPLINE_MAX_ORDER = 25;

curve_spline_data* curve_data_spline_new(entity_tag tag);
// Kind-9 data around a spline record, which it takes over (freed with the data, also when the
// data cannot be made); null on a failed allocation.
curve_spline_data* curve_data_spline_of(spline_record* spline);
spline_record* spline_record_load(entity_tag tag);  // range [0, 1]
spline_record* spline_record_read(entity_tag tag);  // as stored
// The record takes over the arrays (from guarded_malloc); null when the record cannot be made.
struct spline_counts {
    std::int32_t count;
    std::int32_t order;
    std::int32_t closed;
};
spline_record* spline_record_make(const spline_counts* counts, double* knots, double* points);
// True when the counts and knots can make a curve: an order within the table, at least as many
// control points as the order (n of them, order k), knots that never decrease and end spans that
// are not empty.
bool spline_data_valid(std::int32_t n, std::int32_t k, const double* knots);
void spline_record_free(spline_record* spline);
// A copy with arrays of its own; null on a failed allocation.
spline_record* spline_record_copy(const spline_record* spline);

std::int32_t spline_header_get(const entity_tag* tag, std::int32_t* n, std::int32_t* k,
                               std::int32_t* closed);
std::int32_t spline_closed_flag_get(const entity_tag* tag, std::int32_t* out);
// Knots counted from 1; points four doubles each.
std::int32_t spline_knots_get(const entity_tag* tag, const std::int32_t* first,
                              const std::int32_t* count, double* out);
std::int32_t spline_points_get(const entity_tag* tag, const std::int32_t* count, double* out);
std::int32_t spline_points_range_get(const entity_tag* tag, const std::int32_t* first,
                                     const std::int32_t* count, double* out);

nurbs_span_record* nurbs_span_prepare(curve_spline_data* data, std::int32_t span,
                                      std::int32_t levels);
// knots placed so that knots[p] is the span's start; stride in points of four doubles.
void de_boor_blend(std::int32_t degree, const double* knots, const double* points,
                   std::int32_t stride, double* out);
void nurbs_curve_evaluate(curve_spline_data* data, std::int32_t order, double t,
                          curve_eval_result* out);
// Frees the kind-9 data with its spline record.
void curve_data_spline_free(curve_spline_data* data);

// ==== Knot operations ==========================================================================
spline_record* spline_extract_range(const spline_record* spline, const double* interval);
std::int32_t spline_split(const spline_record* spline, double t, spline_record** left_out,
                          spline_record** right_out);
void spline_restart_at(spline_record** spline, double* t, std::int32_t* flag_out);
// Multiplicities of a knot vector: the knots equal to the first, the smallest multiplicity of
// the interior knots (25 when there is none) and whether all interior knots share it.
void spline_knots_analyse(std::int32_t knot_count, const double* knots, std::int32_t* leading_out,
                          std::int32_t* smallest_out, std::int32_t* uniform_out);
// The span index (from 0) with knots[i] <= t < knots[i + 1]; the multiplicity when t equals a
// knot within the knot tolerance (t then takes the knot's value), else 0.
void spline_knot_locate(double* t, std::int32_t knot_count, const double* knots,
                        std::int32_t* index_out, std::int32_t* multiplicity_out);
std::int32_t spline_clamp_start(std::int32_t* order, std::int32_t* count, double** knots,
                                double** points);
std::int32_t spline_leading_zero_count(const std::int32_t* order, const std::int32_t* count,
                                       const double* knots);
// 1-based span index i with K(i) < t <= K(i + 1), knots closer than the unit-scaled tolerance
// counted as equal.
std::int32_t spline_span_search_tol(const std::int32_t* order, const std::int32_t* count,
                                    const double* knots, const double* t, std::int32_t* out);

// ==== Piecewise cubic curves ===================================================================
curve_piecewise_data* curve_data_piecewise_new(entity_tag tag);
curve_piecewise_data* piecewise_data_load(entity_tag tag);
// Kind-8 data of n vertices (copied) given by the caller; null for fewer than two vertices or on
// a failed allocation.
curve_piecewise_data* curve_data_piecewise_of(const piecewise_vertex* vertices, std::int32_t n,
                                              std::int32_t closed);
void curve_eval_piecewise(curve_piecewise_data* data, std::int32_t order, double t, double* out);
// The session's two extension words: the record form continues a piecewise curve along its end
// tangents unless both are 2 (both are 1 at start).
void piecewise_extension_set(std::int32_t first, std::int32_t second);
piecewise_span_item* piecewise_span_prepare(curve_piecewise_data* data, std::int32_t span,
                                            std::int32_t levels);
void curve_data_piecewise_free(curve_piecewise_data* data);
std::int32_t piecewise_vertex_get(const entity_tag* tag, const std::int32_t* index, double* out);
std::int32_t curve_param_count(const entity_tag* tag);
std::int32_t curve_params_get_pair(const entity_tag* tag, const std::int32_t* index, double* out);
std::int32_t piecewise_vertex_doubles_get(const entity_tag* tag, const std::int32_t* index,
                                          double* out);
std::int32_t piecewise_param_range_get(const entity_tag* tag, double* out);

// ==== Curve records ============================================================================
constexpr std::int32_t CURVE_HEADER_WORDS = 23;
// Doubles of a curve_geometry: the spline layout is the largest (2 + 50 knots + 25 points of 4).
constexpr std::int32_t CURVE_GEOMETRY_DOUBLES = 154;
constexpr std::int32_t SPLINE_KNOT_WINDOW = 4;    // first double of the knot window
constexpr std::int32_t SPLINE_POINT_WINDOW = 54;  // first double of the point window
// The header words the record form reads.
constexpr std::int32_t CURVE_HEADER_CLASS = 0;
constexpr std::int32_t CURVE_HEADER_SUBTYPE = 1;
constexpr std::int32_t CURVE_HEADER_SPLINE_SIZE = 6;
// Nonzero: a piecewise record drawn with straight spans (no second derivative).
constexpr std::int32_t CURVE_HEADER_STRAIGHT_SPANS = 13;
constexpr std::int32_t CURVE_HEADER_TAG = 15;
constexpr std::int32_t CURVE_HEADER_PIECEWISE_CLOSURE = 16;
constexpr std::int32_t CURVE_HEADER_PIECEWISE_COUNT = 17;
constexpr std::int32_t CURVE_HEADER_PIECEWISE_SPAN = 18;
constexpr std::int32_t CURVE_HEADER_SPLINE_COUNT = 19;
constexpr std::int32_t CURVE_HEADER_SPLINE_DEGREE = 20;
constexpr std::int32_t CURVE_HEADER_SPLINE_CLOSED = 21;
constexpr std::int32_t CURVE_HEADER_SPLINE_SPAN = 22;

std::int32_t curve_header_load(const entity_tag* tag, std::int32_t* header);
std::int32_t curve_geometry_load(std::int32_t* header, double* geometry);
std::int32_t arc_geometry_load(std::int32_t* header, double* geometry);
std::int32_t conic_geometry_load(std::int32_t* header, double* geometry);
std::int32_t piecewise_geometry_load(std::int32_t* header, double* geometry);
std::int32_t spline_geometry_load(std::int32_t* header, double* geometry);
void arc_point_at(const std::int32_t* header, const double* geometry, const double* angle,
                  double* out);
void conic_point_at(const std::int32_t* header, const double* geometry, const double* t,
                    double* out);
void curve_record_point_at(std::int32_t* header, double* geometry, const double* t, double* out);
std::int32_t curve_param_interval_get(const entity_tag* tag, double* out);
std::int32_t curve_end_points_get(const entity_tag* tag, double* start_out, double* end_out);
std::int32_t curve_closure_get(const entity_tag* tag, std::int32_t* out);  // 1 open, 2 closed

// Record form of a piecewise curve.
double piecewise_span_locate(std::int32_t* header, double* geometry, const double* t);
void piecewise_point_at(std::int32_t* header, double* geometry, const double* t, double* out);
void piecewise_hermite_evaluate(std::int32_t* header, double* geometry, const double* t,
                                double* point_out, double* tangent_out);

// ==== Spline record form and chord sampling ====================================================
void spline_span_locate(std::int32_t* header, double* geometry, const double* t);
std::int32_t spline_span_search(const entity_tag* tag, const std::int32_t* order,
                                const std::int32_t* knot_count, const double* t,
                                std::int32_t* span_out);
void spline_span_interval_get(std::int32_t* header, double* geometry, const std::int32_t* span,
                              double* interval_out, std::int32_t* found_out);
void spline_span_window_load(std::int32_t* header, double* geometry, const std::int32_t* span,
                             double* interval_out);
void spline_window_to_bezier(const std::int32_t* degree, const double* knots,
                             const double* points_in, double* points_out);
void spline_record_point_at(std::int32_t* header, double* geometry, const double* t, double* out);
constexpr std::int32_t BEZIER_MAX_POINTS = 25;
void bezier_halve(const std::int32_t* degree, const double* points, double* left_out,
                  double* right_out);
// levels 1, 2 or 3: 2, 4 or 8 segments of BEZIER_MAX_POINTS points each, in curve order.
void bezier_subdivide(const std::int32_t* point_count, const double* points,
                      const std::int32_t* levels, double* segments_out);
void bezier_flatness(const std::int32_t* point_count, const double* points, double* bound_out);
void spline_span_chord_count(const std::int32_t* point_count, const double* points,
                             const double* scale, std::int32_t* count_out);
void spline_chord_count(std::int32_t* header, double* geometry, const double* scale,
                        std::int32_t* count_out);

// ==== Curve and annotation row accessors =======================================================
std::int32_t curve_rows_get(const std::int32_t* header, const std::int32_t* first,
                            const std::int32_t* count, double* out);
std::int32_t curve_rows_put(const std::int32_t* header, const std::int32_t* first,
                            const std::int32_t* count, const double* values);
std::int32_t curve_int_rows_get(std::int32_t* header, const std::int32_t* first,
                                const std::int32_t* count, std::int32_t* out);
std::int32_t entity_ref_row_get(const entity_tag* tag, const std::int32_t* row, entity_tag* out);
std::int32_t entity_ref_points_get(const entity_tag* tag, std::int32_t* count_out,
                                   double* points_out);
std::int32_t entity_refs_from_row_get(const entity_tag* tag, const std::int32_t* first,
                                      entity_tag* out);
std::int32_t entity_int_column_sum(const entity_tag* tag);
std::int32_t entity_int_sum_matches(const entity_tag* tag, const std::int32_t* target);
std::int32_t entity_interval_get_placed(const entity_tag* tag, double* out);
std::int32_t list_ref_row_find(const entity_tag* tag, const entity_tag* reference,
                               std::int32_t* row_out);
std::int32_t view_list_key();

// Attribute keys of the curve entities (read by the loaders above).
namespace curve_keys {
std::uint32_t spline_header();       // three ints: n, k, flags
std::uint32_t spline_knots();        // rows of one double
std::uint32_t spline_points();       // rows of four doubles, homogeneous
std::uint32_t piecewise_vertices();  // rows of seven doubles
std::uint32_t conic_params();        // one row of 13 doubles
std::uint32_t curve_rows();          // double rows of a curve without fixed fields
std::uint32_t curve_int_rows();      // int rows of such a curve
std::uint32_t ref_points();          // the reference list whose targets' points are read
std::uint32_t ref_point();           // the point of a referenced entity
std::uint32_t int_column();          // rows whose first int is summed
std::uint32_t interval();            // two doubles, lengths
std::uint32_t view_slots();          // the view entities of the stored view table, one a slot
}  // namespace curve_keys

// The module's current entity, as entity_display_props_load last stored it: the tag, its state,
// class and subtype, and the display property words of its class (colour and line style as they
// stand; level, third value and bit 2 as flags that are 1 when the word is 1), all 0 when the
// class has no display properties.
struct current_entity_display {
    entity_tag tag;
    std::int32_t state;
    std::int32_t class_code;
    std::int32_t subtype;
    std::int32_t colour;
    std::int32_t line_style;
    std::int32_t level_flag;
    std::int32_t value3_flag;
    std::int32_t bit2_flag;
};
std::int32_t entity_display_props_load(const entity_tag* tag, const std::int32_t* unused,
                                       std::int32_t* flag_out, std::int32_t* state_out);
const current_entity_display& current_entity_display_get();

// ---- The stored view table
// ------------------------------------------------------------------------ The view table of the
// view slots (graphics/text_views/text_views.h) stored in an entity: the slot fields from slot 1 up
// to the highest slot in use (all 50 when none is), and the view entity of each of those slots. A
// slot is in use when it shows a view entity or, while the session's run mode is 1, when it is
// open.
std::int32_t view_table_store(const entity_tag* tag);
std::int32_t view_table_write(const entity_tag* tag, const std::int32_t* slot_count);
// Deletes the reference from the entity's member list; a reference it does not hold changes
// nothing.
std::int32_t view_ref_remove(const entity_tag* tag, const entity_tag* reference);

// ==== Annotation blocks
// =========================================================================== An annotation block
// (class 25) keeps its items in rows, one row per item, of the item records (key word 1787330: a
// list of 27 positions, ints at 1-4, doubles at 5-12) and of the parallel attributes of
// annotation_keys. An item may refer to two entities: list A holds its symbol rows
// (annotation_item_get), list B its leader rows of two 2D points each. The readers take the block
// by address; an occurrence is read through its target, and the _placed readers and
// annotation_item_record_get carry points and lengths through the occurrence's placement.

struct annotation_item_record {
    std::uint8_t kind;   // item kind: 1 straight leader, 2 arc leader, ...
    std::uint8_t style;  // second byte
    std::int32_t words[2];
    double points[6];  // two points
};
// A symbol row of an item's list A: eight 32-bit words.
struct annotation_symbol_row {
    entity_tag symbol;      // the symbol entity
    std::int32_t kind;      // the item kind the row belongs to
    std::int32_t position;  // where along the leader the symbol sits
    std::int32_t flags;     // bit value 1 turned with the leader, 2 reversed
    double scales[2];       // x and y scale
};
// Words and doubles of an attachment record (subtype 37): up to four targets, base point,
// offset and one parameter per target.
constexpr std::int32_t ATTACHMENT_TARGETS = 4;
constexpr std::int32_t ATTACHMENT_DOUBLES = 10;

// Defines the row class of the item records (once; the readers call it themselves).
void annotation_attributes_define();
std::int32_t annotation_item_record_get(const entity_tag* tag, const std::int32_t* item,
                                        annotation_item_record* record_out, double* lengths_out);
// The row count of the entity that the item's list A (a) or list B (b) refers to; 0 without one.
std::int32_t annotation_ref_count_a(const entity_tag* tag, const std::int32_t* item,
                                    std::int32_t* count_out);
std::int32_t annotation_ref_count_b(const entity_tag* tag, const std::int32_t* item,
                                    std::int32_t* count_out);
// Four ints of an item row, one attribute each.
std::int32_t annotation_ints_get_a(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out);
std::int32_t annotation_ints_get_b(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out);
std::int32_t annotation_ints_get_c(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out);
std::int32_t annotation_ints_get_d(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out);
std::int32_t annotation_ints_get_e(const entity_tag* tag, const std::int32_t* row,
                                   std::int32_t* out);
// The item's list A and its row count when the item is of kind 1 (straight leader) or 2 (arc
// leader); 0 and 0 for an item of another kind.
std::int32_t annotation_kind1_ref_get(const entity_tag* tag, const std::int32_t* item,
                                      entity_tag* list_out, std::int32_t* count_out);
std::int32_t annotation_kind2_ref_get(const entity_tag* tag, const std::int32_t* item,
                                      entity_tag* list_out, std::int32_t* count_out);
// A symbol row of a list entity (from annotation_kind1_ref_get or _kind2_ref_get).
std::int32_t annotation_item_get(const entity_tag* list, const std::int32_t* row,
                                 annotation_symbol_row* out);
// count leader rows of the item's list B from row first: four doubles each (two 2D points, or a
// pair of angles and two zeros). The placed form carries the points through the block's
// placement.
std::int32_t annotation_item_ref_rows_get(const entity_tag* tag, const std::int32_t* item,
                                          const std::int32_t* first, const std::int32_t* count,
                                          double* out);
std::int32_t annotation_item_ref_rows_get_placed(const entity_tag* tag, const std::int32_t* item,
                                                 const std::int32_t* first,
                                                 const std::int32_t* count, double* out);
// The item's length (a radius), scaled, and its frame point (a centre), placed.
std::int32_t annotation_item_reals_get_placed(const entity_tag* tag, const std::int32_t* item,
                                              double* out);
std::int32_t annotation_item_frame_reals_get_placed(const entity_tag* tag, const std::int32_t* item,
                                                    double* out);
// The attachment record of a subtype-37 block: its targets (at most ATTACHMENT_TARGETS) and
// their count, the ATTACHMENT_DOUBLES doubles, and the at most two entities it hangs on.
std::int32_t class25_sub37_record_get(const entity_tag* tag, entity_tag* targets_out,
                                      std::int32_t* count_out, double* record_out,
                                      std::int32_t* links_out_count, entity_tag* links_out);
// The two header words of a symbol entity (0 and 0 without them).
std::int32_t entity_word_pair_get(const entity_tag* tag, std::int32_t* out);
// Sets property 1 (the colour) of a new entity.
std::int32_t entity_property_set_a(const entity_tag* tag, const std::int32_t* value);

// The anchor point of an annotation block and, for subtypes 10, 19 and 20, a second point; the
// number of points written (0 for a subtype without an anchor).
std::int32_t annotation_end_points_get(const entity_tag* tag, double* start_out, double* end_out);
// The record form of class 25: subtypes 5 and 13 to 17 (smallest and largest length over the
// items of kind 2, the two points of the first of them, the block's frame as rows) and subtype 9
// (the placed point of its graphics context in the block's frame).
std::int32_t annotation_range_geometry_load(std::int32_t* header, double* geometry);
std::int32_t annotation_point_geometry_load(std::int32_t* header, double* geometry);

// Attribute keys of the annotation blocks.
namespace annotation_keys {
std::uint32_t item_records();  // 1787330
std::uint32_t item_list_a();   // references, one a row
std::uint32_t item_list_b();
std::uint32_t symbol_rows();          // on a list A entity: four ints (kind, position, flags, 0)
std::uint32_t symbol_refs();          //   with the symbol of each row
std::uint32_t symbol_scales();        //   and its two scales
std::uint32_t leader_rows();          // on a list B entity: four doubles a row
std::uint32_t item_ints(char which);  // 'a' to 'e': four ints a row
std::uint32_t item_length();          // one double a row
std::uint32_t item_frame();           // three doubles a row
std::uint32_t attachment_targets();   // subtype 37: references
std::uint32_t attachment_record();    // ten doubles
std::uint32_t attachment_links();     // references
std::uint32_t symbol_words();         // on a symbol: two header words
}  // namespace annotation_keys

// ==== Tolerances and small geometry ============================================================
// Every argument by address; each answers 0 (is_mode_1 its test). tol(kind) is entry kind of the
// tolerance table (app/drawing_session.h), read as it stands at each call. Matrices of this part
// are stored by columns: element (row i, column j), from 0, is double i + 3j (i + 4j for 4x4);
// point_transform_projective alone takes its 16 doubles by rows.

double tolerance_table_get(std::int32_t kind);
// *out = 1 when |a - b| <= |tol(kind)|, else 0 (an unordered comparison gives 0).
std::int32_t within_tolerance(const double* a, const double* b, const std::int32_t* kind,
                              std::int32_t* out);
// Sense 1: code 1 when a < b - tol(kind), else 2; any other sense: 1 when a > b + tol(kind), else
// 2.
std::int32_t compare_with_tolerance(const double* a, const double* b, const std::int32_t* sense,
                                    const std::int32_t* kind, std::int32_t* code);
// flag 1 when the two points coincide under the tolerance of squared lengths.
std::int32_t point_within_tolerance_of(const double* p, const double* q, std::int32_t* flag);
// Classifies x against the interval [lo, hi] and snaps it to an end within tolerance: code 1
// below, 2 at lo (x = lo), 3 inside, 4 at hi (x = hi), 5 above.
std::int32_t snap_point(double* x, const double* interval, const std::int32_t* kind,
                        std::int32_t* code);
// flag 1 when x lies in [lo, hi] or is snapped onto an end within tolerance; else 0.
std::int32_t param_snap_into_range(double* x, const double* interval, const std::int32_t* kind,
                                   std::int32_t* flag);
// value (in and out) reduced into [0, period), snapped to 0 at either end; a negative period
// leaves it alone.
void angle_reduce_period(double* value, const double* period);
// Picks one of two angles by the quarter turns they fall in (both reduced into one turn): within
// the first or within the second quarter b when a lies strictly nearer the quarter's start, else
// a (as given); a in the first quarter with b beyond it gives pi; any other pair 0.
std::int32_t angle_pick_of_two(const double* a, const double* b, double* out);
// Two lengths of the curve layer's data closer than this are equal (knot reduction compares
// control points with it).
constexpr double CURVE_LENGTH_TOLERANCE = 1.0e-10;
// out(i) = (values(i) - values(first)) / (values(n - first + 1) - values(first)) for i = 1 to n
// (arrays from 1; out may be values); all 0 when that span is zero under the tolerance.
void params_normalise(const std::int32_t* first, const std::int32_t* n, const double* values,
                      double* out);
// out(i) = (values(i) - lo) / (hi - lo) for the count values; range holds lo and hi.
void params_normalise_range(const std::int32_t* unused, const std::int32_t* count,
                            const double* values, const double* range, double* out);
// The angle of the vector (x, y) in [0, 2 pi); a component within tolerance of 0 counts as 0.
std::int32_t angle_of_vector_2d(const double* y, const double* x, double* angle);
// The angles of p - c and q - c (out 2 doubles); the _scaled form in degrees.
std::int32_t angles_about_centre_2d(const double* p, const double* q, const double* c, double* out);
std::int32_t angles_about_centre_2d_scaled(const double* p, const double* q, const double* c,
                                           double* out);
// The angle from u to v turning positively about the axis, in [0, 2 pi); 0 when either is null.
std::int32_t vector_angle_about_axis(const double* u, const double* v, const double* axis,
                                     double* angle);
std::int32_t distance_2d_squared(const double* p, const double* q, double* out);
std::int32_t distance_2d(const double* p, const double* q, double* out);
std::int32_t distance_3d_squared(const double* p, const double* q, double* out);
std::int32_t vec3_triple_product(const double* c, const double* u, const double* v, double* out);
// The distance of p from the line through q along d.
std::int32_t point_offset_from_line(const double* p, const double* q, const double* d, double* out);
// p turned about c by the angle of the cosine and sine (2D).
std::int32_t point_rotate_2d(const double* p, const double* c, const double* cosine,
                             const double* sine, double* out);
// out = m v; out = m a; out may be an input.
std::int32_t mat3_times_vec3(const double* v, const double* m, double* out);
std::int32_t mat3_product(const double* m, const double* a, double* out);
std::int32_t mat3_identity(double* m);
// out = a b; out must not overlap a or b.
std::int32_t mat4_product(const double* a, const double* b, double* out);
std::int32_t mat4_transpose(const double* src, double* dst);
// (r as the upper-left block of a 4x4 matrix) times b.
std::int32_t mat4_rotate_by_mat3(const double* r, const double* b, double* out);
// m (x, y, z, 1) divided by its fourth component; w is not tested.
std::int32_t point_transform_projective(const double* p, const double* m, double* out);
// A right-handed frame whose third axis is the normal as given: the three axes e1, e2, e3.
void frame_from_normal(const double* normal, double* axes_out);
// Makes the frame (axes 1, 2, 3) orthonormal keeping the direction of axis 3 and the plane of
// axes 2 and 3; flag 0 when axis 3 or axis 2 is null.
std::int32_t frame_orthonormalise(double* frame, std::int32_t* flag);
// Grows the extent box (x min, x max, y min, y max, z min, z max) to the point.
std::int32_t box_extend_point(const double* p, double* box);
// Adds the eight corners of the oriented box (centre and three half-axis vectors, 12 doubles) to
// the view's extent box.
std::int32_t oriented_box_extent_add(const double* view_frame, const double* box_record,
                                     double* extent);

// True when the session's run mode is 1.
std::uint8_t is_mode_1();

// ==== Spline spans and Hermite segments
// =========================================================== A span of degree p is given by its p
// + 1 control points of four doubles (homogeneous, point j from 0 at doubles 4j) and the knots of
// its clamped form, of which it reads K(p + 1) and K(p + 2) (from 1) as its ends t0 and t1; degrees
// up to SPAN_DEGREE_MAX. Results are taken with respect to t itself. Each evaluates from the end
// nearer t, so neither end divides by zero.
constexpr std::int32_t SPAN_DEGREE_MAX = 24;
// Point (4 doubles) and first derivative (4 doubles) of the span at t.
std::int32_t evaluate_spline_span(const std::int32_t* degree, const double* knots,
                                  const double* points, const double* t, double* point_out,
                                  double* derivative_out);
// The point only.
void evaluate_spline_span_2(const std::int32_t* degree, const double* knots, const double* points,
                            const double* t, double* out);
// The common degrees, given the span's ends (t0, t1).
std::int32_t span_form_degree_2(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out);
std::int32_t span_form_degree_3(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out);
std::int32_t span_form_degree_4(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out);
std::int32_t span_form_degree_5(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out);
// The cubic Hermite segment from (t0, P0, T0) to (t1, P1, T1), tangents taken with respect to t:
// the basis weights at t (for P0, T0, P1, T1), their combination, the point and the second
// derivative.
std::int32_t hermite_basis(const double* t0, const double* t1, const double* t, double* weights);
std::int32_t hermite_combine(const double* weights, const double* p0, const double* t0_tangent,
                             const double* p1, const double* t1_tangent, double* out);
std::int32_t hermite_point(const double* t0, const double* p0, const double* t0_tangent,
                           const double* t1, const double* p1, const double* t1_tangent,
                           const double* t, double* out);
std::int32_t hermite_second_derivative(const double* t0, const double* p0, const double* t0_tangent,
                                       const double* t1, const double* p1, const double* t1_tangent,
                                       const double* t, double* out);

// ==== Record-form points, tangents and sampling ==================================================
// Tangents are derivatives by the record's parameter (an arc's angle).
// By class: 3 line, 5 arc, 6 conic, 8 piecewise, 9 spline; a compound curve as the arc or line
// it stands for; 1, 4 and 7 write nothing; any other class gives the geometry's first point and
// a zero tangent.
void curve_record_point_tangent_at(std::int32_t* header, double* geometry, const double* t,
                                   double* point, double* tangent);
// start + t (end - start), tangent end - start.
void line_point_tangent_at(const double* geometry, const double* t, double* point, double* tangent);
// r (-sin a, cos a, 0) in the arc's frame, in model coordinates.
void arc_point_tangent_at(const std::int32_t* header, const double* geometry, const double* angle,
                          double* point, double* tangent);
void conic_point_tangent_at(const std::int32_t* header, const double* geometry, const double* t,
                            double* point, double* tangent);
void conic_tangent_at(const std::int32_t* header, const double* geometry, const double* t,
                      double* out);
void conic_second_derivative_at(const std::int32_t* header, const double* geometry, const double* t,
                                double* out);
// The spline's point A / w and tangent (A' - point w') / w.
void spline_point_tangent_at(std::int32_t* header, double* geometry, const double* t, double* point,
                             double* tangent);
// The middle weight of the rational quadratic span of the conic over its parameter range.
void conic_segment_weight(const std::int32_t* header, const double* geometry, double* weight);
// Chords to draw a conic (at least 1) and a piecewise curve (at least 1 a span).
void conic_chord_count(const std::int32_t* header, const double* geometry, const double* scale,
                       std::int32_t* count);
void piecewise_chord_count(std::int32_t* header, double* geometry, const double* scale,
                           std::int32_t* count);
// Loads span i (vertices i and i + 1) when 0 < i < n and it is not current; else no span is
// current.
void piecewise_span_select(std::int32_t* header, double* geometry, const std::int32_t* span);
// The Hermite second derivative of the span holding t; zero for a record of straight spans.
void piecewise_second_derivative_at(std::int32_t* header, double* geometry, const double* t,
                                    double* out);
// The Bezier points (four doubles each) of the part over sub (2) of a segment over full (2).
void bezier_segment_extract(const std::int32_t* point_count, const double* full, const double* sub,
                            const double* points, double* out);
// de Casteljau at u: the points of [0, u] and of [u, 1].
void bezier_split_at(const std::int32_t* degree, const double* points, const double* u,
                     double* left, double* right);

// A surface swept by turning a profile curve in record form about an axis (a unit direction
// through a point). Parameters: u in [0, 1] along the profile's interval, then the angle.
struct revolution_record {
    std::int32_t* header;
    double* geometry;
    double interval[2];  // t0, t1 of the profile
    double axis[3];
    double axis_point[3];
};
using curve_record_point_fn = void (*)(std::int32_t* header, double* geometry, const double* t,
                                       double* out);
void revolved_point_at(curve_record_point_fn profile_point, const revolution_record* record,
                       const double* parameters, double* out);
void revolved_point_turn(const revolution_record* record, const double* angle,
                         const double* profile_point, double* out);
// The point, the profile tangent (by u), the circumferential direction axis x (point - axis
// point) and the unit normal; on the axis the normal leans off the profile tangent, or is the
// axis when the tangent runs along it.
void revolved_frame_at(const revolution_record* record, const double* parameters, double* point,
                       double* tangent, double* around, double* normal);
void revolved_frame_turn(const revolution_record* record, const double* parameters,
                         const double* profile_point, const double* profile_tangent, double* point,
                         double* tangent, double* around, double* normal);
// The circle through the points of three piecewise curves at the same fraction of their ranges;
// coincident or collinear points are reported as an error (which unwinds).
void piecewise_circle_three(std::int32_t* const* headers, double* const* geometries,
                            const double* fraction, double* frame, double* sweep, double* centre,
                            double* radius);

// ==== Curves as rational B-splines ===============================================================
// A new spline record over [0, 1] that traces the curve, or null with the status: 0 done, 1 the
// kernel conversion failed or a piecewise curve has too many knots, 2 the kind cannot be
// converted, -1 no record could be made. For points, lines, arcs, conics and piecewise curves a
// positive sense keeps the curve's direction and any other reverses it; a kernel curve is
// reversed only for sense -1. The evaluator is never changed.
spline_record* curve_to_spline(const curve_evaluator* evaluator, std::int32_t sense,
                               std::int32_t* status);
// Cubic spline of a piecewise curve: single knots where the spans meeting at a vertex have the
// same second derivative, double knots elsewhere.
spline_record* curve_family_a_build(const curve_piecewise_data* data, std::int32_t sense,
                                    std::int32_t* status);
// flag 1 when the two spans meeting at vertex (from 1; interior vertices only) have the same
// second derivative there; second_out: that of the span before.
std::int32_t piecewise_join_smoothness(const curve_piecewise_data* data, std::int32_t vertex,
                                       std::int32_t* flag, double* second_out);
// Rational spline of a conic: an ellipse split like an arc, a parabola or hyperbola one rational
// quadratic span.
spline_record* curve_family_b_build(const curve_conic_data* data, std::int32_t sense,
                                    std::int32_t* status);
// The middle control point of the conic span over params (2): where the end tangents meet.
void conic_segment_control_point(const curve_conic_data* data, const double* params, double* out);
// Rational spline of an arc: order 3 with 3 control points up to a sweep of 2 pi / 3, else order
// 5 with 3 x segments + 2 control points and interior knots of multiplicity 3; a full turn is
// marked closed.
spline_record* curve_family_c_build(const curve_arc_data* data, std::int32_t sense,
                                    std::int32_t* status);
spline_record* line_to_spline(const curve_line_data* data, std::int32_t sense,
                              std::int32_t* status);
spline_record* point_to_spline(const curve_point_data* data, std::int32_t* status);
// Frees the span arrays and the record of kind-9 data made by a kernel conversion, keeping its
// spline record (the caller's).
void spline_conversion_free(curve_spline_data* data);

// ==== Line, plane and circle constructions
// ======================================================== Every argument by address; each answers
// 0 and reports its result in a status word. Points and vectors are three doubles unless marked 2D;
// a plane is its unit normal n and offset d (the points x with n . x = d). Lengths are compared
// under the length entry of the tolerance table.

// X = P first. Status 1 parallel, 3 the line lies in the plane, 2 crossing at X.
std::int32_t line_plane_intersect(const double* point, const double* direction, const double* plane,
                                  std::int32_t* status, double* out);
// The same with the plane given by a point and a normal (both directions made unit).
std::int32_t line_intersect_plane_point_normal(const double* point, const double* direction,
                                               const double* plane_point,
                                               const double* plane_normal, std::int32_t* status,
                                               double* out);
// Both directions are made unit in place. Status 1 parallel and apart, 2 the same line (X not
// written), 3 skew (X the point of line 2 nearest line 1), 4 meeting at X.
std::int32_t line_line_intersect(const double* p1, double* d1, const double* p2, double* d2,
                                 std::int32_t* status, double* out);
// The foot of the perpendicular from q and its distance; status 2 when q lies on the line (foot
// q, distance 0), else 1.
std::int32_t distance_point_line(const double* point, const double* direction, const double* q,
                                 std::int32_t* status, double* foot, double* distance);
// Tangent points from q to the circle (2D): status 1 q inside (nothing written), 2 q on the
// circle (t1 = q), 3 outside with both tangent points.
std::int32_t circle_tangent_points_2d(const double* centre, const double* radius, const double* q,
                                      std::int32_t* status, double* t1, double* t2);
// The arc from p1 through p2 to p3: frame (first axis towards p1, second, normal), the sweep
// turning positively about the normal, centre and radius. Status 1 p2 coincides with p1, 2 p3
// coincides with p1, 3 collinear points; then nothing else is written.
std::int32_t circle_through_three_points(const double* p1, const double* p2, const double* p3,
                                         double* frame, double* sweep, double* centre,
                                         double* radius, std::int32_t* status);
// The segment a-b against the line through q and r (2D): flag 0 parallel (nothing else written),
// else 1 with X = a + t (b - a) = q + s (r - q). The caller accepts a crossing for 0 <= t <= 1.
std::int32_t segment_line_intersect_2d(const double* a, const double* b, const double* q,
                                       const double* r, std::int32_t* flag, double* t, double* s,
                                       double* out);
// Matrices by columns: out matrix = D Q M^T with D the frame M without its third axis; out
// point = M^T (M p + r), the frame applied to the point by rows.
std::int32_t frame_conjugate_project(const double* frame, const double* point, const double* matrix,
                                     const double* offset, double* matrix_out, double* point_out);

// ==== Graph display ============================================================================
// A graph entity (class 35, subtype 10) draws a chart of data kept in a paged scratch unit,
// through the display pen and the pick tests' primitives, so that picking tests the same lines for
// hits. The command layer that sets a graph up fills the one settings record; the driver adjusts
// only the axis ranges and margins in it.
constexpr std::int32_t GRAPH_DIGITS = 8;  // decimal digits number_decompose gives
constexpr std::int32_t GRAPH_GROUPS = 8;  // attribute tables hold one entry per curve, 8 at most

struct graph_pen {
    std::int32_t colour, style, width;
};
// The data of a graph: the name of its paged scratch unit, the item count (curves, or the grid)
// and the record of the first item.
struct graph_data_source {
    char unit[8];
    std::int32_t count;
    std::int32_t first_record;
};
// A title of the graph: 0, 1 or 2 lines written as one block, each line with the title's pen.
struct graph_title {
    std::int32_t lines;
    counted_string line[2];
    graph_pen pen;
};
constexpr std::int32_t GRAPH_LEGEND_WIDTH = 14;  // characters of a legend line
struct graph_settings_record {
    // 1 curves over one vertical axis, 2 contours of a grid, 3 curves over two vertical axes,
    // 4 and 5 frame and axes only.
    std::int32_t kind;
    std::int32_t legend;  // 1: a legend is drawn (the driver clears it beyond 8 curves)
    graph_data_source source;
    double range[3][2];  // x, y and the second vertical axis: low, high
    // End modes of the low and high ends of x ([0]) and y ([1]; the second vertical axis follows
    // y): 1 a fixed value, 2 or more a margin fraction, 4 the margin 0.075 first, 3 or more also
    // snap the end onto a tick.
    std::int32_t end_mode[2][2];
    double end_value[2][2];
    double end_margin[2][2];
    std::int32_t tick_count[3];   // major ticks; below 2: chosen from the range
    std::int32_t minor_count[3];  // minor ticks between two major ones
    // Axes that carry tick marks, grid lines and zero lines: 1 x, 2 y, 3 x and y, 4 the second
    // vertical axis, 5 all three.
    std::int32_t mark_axes, grid_axes, zero_axes;
    std::int32_t label_axes;  // axes whose major ticks carry their values
    std::int32_t scale_axes;  // axes whose scale text (exponent and offset) is written
    graph_pen label_pen[3];
    std::int32_t side_off[4];  // bottom, right, top, left: a side is drawn while its switch is 0
    graph_pen frame_pen, grid_pen, zero_pen, tick_pen;
    // Per curve (or contour level group), split over the items by graph_level_attribute.
    std::int32_t line_switch[GRAPH_GROUPS];  // 1: the points are joined
    std::int32_t colour[GRAPH_GROUPS], style[GRAPH_GROUPS], width[GRAPH_GROUPS];
    std::int32_t marker[GRAPH_GROUPS];      // marker symbol index, 0 none
    std::int32_t error_mode[GRAPH_GROUPS];  // error bars, 0 none (graph_error_bar_ends)
    // Symbols at the extremes (minimum x, maximum x, minimum y, maximum y): modes 1, 4 and 5.
    std::int32_t extreme_mode[4][GRAPH_GROUPS];
    std::int32_t overall_extreme_mode[4];  // the same for the extremes of all curves
    graph_pen overall_pen;
    // Contours: the number of levels, 1 to draw a level of 0 as a special line, the label height
    // and density (the share of long enough segments that get a letter), a colour for every
    // level (0: by the colour table).
    std::int32_t level_count;
    std::int32_t band_level_count[GRAPH_GROUPS];  // of band layers 1 to 8
    std::int32_t zero_level;
    double label_height, label_density;
    std::int32_t colour_override;
    // The data of a graph of kind 3 (curves over two vertical axes).
    graph_data_source dual_source;
    // Titles: the graph's own, of x, of y and of the second vertical axis. The graph title's
    // position: 0 centred above the frame, 1 above it from the frame's start, 2 centred below it,
    // 3 below it from the frame's start; 0 and 2 centre the axis titles too.
    graph_title title[4];
    std::int32_t title_position;
    // Legends: per curve 1 to list its name lines; its name (kind 1 the first line, kind 3 all
    // three); the pen of the legend's header and of the contour legend's own lines.
    std::int32_t curve_legend[GRAPH_GROUPS];
    char legend_name[GRAPH_GROUPS][3][GRAPH_LEGEND_WIDTH];
    graph_pen legend_pen;
};
// The one settings record of the graph display.
graph_settings_record& graph_settings();
// The points (x, y) of minimum x, maximum x, minimum y and maximum y among a curve's points; at
// first 1e30 for the minima and -1e30 for the maxima.
struct graph_extremes {
    double point[4][2];
};
graph_extremes graph_extremes_initial();
// The extremes of each of the first eight curves, then those of all curves (kind 1) or the
// vertical axis of each curve, 1 or 2 (kind 3).
struct graph_legend_table {
    graph_extremes curve[GRAPH_GROUPS];
    graph_extremes overall;
    double axis[GRAPH_GROUPS];
};
// What a curve's legend lists: its name lines (names 1), and per extreme (minimum x, maximum x,
// minimum y, maximum y) by its mode: above 1 a line with the value, 3 and 5 also a line with
// the point's other coordinate.
struct graph_legend_set {
    std::int32_t names;
    std::int32_t modes[4];
};
// A legend block: up to three name lines and two lines for each extreme, 14 characters each.
constexpr std::int32_t GRAPH_LEGEND_LINES = 11;
struct graph_legend_block {
    std::int32_t count;
    char line[GRAPH_LEGEND_LINES][GRAPH_LEGEND_WIDTH];
};

// The decimal decomposition of x: sign 1 or -1, exponent e and mantissa m in [1, 10) with
// x = sign m 10^e, and the first eight digits of m; a value of about 0 gives m 0 and no digits.
void number_decompose(const double* x, double* mantissa_out, std::int32_t* sign_out,
                      std::int32_t* exponent_out, std::int32_t digits_out[GRAPH_DIGITS]);
// The end modes on the three ranges (low, high) of x, y and the second vertical axis: fixed ends
// taken, a range of one value widened ((0, 0) becomes (-1, 1)), a low end of huge size making the
// range (0, 0), then the margins added so that the data fill exactly the inner part of the axis.
void graph_range_limits(graph_settings_record* settings, double x[2], double y[2], double y2[2]);
// The label offset and power-of-ten exponent of an axis: ends three or more decades apart put
// the smaller at 0; ends that share more than three (of five) leading digits are labelled from an
// offset made of those digits, in units of 100 10^exponent, with the exponent two decades below
// the last shared digit; otherwise the exponent is two decades below the larger end's (when that
// end exceeds 2 in size).
void graph_range_round(double range[2], double* offset_out, std::int32_t* exponent_out);
// A value as an axis label shows it: value / 10^exponent - 100 offset.
double graph_label_value(double value, double offset, std::int32_t exponent);
// Tick and minor counts for a range that has none, by the leading digit of its width.
void graph_ticks_default(const double range[2], std::int32_t* ticks_out, std::int32_t* minors_out);
// Nice ticks for ticks major ticks with minors minor ticks between them: the minor step, the first
// tick at or above the low end and the phase (which tick after the first is a major one).
void graph_ticks_compute(const double range[2], const std::int32_t* ticks,
                         const std::int32_t* minors, double* first_out, double* step_out,
                         std::int32_t* phase_out);
// Moves the low end onto the tick below it (low mode 3 or more) and the high end onto the first
// tick at or past it (high mode 3 or more).
void graph_range_snap(double range[2], double* first, const double* step, std::int32_t* phase,
                      const std::int32_t* low_mode, const std::int32_t* high_mode,
                      const std::int32_t* minors);
// The table entry of the group that holds item index (from 1) when count items are split into
// eight groups, the first count % 8 of them one item larger.
std::int32_t graph_level_attribute(std::int32_t count, std::int32_t index,
                                   const std::int32_t table[GRAPH_GROUPS]);
// Turns the error values of a point record (x, y, x above, x below, y above, y below) into bar
// ends by the mode: 1 and 3 absolute x errors, 2 and 3 absolute y errors (mode 2 taking the y
// errors from the x pair), 4 and 6 relative x errors, 5 and 6 relative y errors (5 as 2).
void graph_error_bar_ends(double record[6], std::int32_t mode);
// Evenly stepped contour levels over (minimum, maximum) for *count levels: a nice step, the
// levels based on 0 when the range holds it (else on the maximum's leading digits), the first
// level the lowest not below the minimum; *count becomes the number that fit (not for 1 level).
void graph_contour_levels(std::int32_t* count, const double* minimum, const double* maximum,
                          double* first_out, double* step_out);
// Where the level crosses the triangle (three points of 3 doubles, three values): a side is
// crossed when its lower value <= level < its higher value; *flag_out 1 with the segment's two
// points when exactly two sides are. Answers 0.
std::int32_t triangle_level_crossing(const double points[9], const double values[3],
                                     const double* level, double segment_out[6],
                                     std::int32_t* flag_out);
// Only levels whose index is a multiple of this are labelled, so that 26 letters suffice.
std::int32_t graph_contour_label_step(std::int32_t level_count);
// Hatching of contour bands: horizontal lines across the hatch area (x min, x max, y min, y max;
// the graph's frame) at GRAPH_HATCH_LINES even heights, each drawn where it lies inside the
// triangle (three points of 3 doubles) as one segment; a line along a side draws that side.
constexpr std::int32_t GRAPH_HATCH_LINES = 49;
void triangle_hatch(const double triangle[9], const double area[4]);
// Four points taken in order round their centre (by decreasing angle) and hatched as the
// triangles (1, 2, 3) and (1, 3, 4).
void quad_hatch(const double points[12], const double area[4]);
// The part of the triangle on the fill side of the level (side 1: values above it, side 2:
// below), bounded by the level's crossing segment, hatched.
void triangle_band_fill(const double triangle[9], const double values[3], const double segment[6],
                        double level, std::int32_t fill_side, const double area[4]);
// The whole triangle hatched when all its values lie on the fill side of the level.
void triangle_full_fill(const double triangle[9], const double values[3], double level,
                        std::int32_t fill_side, const double area[4]);

// Draws the graph the settings describe from its data unit: the ranges prepared, the frame placed
// in the current view's window, frame and axes, the curves (kinds 1 and 3) or the contours (kind
// 2), the titles and, with the legend switch set, the legend. A negative tick spacing stops the
// drawing after a stop message. Answers 0.
std::int32_t graph_display();
// graph_range_limits on the three ranges, then graph_range_round on each.
void graph_ranges_prepare(graph_settings_record* settings, double ranges[3][2], double offsets[3],
                          std::int32_t exponents[3]);
// The frame (left, right, bottom, top) inside the current view's window, the text height and the
// character width.
void graph_layout(double frame[4], double* text_height, double* character_width);
// The frame placed by fixed fractions of the current view's window (also written to window), the
// text height and the character width; graph_layout then makes room for the titles.
void graph_frame_place(double window[4], double frame[4], double* text_height,
                       double* character_width);
// Moves the frame's top and bottom inwards where the titles above and below it (with the x axis's
// labels) would otherwise reach past the window.
void graph_layout_titles_a(const double window[4], double frame[4], double text_height);
// Moves the frame's left and right sides inwards where the vertical axes' titles and labels would
// otherwise reach past the window.
void graph_layout_titles_b(const double window[4], double frame[4], double text_height,
                           double character_width);
// The sides of the frame whose switch is 0, with the frame pen.
void graph_frame_draw(const double frame[4]);
// Marker symbol index 1 to 8 centred on a frame point.
void graph_marker_draw(double x, double y, double text_height, std::int32_t marker);
// The extreme symbol at a data point inside the ranges.
void graph_extreme_symbol_draw(const double frame[4], double text_height, const double x_range[2],
                               const double y_range[2], const double point[2]);
// The titles whose line count is not 0, the graph's own first: above or below the frame by the
// title position, x below the frame past the x labels and scale text, y left and the second
// vertical axis's title right of the frame past their labels, both a quarter turn round.
void graph_titles_draw(const double frame[4], double text_height, double character_width);
void graph_title_top_draw(const double frame[4], double text_height, double character_width);
void graph_title_x_draw(const double frame[4], double text_height, double character_width);
void graph_title_y_draw(const double frame[4], double text_height, double character_width);
void graph_title_y2_draw(const double frame[4], double text_height, double character_width);
// The angle of the vertical axes' titles.
constexpr double GRAPH_TITLE_ANGLE = 1.5707963267948954;
// The legend lines of a curve (1 to 8; 0 the extremes of all curves) as the set asks for them:
// the name lines that are not blank (one of kind 1, three of kind 3), then each chosen extreme's
// label and value as the axis labels show it (y values of kind 3 by the curve's own axis); a
// value of GRAPH_HUGE or more in size shows as an overflow text. Appended to the block.
constexpr double GRAPH_HUGE = 1.0e30;
void graph_legend_lines(const char names[][GRAPH_LEGEND_WIDTH], const graph_legend_table& table,
                        std::int32_t curve, const double offsets[3],
                        const std::int32_t exponents[3], const graph_legend_set& set,
                        graph_legend_block* block);
void graph_legend_lines_dual(const char names[][GRAPH_LEGEND_WIDTH],
                             const graph_legend_table& table, std::int32_t curve,
                             const double offsets[3], const std::int32_t exponents[3],
                             const graph_legend_set& set, graph_legend_block* block);
// The legend right of the frame (kind 3: past the second vertical axis's labels and title): a
// header, then a block per curve with its marker in the curve's pen, and for kind 1 the block of
// the extremes of all curves.
void graph_curve_legend(const double frame[4], double text_height, double character_width,
                        const graph_legend_table& table, std::int32_t count,
                        const double offsets[3], const std::int32_t exponents[3]);
void graph_curve_legend_dual(const double frame[4], double text_height, double character_width,
                             const graph_legend_table& table, std::int32_t count,
                             const double offsets[3], const std::int32_t exponents[3]);
// The level legend of a contour plot from the position (its top left): a title, the minimum, the
// maximum and the step, then every s-th level (s = (count - 1) / 26 + 1) with its letter and
// value in its level's pen.
void graph_contour_legend(const double frame[4], double text_height, double minimum, double maximum,
                          double first_level, double step, std::int32_t count,
                          const double position[2]);

// ==== View base frames ==========================================================================
// Per view slot 1 to 50, beside its view matrix: a base rotation (9 doubles by rows), a base
// vector, a base scale, the frame flag (1: the saved frame stands for the slot's view), a second
// flag word and a saved frame (rotation, point, scale). Slot 0 of the frame flags is the global
// frame-view mode word, which the display pipeline sets.

// Every slot back to the identity rotation, the zero vector, scale 1.0 and both flags 0.
void view_slots_reset_all();
// One slot's base rotation, vector and scale back to their start; the view counts as changed.
void view_slot_transform_reset(const std::int32_t* slot);
// Clear the frame flag or the second flag; the view counts as changed.
void view_slot_word_a_clear(const std::int32_t* slot);
void view_slot_word_b_clear(const std::int32_t* slot);
// The frame flag of a slot as the display pipeline sets it (slot 0: the frame-view mode word).
void view_frame_flag_set(const std::int32_t* slot, const std::int32_t* word);
void view_frame_flag_get(const std::int32_t* slot, std::int32_t* word_out);
void view_slot_word_b_get(const std::int32_t* slot, std::int32_t* word_out);
void view_frame_mode_get(std::int32_t* word_out);
void view_frame_mode_clear();
void view_base_rotation_get(const std::int32_t* slot, double* rotation_out);
void view_base_vector_get(const std::int32_t* slot, double* vector_out);
void view_base_scale_get(const std::int32_t* slot, double* scale_out);
void view_base_get(const std::int32_t* slot, double* rotation_out, double* vector_out,
                   double* scale_out);
// Store the field; the view counts as changed.
void view_base_vector_set(const std::int32_t* slot, const double* vector);
void view_base_scale_set(const std::int32_t* slot, const double* scale);
// The saved frame while the slot's frame flag is 1, else the live view's rotation, translation
// and scale.
void view_frame_get(const std::int32_t* slot, double* rotation_out, double* point_out,
                    double* scale_out);
// Saves the frame (rotation R, point P, scale s) and sets the slot's view from it relative to the
// base rotation R0: rotation R R0 made orthonormal, translation R0 P + R0 (w / f) - w / f with f
// and w (values 1, 2, 4 and 6) of the slot's 2D block (w's depth 0 for a perspective slot).
void view_frame_apply(const std::int32_t* slot, const double* rotation, const double* point,
                      const double* scale);
// The base scale and vector zoomed by 1 / the slot's display scale about the centre of the
// display's extent box, then moved by the view's reference point less that centre.
void view_base_refit(const std::int32_t* slot);
// Zooms a base scale S and vector V by the factor k about the centre c: the scale k S, held
// between a fixed lower limit and the shared services' upper limit, and the vector
// a V + (1 - a) c with a the new scale over S.
void view_zoom_about(const double* base_scale, const double* base_vector, const double* centre,
                     const double* factor, double* scale_out, double* vector_out);
// Refreshes the view bound to the binding key when the slot is the active view (the slot number
// negated for a negative sign); a binding no view shows goes to the run-time hook.
void view_refresh_bound(const void* unused, const std::int32_t* binding, const std::int32_t* sign,
                        const std::int32_t* slot);
// The display pass of an entity calls it; nothing to do. Answers 0.
std::int32_t display_entity_hook();

// ==== Symbol outlines and leader end points ====================================================

// The outline of a point symbol of the kind (1 circle, 3 square, 4 square with a middle line, 5
// hexagon, 6 hexagon with a diagonal, 7 and 8 triangles, 9 circle with a cross, 10 slot, any
// other a circle with a diameter), of size q about the centre (2D), turned by the angle a
// (radians); L is the slot's length value. Segments go to points as pairs of 2D points (room for
// SYMBOL_OUTLINE_POINTS points), arcs to arcs as records of five doubles (centre x, centre y,
// radius, start and end angle, counter-clockwise; room for SYMBOL_OUTLINE_ARCS records); the
// counts start at 0.
constexpr std::int32_t SYMBOL_OUTLINE_POINTS = 14;
constexpr std::int32_t SYMBOL_OUTLINE_ARCS = 2;
void symbol_outline_build(const std::int32_t* kind, const double* q, const double* centre,
                          const double* a, const double* slot_length, std::int32_t* segment_count,
                          double* points, std::int32_t* arc_count, double* arcs);
// The last two points of the annotation's leader item (the first item of kind 9): of its last two
// reference rows the second points, or the two points of its only row, placed for an occurrence;
// z 0. Nothing is written without such an item.
void annotation_leader_end_points(const entity_tag* tag, double* a, double* b);
