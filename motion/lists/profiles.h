// Planar profiles: a node list whose payload is the profile record (the plane it lies in, its unit
// values, its open flag and state) and whose nodes carry the piece records (a curve entity with a
// parameter range and that range's two end points in the profile's plane). All records come from
// the profile's pool; recycled piece nodes keep their records, which the builders reuse.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "motion/lists/lists.h"

// A parameter not known yet.
constexpr double PROFILE_PARAMETER_UNSET = -939.0;

struct profile_record {
    double unit_values[2];
    double placement[12];  // origin, then the three axes; the third is the plane's normal
    entity_tag source_entity;
    std::int32_t plane_from_pieces;  // 1: the placement follows the pieces
    std::int32_t open;               // 1: open; 0: closed (walks wrap)
    std::int32_t reserved;
    std::int32_t mark;
};

struct profile_piece {
    double parameters[2];  // start and end on the curve (the end may be the smaller)
    double start_point[2];  // in the plane: along the first and the second axis
    double end_point[2];
    entity_tag entity;  // the curve; 0 for a gap
    std::int32_t state;  // 1 for appended pieces; the corner trimming's result
};

using profile = node_list;

// ---- The profile record ------------------------------------------------------------------------
profile_record* profile_record_of(const profile* p);
std::int32_t profile_piece_count(const profile* p);
entity_tag profile_source_entity_get(const profile* p);
void profile_source_entity_set(profile* p, entity_tag entity);
std::int32_t profile_plane_flag_get(const profile* p);
void profile_plane_flag_set(profile* p, std::int32_t flag);
std::int32_t profile_open_flag_get(const profile* p);
void profile_open_flag_set(profile* p, std::int32_t flag);
void profile_unit_values_get(const profile* p, double values[2]);
void profile_unit_values_set(profile* p, const double values[2]);
std::int32_t profile_reserved_get(const profile* p);
void profile_reserved_set(profile* p, std::int32_t value);
void profile_mark_set(profile* p, std::int32_t mark);
double* profile_placement(profile* p);
void profile_placement_get(const profile* p, double origin[3], double axes[9]);
bool profile_is_open(const profile* p);
// Moves the placement's origin to the point of its plane nearest the world origin.
void profile_placement_normalise(double placement[12]);

// ---- Pieces (the payloads of the profile's nodes) ----------------------------------------------
profile_piece* piece_of(const node_list_node* node);
entity_tag piece_entity_get(const profile_piece* piece);
void piece_entity_set(profile_piece* piece, entity_tag entity);
std::int32_t piece_state_get(const profile_piece* piece);
void piece_state_set(profile_piece* piece, std::int32_t state);
double piece_start_parameter_get(const profile_piece* piece);
void piece_start_parameter_set(profile_piece* piece, double value);
double piece_end_parameter_get(const profile_piece* piece);
void piece_end_parameter_set(profile_piece* piece, double value);
void piece_parameters_get(const profile_piece* piece, double parameters[2]);
void piece_parameters_set(profile_piece* piece, const double parameters[2]);
void piece_start_point_get(const profile_piece* piece, double point[2]);
void piece_start_point_set(profile_piece* piece, const double point[2]);
void piece_end_point_get(const profile_piece* piece, double point[2]);
void piece_end_point_set(profile_piece* piece, const double point[2]);
void piece_get_all(const profile_piece* piece, entity_tag* entity, std::int32_t* state,
                   double parameters[2], double start_point[2], double end_point[2]);
void piece_set_all(profile_piece* piece, entity_tag entity, std::int32_t state,
                   const double parameters[2], const double start_point[2],
                   const double end_point[2]);

// ---- Creation ------------------------------------------------------------------------------------
// A profile in the pool kept for the source entity: open flag 0 stays 0, any other becomes 1; the
// unit values are the session's; with a placement (12 values) that one, else the interpreter's
// item frame with the plane-from-pieces flag 1; the origin moved to the plane point nearest the
// world origin. A null pool gives status 1 and null; otherwise the status word is left as it was.
profile* profile_create(node_pool* pool, entity_tag source_entity, std::int32_t open,
                        const double* placement);
