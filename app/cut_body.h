// The cutting body of a cut annotation: a solid of the modelling kernel bounded on one side by
// the annotation's chain of member curves and swept along the viewing direction through the
// whole depth of the model, each lateral face labelled with the member it came from. The body
// cut subtracts it from copies of the model's bodies. All geometry is in model coordinates;
// member points stored in the annotation's drawing system are carried into the model through the
// view binding. Every argument is by address, and every failure reports (730010, 730018 or the
// generic error) and unwinds to the caller's guard.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- The module's constants --------------------------------------------------------------------
// Two directions or points count as equal when every component differs by less than this, and
// a difference vector is made a unit vector only when it is longer.
constexpr double CUT_UNIT_LENGTH_MIN = 1.0e-6;
// Each box range grows by this share of its length at both ends.
constexpr double CUT_RANGE_MARGIN_FACTOR = 0.05;
// A sweep shorter than this sweeps by the unit viewing direction.
constexpr double CUT_SWEEP_LENGTH_MIN = 1.0e-3;
// The closing square's half size is this many times the chain's far distance.
constexpr double CUT_SQUARE_SIZE_FACTOR = 4.0;
// The kernel attribute code of the labels that name each face's member (one integer, the tag).
constexpr std::int32_t CUT_MEMBER_LABEL_CODE = 8021;

// Forms of the cut: the record kind of the annotation.
constexpr std::int32_t CUT_FORM_LOW_PLANE = 1;  // closed to the low plane of the B range
constexpr std::int32_t CUT_FORM_LOW_PLANE_B = 2;
constexpr std::int32_t CUT_FORM_STEPPED = 3;  // closed through the square
constexpr std::int32_t CUT_FORM_L = 4;        // closed by an L along B and A
constexpr std::int32_t CUT_FORM_OPEN = 5;     // an open chain: a sheet

// The view axes record: the first axis point, the second axis point, the viewing direction D.
constexpr std::int32_t VIEW_AXES_REALS = 9;
// Box ranges: (low, high) along A, along B and along D.
constexpr std::int32_t BOX_RANGES_REALS = 6;
constexpr std::int32_t RANGE_A = 0, RANGE_B = 2, RANGE_D = 4;

// ---- The driver ----------------------------------------------------------------------------
// The cutting body of the chain of member curves (a kernel integer list of their tags, in chain
// order) into *body_out.
void cut_body_build(const std::int32_t* cut_kind, const std::int32_t* member_list,
                    const entity_tag* view_binding, const entity_tag* model_entity,
                    const double view_axes[VIEW_AXES_REALS], std::int32_t* body_out);
// The driver's work once the box and the directions are known: the ranges, the profile, its
// placement along D, the cap plane, the sweep and the labels. p1 is the section's reference
// point (kind 3). When a step fails, what was made is deleted before the error goes on.
void cut_body_from_box(const std::int32_t* cut_kind, const std::int32_t* member_list,
                       const entity_tag* view_binding, const double box[6], const double a[3],
                       const double b[3], const double d[3], const double p1[3],
                       std::int32_t* body_out);

// The second in-plane direction of a stepped cut: the line of the run's closing member.
void cut_second_direction(const entity_tag* annotation, const entity_tag* last_member,
                          const entity_tag* view_binding, double out[3]);

// ---- Ranges ----------------------------------------------------------------------------------
// The D range always; the A and B ranges too for kinds 1 to 4 (kind 5 leaves them as they are).
void box_ranges_along(const double box[6], const double a[3], const double b[3], const double d[3],
                      const std::int32_t* cut_kind, double ranges[BOX_RANGES_REALS]);
void box_range_on_axis(const double box[6], const double direction[3], double* low, double* high);
void range_widen(double* low, double* high);

// ---- The profile -------------------------------------------------------------------------------
void cut_body_new(std::int32_t* body_out);
// The profile of the chain and its closing into the body: *offset_out is D . the first member's
// start, *edges_out a new tag list whose item i is the edge made of member i.
void cut_profile_build(const std::int32_t* member_list, const double a[3], const double b[3],
                       const double d[3], double ranges[BOX_RANGES_REALS],
                       const std::int32_t* cut_kind, const entity_tag* view_binding,
                       const entity_tag* annotation, const double p1[3], const std::int32_t* body,
                       std::int32_t* body_out, double* offset_out, std::int32_t* count_out,
                       std::int32_t* edges_out);
