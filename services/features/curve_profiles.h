// Feature services of curve features' rebuilds: the candidate profiles among a feature's profile
// curves, the plane and frame a reference stands for, the work scopes of a rebuild and the
// hand-over of a rebuilt body.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Candidate profiles
// The operations of profile_candidates_op: start the iteration, hand out the next candidate, end.
constexpr std::int32_t PROFILE_CANDIDATES_START = 0;
constexpr std::int32_t PROFILE_CANDIDATES_NEXT = 1;
constexpr std::int32_t PROFILE_CANDIDATES_END = 2;
// Start: the count model curves (entity tags) are joined into chains, a curve joining another
// whose end lies within the tolerance of one of its own; each chain is a candidate profile.
// *count_out is the number of candidates; *status 0, or CURVE_PROFILE_OPEN when a candidate is
// an open chain. Next: the next candidate's curves as a new array (*items_out, freed by the
// caller with mem_free after profile_items_release), their count in *count_out and
// *second_count_out (every curve of a chain takes part in its order); count 0 when no candidate
// is left. End: the candidates are forgotten. A curve whose ends cannot be read forms a
// candidate of its own.
void profile_candidates_op(std::int32_t operation, std::int32_t count, const std::int32_t* items,
                           double tolerance, std::int32_t* count_out,
                           std::int32_t* second_count_out, std::int32_t** items_out,
                           std::int32_t* status);
// An item array handed to or by the candidate service is given back before the caller frees it:
// the service keeps nothing of it, so nothing is left to release.
void profile_items_release(std::int32_t count, std::int32_t* items);
// Ends the profile phase of a rebuild: a candidate iteration still open is ended.
void profile_phase_end();
// A profile that could not be solved is told to the user as a warning with its status.
void rebuild_status_report(const std::int32_t* status);
// Whether a candidate iteration was started and not ended.
bool profile_candidates_started();

// ---- Planes and frames of references
// The plane of a profile reference: the profile curves among its member rows give a point (the
// start of the first) and the normal of the plane their ends span (unit length; zero when the
// ends lie on one line or there are none).
void profile_plane_from_reference(const entity_tag* reference, double point[3], double normal[3]);
// The frame of a reference row: its origin and direction. A line runs from its start to its end
// (the direction of unit length); any other row gives the normal of the plane its ends span, as
// profile_plane_from_reference does for a reference of that one row.
void reference_row_frame_get(const entity_tag* row, double origin[3], double direction[3]);

// ---- Work scopes of a rebuild
// A curve build opens a work scope; a rebuild closes the scopes it opened, then ends them.
void curve_work_begin();
void work_scope_close();
void work_scope_end();
// The scopes opened and not yet closed, and those closed and not yet ended.
std::int32_t work_scopes_open();
std::int32_t work_scopes_closed();

// ---- Hand-over of a rebuilt body
// The node's new body is checked to take the old one's place: both must be live bodies of the
// kernel (the old one may be none). *old_out and *new_out are the two bodies; *status 0, or
// CURVE_BUILD_FAILED when the new body is no live body.
void body_hand_over(kernel_tag old_body, kernel_tag new_body, persistent_object* node,
                    kernel_tag* old_out, kernel_tag* new_out, std::int32_t* status);

// ---- The curve handler's links
// The feature's direction reference is applied to its link: the item (an entity tag) joins the
// features that depend on it, so that a change of the item brings the feature up to date.
void curve_link_apply(entity_tag item);
// The features that depend on the item through curve_link_apply (entity tags of the items the
// rebuilds applied, each once, in the order first applied).
bool curve_link_applied(entity_tag item);

// ---- The end of a curve feature's creation
// The created node is finished: *status 0 when it has a body and an entity handle that names a
// live entity, else CURVE_BUILD_FAILED.
void curve_finish(persistent_object* node, std::int32_t* status);

// ---- Up-to references
// The geometry of an up-to reference, the target of the payload (a link): in, the profile's
// point (model lengths) and normal; out, the normal turned to face the reference, *count 1, and
// the end point: where the line from the point along the normal meets the reference's plane, or
// the reference's own point when it is no plane or the line runs along it. *status 0, or
// FEATURE_AXIS_NONE when the payload reaches no entity.
void upto_reference_geometry(persistent_object* payload, std::int32_t profile_entity,
                             double normal[3], double point[3], std::int32_t* count, double end[3],
                             std::int32_t* status);
// The values of a sweep up to its references: each value whose end point is given becomes the
// distance of that end from the point along the unit direction (a value without an end is 0).
// The mode says whose ends they are, a rebuild's references (CURVE_PLACE_ENDS) or a creation's
// picks (CURVE_PLACE_PICKED); both are measured alike. *status 0, or CURVE_DIRECTION_NONE for a
// direction of no length.
constexpr std::int32_t CURVE_PLACE_PICKED = 1;
constexpr std::int32_t CURVE_PLACE_ENDS = 2;
void curve_place_group_b(std::int32_t mode, const double point[3], const double direction[3],
                         double* first, const double* first_end, double* second,
                         const double* second_end, std::int32_t* status);
// The values of a turn up to its references: each value whose end point is given becomes the
// angle (radians) about the axis from the point to that end (a value without an end is 0).
// *status 0, or CURVE_DIRECTION_NONE for an axis of no length or an end on the axis.
void curve_place_group_a(const double axis_point[3], const double axis_direction[3],
                         const double point[3], double* first, const double* first_end,
                         double* second, const double* second_end, std::int32_t* status);

// ---- Surfaces of references
// The kernel's kind of the surface (KERNEL_PLANE, KERNEL_SPHERE, ...) that the link's target lies
// on, the target sought in the identity of the link's first end; 0 when the link reaches no
// entity or the entity has no surface.
void reference_surface_kind(persistent_object* link, std::int32_t* kind);

// ---- Profiles of creations from picks
// The plane of a curve feature's profile as its definition states it: the point in model lengths
// (words 4-6 in kernel lengths; a parameter node in word 4 stands for all three with its values)
// and the unit normal of words 7-9. *status 0, or CURVE_DIRECTION_NONE for a normal of no length.
void curve_profile_prepare(const persistent_object* definition, double point[3], double normal[3],
                           std::int32_t* status);
// The picked reference a parameter node of the definition's word is measured up to (the first
// link it sets); null when the word holds no parameter node or it sets none.
persistent_object* curve_picked_reference(const persistent_object* definition, std::int32_t word);

// ---- Nodes brought up to date
// The node is brought up to date by the next regeneration: it joins the session's start list
// (once), whose dependents the regeneration evaluates.
void node_update_request(persistent_object** node);