// A piece node after `after` (null: in front); a node without a piece record gets a zeroed one.
node_list_node* profile_piece_insert_after(profile* p, node_list_node* after);
node_list_node* profile_piece_insert_before(profile* p, node_list_node* node);
node_list_node* profile_piece_push(profile* p);
// A piece after the last one: entity and parameters, end points (0, 0) and state 1.
node_list_node* profile_piece_append(profile* p, entity_tag entity, const double parameters[2]);
// A piece after the last one with its four fields (its state as the record had it).
node_list_node* profile_piece_append_full(profile* p, entity_tag entity,
                                          const double parameters[2], const double start_point[2],
                                          const double end_point[2]);

// ---- Curve operations on a piece's curve ---------------------------------------------------------
// A kernel-backed edge (class 70, subtype 3) whose curve is neither a line nor a circle is
// evaluated through a temporary model curve made from the kernel's edge, released again before the
// operation returns; any other entity is evaluated itself.
// The temporary curve of the entity, or 0 when it is evaluated itself; the twin writes it to *out.
entity_tag curve_temporary_get(entity_tag entity);
void curve_temporary_get_a(const entity_tag* entity, entity_tag* out);
void curve_temporary_release(entity_tag curve);
// The point of the parameter: 1, or 0 with status 1 for entity 0 or a curve that cannot be read.
std::int32_t profile_curve_point_at(entity_tag entity, double parameter, double point[3]);
// The curve's end parameters and points: 1, or 0 with status 1.
std::int32_t curve_end_points_params(entity_tag entity, double parameters[2], double start[3],
                                     double end[3]);
// The parameter of the curve's point nearest the point: 1, or 0 with status 1.
std::int32_t curve_point_project(entity_tag entity, const double point[3], double* parameter);
// The circle of a circular kernel edge (class 70, curve kind KERNEL_CIRCLE): its centre into first
// and its radius into second[0]; of a circular arc (class 5): its centre carried out of the arc's
// frame by the transpose of its orientation, and its radius into second[0]. second[1] and
// second[2] are 0. 1, or 0 with status 1 for any other entity.
std::int32_t curve_circle_data(entity_tag entity, double first[3], double second[3]);
// The piece's end points in the profile's plane from its curve and parameters; a gap piece (no
// entity) is left as it is.
void piece_points_update(profile* p, profile_piece* piece);

// The entity a piece's curve is evaluated as for the length of one operation: the temporary curve
// of a free-form kernel edge, released when the scope ends, or the entity itself.
class piece_curve_scope {
public:
    explicit piece_curve_scope(entity_tag entity)
        : temporary_(curve_temporary_get(entity)), curve_(temporary_ != 0 ? temporary_ : entity) {}
    ~piece_curve_scope() { curve_temporary_release(temporary_); }
    piece_curve_scope(const piece_curve_scope&) = delete;
    piece_curve_scope& operator=(const piece_curve_scope&) = delete;
    const entity_tag* curve() const { return &curve_; }

private:
    entity_tag temporary_;
    entity_tag curve_;
};

// ---- Keeping a profile consistent ------------------------------------------------------------------
// Two placement values closer than this are the same; two corner points closer than this (in
// each plane coordinate) meet; a single piece starting beyond this fraction of its curve's two
// end parameters' sum runs backward.
constexpr double PROFILE_PLACEMENT_TOLERANCE = 1e-9;
constexpr double PROFILE_CORNER_TOLERANCE = 1e-7;
constexpr double PROFILE_MIDPOINT_FRACTION = 0.5;

using profile_close_fn = std::int32_t (*)(profile* p, void* user_data);
using profile_piece_fn = void (*)(profile* p, node_list_node* piece, void* user_data);

// The plane of a curve (a temporary curve for a kernel edge): arcs and conics their own, splines
// when they are planar. 1 with the origin and axes, or 0 (entity 0, any other curve).
std::int32_t curve_plane_get(entity_tag entity, double origin_out[3], double axes_out[9]);
// The plane of the first piece (or following piece, or pair of lines) that has one; without one
// *flag becomes 0 and the placement the interpreter's item frame.
void profile_plane_from_pieces(const profile* p, std::int32_t* flag, double placement_out[12]);
// The placement from the pieces (when the profile follows them) or the stored one, normalised and
// stored with its flag.
void profile_placement_refresh(profile* p);
// A flag of 1 or no placement: the plane of the pieces, else the given placement; normalised,
// stored, and the pieces' end points recomputed when it moved by more than the tolerance. Flag and
// placement (when given) are handed back.
void profile_placement_set(profile* p, std::int32_t* flag, double* placement);
// Stores the open flag; closing a profile with a gap piece at an end needs the callback's consent
// (status 1 and 0 without it) and drops the gap pieces at the ends.
std::int32_t profile_open_set(profile* p, std::int32_t open, profile_close_fn callback,
                              void* user_data);