// A member's geometry: its class (3 line, 5 arc), its raw geometry (six reals: a line's end
// points, an arc's block) and the same in model coordinates, stored into the member for the
// kernel to read. The end flag is 1 for the first member, 100 for the last, 0 otherwise.
void cut_member_geometry(const entity_tag* member, const std::int32_t* end_flag,
                         const entity_tag* view_binding, const double reference_points[6],
                         const entity_tag* reference, const std::int32_t* reference_flag,
                         double raw_out[6], std::int32_t* class_out, double converted_out[6]);
// A straight edge from one point to another along the direction, added to the body.
void profile_edge_add(const double direction[3], const double from[3], const double to[3],
                      std::int32_t* body);
// Closes a stepped profile through a square in the chain's plane: 1 when it closed it, 0 when the
// first and last members lie on one line. first and last are point pairs (six reals).
std::int32_t profile_close_by_square(const double first[6], const double last[6],
                                     const double third[3], const double* far_distance,
                                     std::int32_t* body);
// The first square edge (0 to 3; the square as its four corners) that the member's line meets
// behind the member's first point.
void square_edge_hit(const double square[12], const double pair[6], const double direction[3],
                     double hit_out[3], std::int32_t* index_out);
// The planar cap that makes the closed profile a face.
void cut_cap_plane_attach(const std::int32_t* body, const std::int32_t* profile_body,
                          const double d[3], const double* offset, std::int32_t* plane_out);
// The body's label, and on every lateral face the label naming its member.
void cut_faces_label(const std::int32_t* cut_kind, const std::int32_t* member_list,
                     const double sweep[3], const std::int32_t* body, const std::int32_t* count,
                     const std::int32_t* profile_edges, const std::int32_t* profile_body,
                     const std::int32_t* lateral_faces, const std::int32_t* sweep_edges,
                     const std::int32_t* third_list);

// An arc member's frame handle made to agree with a frame: kept when the frames match, else the
// frame entity for the reference frame is found (or made) in the current container and set.
void arc_frame_rebind(const entity_tag* arc, entity_tag* frame_handle, const double member_frame[9],
                      const double reference_frame[9]);
void frame_handle_for(const entity_tag* frame_handle, const double frame[9],
                      const double reference_frame[9], entity_tag* handle_out);

// ---- Of the cut view build and the section line ----------------------------------------------
// The box of all bodies of the current cut build, as the last cut_model_box_compute left it
// (zero before any).
void cut_model_box_get(double out[6]);
// The box of the bodies of a member file (a unit of one-word records: the count, then the body
// entities), an occurrence's body where its placement puts it, in kernel units; zero for a file
// without bodies. A kernel failure is reported as 730010; the box is then zero.
void cut_model_box_compute(const std::int32_t* member_unit);
// The annotation's reference point, and a point carried through an entity's frame.
void section_reference_point(const entity_tag* annotation, double out[3]);
void point_to_entity_frame(const double point[3], const entity_tag* entity, double out[3]);
// The annotation's two outermost member end points in its parent view (two points of three
// reals), by its record kind: for a stepped cut the farther end of each of two member lines from
// the reference point (flag 1 with a run start), else the pair of end points of two member lines
// farthest apart. A member list too short for the kind shows the module's stop message and
// leaves the segment zero.
void section_ends_pick(const entity_tag* annotation, double segment_out[6], std::int32_t* flag);
// The anchor point of a member's linked entity.
void link_anchor_point_get(const entity_tag* member, double out[3]);
// The member count below which a stepped annotation's second run does not start.
std::int32_t member_run_limit_get(const entity_tag* annotation, const entity_tag* last_member);
// The annotation a member belongs to (0 when none).
void member_owner_get(entity_tag member, entity_tag* owner_out);
// The curve that draws a member: the member's forward link (its partner), or the member itself
// when it has none (a line or arc that is its own member).
entity_tag member_curve_get(entity_tag member);
