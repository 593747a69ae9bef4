// Coordinate systems, view transforms and rotation frames: model points into a drawing system
// through one of its frame entities and back, the point transforms of a view slot with and
// without perspective, the display pipeline's 2D maps, the building, decomposition and repair of
// 3x3 rotations (9 doubles by rows), the scaling of the pipeline's lengths by a view's factor, and
// the interrupt check. Every argument is passed by address unless said.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Model points and drawing systems -----------------------------------------------------------
// A drawing system is an entity with a list of frame entities (its first fixed reference is its
// base frame), a 2D offset per list row, a pair of doubles and a length unit factor u. A frame
// entity has an origin, a 3x3 frame by rows, a scale factor k and a translation. A frame that is
// neither the base frame nor in the list leaves the point as it was, with a warning.
void convert_point_to_system(const double p[3], const entity_tag* system, const entity_tag* frame,
                             double out[3]);
// The same without the warning for a system whose list is empty.
void convert_frame_between_systems(const double p[3], const entity_tag* system,
                                   const entity_tag* frame, double out[3]);
// The inverse of convert_point_to_system for points in the drawing plane.
void convert_point_from_system(const double p[3], entity_tag system, entity_tag frame,
                               double out[3]);
void convert_point_from_system_ref(const double p[3], const entity_tag* system,
                                   const entity_tag* frame, double out[3]);
// Into the system through the frame's own translation t: k / u ((p - t) - Frame o) plus the row's
// offset. Through the base frame the point is divided by u and loses the system's pair (its shift
// from the base frame's origin, in drawing units; the pair's second value shifts x, its first y).
void convert_point_to_system_translated(const double p[3], const entity_tag* system,
                                        const entity_tag* frame, double out[3]);
// The translated form with the values given: k / u ((p - point) - matrix vector) + (offset, 0),
// u the length unit factor of the system.
void convert_point_to_system_explicit(const double p[3], entity_tag system, const double matrix[9],
                                      const double offset[2], const double vector[3], double factor,
                                      const double point[3], double out[3]);
// convert_point_to_system, then times u of the system when there is one.
void convert_point_scaled(const double p[3], const entity_tag* system, const entity_tag* frame,
                          double out[3]);
// convert_point_scaled into the system of the entity's view: the entity's reference is the view,
// whose own flagged reference is the system (none when it has none); an entity without a reference
// leaves the point as it was. Entity 0 means the active view's object.
void convert_point_via_reference(const entity_tag* entity, const entity_tag* frame,
                                 const double p[3], double out[3]);

// ---- View slots ---------------------------------------------------------------------------------
// A model point into the slot's view: the rotation alone for a parallel view; through the whole
// matrix, the perspective divide and less the translation for a perspective view.
void view_slot_transform_point(const std::int32_t* slot, const double p[3], double out[3]);
// A view point back into the model.
void view_slot_point_to_model(const std::int32_t* slot, const double p[3], double out[3]);
// The perspective step of view_slot_point_to_model alone.
void view_perspective_unproject(const double p[3], const double translation[3],
                                const double row4[3], double out[3]);
// out = G^T p, G the rotation of the slot bound to the binding word, or the entity's frame when no
// slot shows it.
void point_from_binding_frame(const double p[3], const entity_tag* binding, double out[3]);
// A viewport point into the slot's unscaled 2D units through its block b; an axis whose scale is
// within tolerance of 0 gives 0.
void viewport_to_window_2d(const std::int32_t* slot, const double in[3], double out[3]);
// A 2D point through the display pipeline's 2D view map.
void view_map_2d(const double in[2], double out[2]);
// A 2D point in unscaled units through the common block of the view table; z becomes 0.
void point_2d_unscale(const double in[3], double out[3]);
// The rotation between two slots' rotations, and between the entity's plane frame and the
// rotation of the displayed slot.
void view_relative_rotation(const std::int32_t* slot_a, const std::int32_t* slot_b, double out[9]);
void entity_to_view_rotation(entity_tag entity, double out[9]);
void entity_to_view_rotation_ref(const entity_tag* entity, double out[9]);
// The pipeline's nine length settings times the factor of the current view, and back.
void apply_view_scale();
void unapply_view_factor();
void display_lengths_scale(const double* factor);

// ---- Rotation frames (9 doubles by rows) --------------------------------------------------------
// (x^, y^, x^ cross y^) and 1; 0 when an axis is shorter than 1e-10 or the axes are not
// perpendicular within the zero tolerance.
std::int32_t frame_from_axes(const double x_axis[3], const double y_axis[3], double out[9]);
// Rows (u, n cross u, n) for the unit direction n and a u across it; 0 for a direction shorter
// than 1e-10. The second form gives the rows (n, u, n cross u).
std::int32_t direction_frame_make(const double direction[3], double out[9]);
std::int32_t direction_frame_make_b(const double direction[3], double out[9]);
// The rotation by the angle (radians) about the axis; the identity for an axis that is too short.
void rotation_about_axis(const double* angle, const double axis[3], double out[9]);
void rotation_matrix_axis_cos_sin(const double* c, const double* s, const double unit_axis[3],
                                  double out[9]);
// R = Rz(g) Ry(b) Rx(a) taken apart into the cosines and sines of a, b and g, and built again.
void rotation_angle_cos_sin(const double r[9], double* ca, double* sa, double* cb, double* sb,
                            double* cg, double* sg);
void rotation_to_angles(const double r[9], double* a, double* b, double* g);
void rotation_from_cos_sin(const double* ca, const double* sa, const double* cb, const double* sb,
                           const double* cg, const double* sg, double out[9]);
// Makes a cosine and sine pair a unit pair, snapping near-axis pairs onto the axis.
void cos_sin_pair_fix(double* p, double* q);
// Snaps components near 0 to 0 and near plus or minus 1 to the unit axis; 1 when any changed.
std::uint8_t rotation_snap_components(double r[9]);
void rotation_rebuild_step(double r[9], const std::int32_t* flag);
// Rebuilds the rotation until it is orthonormal (at most ROTATION_REPAIR_PASSES passes, with a
// warning when that is not enough); 1 when it was changed.
constexpr std::int32_t ROTATION_REPAIR_PASSES = 10;
std::int32_t rotation_repair(double r[9]);
std::uint8_t is_orthonormal_frame(const double r[9]);
// Snaps the first two rows, normalises them and makes the frame right-handed and orthonormal;
// 0 when a row cannot be normalised. Every component that moved is reported as a warning.
std::int32_t orthonormalise_frame(double frame[9]);

// ---- Others -------------------------------------------------------------------------------------
// 1 when a <= b + the tolerance of the kind.
std::int32_t within_tolerance_above(const double* a, const double* b, const std::int32_t* kind);
// The interrupt check of long operations: set answers the check it replaces (null for none); call
// runs the installed check while the pipeline's check counter is above 0, then clears the
// counter, and answers the check's result (0 when it did not run).
using interrupt_check_fn = std::int32_t (*)();
interrupt_check_fn set_interrupt_check(interrupt_check_fn callback);
std::int32_t call_interrupt_check();
// Shows the pending status: through the message hook in report mode 1, else as a negative status.
void pending_status_report();
void entity_frame_get_ref_b(const entity_tag* tag, double* frame_out);
void entity_frame_get_ref_c(const entity_tag* tag, double* frame_out);