// Stores what is given, orients a single piece along its curve, closes the corner between the last
// and the first piece of a closed profile where their curves meet, then refreshes.
std::int32_t profile_update(profile* p, const std::int32_t* open, const std::int32_t* plane_flag,
                            const double* placement);
// A piece for the curve after the last one, the last piece trimmed to where the curves meet (or to
// the given point when they do not); its end stays unset until the next refresh. The curve of the
// last piece again is refused (null, after the list-choice hook).
node_list_node* profile_curve_append(profile* p, entity_tag entity, const double* point,
                                     profile_piece_fn callback, void* user_data);
// From a class-14 source, the profile rebuilt; from another source, nothing; without a source the
// placement and then the pieces' ranges and end points.
std::int32_t profile_refresh(profile* p);
std::int32_t profile_points_refresh(profile* p);
// One piece spans its whole curve in its own direction.
std::int32_t profile_single_piece_refresh(profile* p);
// Consecutive pieces meet at their corners; the free ends of an open profile lie on their curves.
std::int32_t profile_corners_refresh(profile* p);
// The corner between two pieces that became neighbours.
std::int32_t profile_corner_repair(profile* p, node_list_node* previous, node_list_node* next);
// The piece after (before) the given one, from the last to the first (first to last); the first
// piece for null.
node_list_node* profile_piece_next(const profile* p, const node_list_node* piece);
node_list_node* profile_piece_previous(const profile* p, const node_list_node* piece);
// Unlinks the piece (kept by the caller) and repairs the corner between its neighbours: 1, or 0
// with status 1 for a piece not in the profile.
std::int32_t profile_piece_remove(profile* p, node_list_node* piece);
// The piece whose curve passes nearest to the point, measured in the profile's plane, with that
// point's parameter and distance (939 and null without pieces).
node_list_node* profile_piece_nearest(const profile* p, const double point[3], double* parameter,
                                      double* distance);
// Frees every piece (the callback first), the profile and its list; the pointer becomes null.
std::int32_t profile_free_all(profile** p, profile_piece_fn callback, void* user_data);
// The end of the range (r0, r1) that a free end starting at y goes toward, given the other end x.
void range_end_toward(const double parameters[2], double x, double y, double* end);

// ---- Stored profiles ------------------------------------------------------------------------------
// The profile of a planar record entity (class 14): its plane's placement, unit values and open
// flag, source 0 and placement kept, and one piece per item after the pieces already there (the
// item's curve, kind as state, range, end points in the plane). An entity without items is marked
// changed and refused (status 1 and 0).
std::int32_t profile_load_class14(entity_tag entity, profile* p);

// A stored profile: an entity of class 118 of subtype MOTION_ELEMENT_STORED_PROFILE. Its first row is the summary (the
// source entity; the open and plane-from-pieces flags; the two unit values and the plane's signed
// distance from the world origin, the plane's first and second axis as the row's further
// doubles); its link list holds one link entity (class 114) per piece, whose row is the piece
// summary (the curve; two zero integers; start and end parameter, start and end point).
// A piece node carrying a property under this key is stored as a new link row.
constexpr std::int32_t PROFILE_PIECE_NEW_KEY = 5;
constexpr std::int32_t PROFILE_SUMMARY_REALS = 6;  // u1, u2, d and three zeros
constexpr std::int32_t PIECE_SUMMARY_REALS = 6;

void profile_summary_get(const profile* p, entity_tag* source, std::int32_t flags[2],
                         double summary[PROFILE_SUMMARY_REALS], double axes[6]);
void piece_summary_get(const profile_piece* piece, entity_tag* entity, std::int32_t ints[2],
                       double reals[PIECE_SUMMARY_REALS]);
// The profile record from a stored summary: the placement rebuilt with the normal first axis x
// second axis and the origin where the line along it through the world origin meets the plane at
// distance d. Answers the placement's third axis.
double* profile_record_from_entity(profile* p, entity_tag source, const std::int32_t flags[2],
                                   const double summary[PROFILE_SUMMARY_REALS],
                                   const double axes[6]);
using profile_load_fn = void (*)(entity_tag entity, void* user_data, profile* p);
using profile_piece_load_fn = void (*)(entity_tag link, void* user_data, profile* p,
                                       node_list_node* piece);
using profile_store_fn = void (*)(profile* p, void* user_data, entity_tag entity);
using profile_piece_store_fn = void (*)(profile* p, node_list_node* piece, void* user_data,
                                        entity_tag link);
// The stored profile's summary and pieces into the profile: 1, or 0 with status 1 for a null
// argument, an entity without exactly one summary row or without links.
std::int32_t profile_load(entity_tag entity, profile* p, profile_load_fn load_callback,
                          profile_piece_load_fn piece_callback, void* user_data);
// The profile written into the stored profile: the summary, then per piece its link row
// overwritten in order, or a new link appended for a piece marked new.
std::int32_t profile_store(entity_tag entity, profile* p);
// A new stored profile (subtype 5) with one new link per piece; 0 with status 1 for a null or
// empty profile.
entity_tag profile_store_new(profile* p, profile_store_fn store_callback,
                             profile_piece_store_fn piece_callback, void* user_data);
// The stored profile moved by a placement record (13 doubles: rotation by columns, translation,
// scale): its axes turned and its plane moved as item_frame_scaled and matrix_apply_point carry
// them, its unit values multiplied by the factor; then the entity callback and one row callback
// per link. Answers 1.
using item_link_entity_fn = void (*)(entity_tag entity, double factor, void* user_data);
using item_link_row_fn = void (*)(entity_tag link, double factor, void* user_data);
std::int32_t item_link_transform(entity_tag entity, const double transform[13], double factor,
                                 item_link_entity_fn entity_callback, item_link_row_fn row_callback,
                                 void* user_data);
// Replays ranges recorded in a paged scratch unit at its position (a count n, the curve that was
// cut, then n values, the later ones each after the curve that took the part up to it) onto the
// stored profile holding that curve's link of the inverse row: each piece on the curve keeps its
// part up to the first value (a piece beyond it goes), and the curves of the later values take
// the parts of its range up to theirs, as new pieces behind it; then refreshed and stored back.
void profile_apply_recorded_ranges(const std::int32_t* unit, const std::int32_t* row);
// Where a new curve runs between the curve of a stored piece (the link of the entity's inverse
// row) and its neighbour in the piece's direction (direction flag 1: against it; wrapping round a
// closed profile), a link for the curve over its whole range (end choice 2: backward) inserted
// between the two when the neighbour's curve is the one given and it runs the other way (side 1:
// its direction taken reversed); the stored profile is noted changed.
void link_corner_insert(entity_tag entity, entity_tag neighbour_curve, entity_tag curve,
                        std::int32_t direction_flag, std::int32_t side, std::int32_t end_choice,
                        std::int32_t row);
void link_corner_insert_a(const entity_tag* entity, const entity_tag* neighbour_curve,
                          const entity_tag* curve, const std::int32_t* direction_flag,
                          const std::int32_t* side, const std::int32_t* end_choice,
                          const std::int32_t* row);
// A stored profile brought up to date in a pool of its own: loaded, refreshed and stored back.
// Entities of other classes are left.
void profile_entity_refresh(entity_tag entity);

// ---- Placed items brought up to date ---------------------------------------------------------------
// Rows whose curve can carry them: their ranges kept on the curve and written back.
void placed_item_rows_update(const entity_tag* item);
// The corners between consecutive elements of the rows {first, count} (first 0: all; count 0: to
// the end) closed where their curves meet.
void placed_item_corners_refresh(const entity_tag* item, const std::int32_t range[2]);
// The item's flag set to 1, then by subtype: 2 its element references checked, 4 its rows kept on
// their curves, 5 and 6 nothing, any other its corners closed over the range.
void placed_item_refresh(const entity_tag* item, const std::int32_t argument[2]);
// The users of a placed item (class 111) in its container marked: motion entities (class 100,
// mode 1: passed over once marked, marked at their first row naming the item) and row users
// (class 115, mode 2: every row's entity marked). An item of another class is an error.
void placed_item_users_mark(entity_tag item);
void placed_item_user_mark(entity_tag entity, entity_tag item, std::int32_t mode);
