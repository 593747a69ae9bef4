// The geometry a solid feature's operation state takes from other objects before the engine
// runs: the plane of the profile (its points, centroid and normal), the distance along the normal
// up to a referenced object, the angle about the axis up to one, and the two extreme hits of a
// sweep through every body. Lengths of the state are model units; the kernel's are its own (the
// unit factors of archive/entries.h turn one into the other).
#pragma once

#include <cstdint>
#include <vector>

#include "model/rebuild/solid_op_state.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Fixed values of the engine's plane and extent search
// The directions a computed normal is oriented by: one pointing against an axis is turned round.
constexpr double PROFILE_AXES[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// How near a measure (vec3_measure) must come to the aligned value (0) or the opposite value (2)
// to count as aligned or opposite.
constexpr double PROFILE_ORIENTATION_TOLERANCE = 1.0e-6;
constexpr double PROFILE_ALIGNED_MEASURE = 0.0;
constexpr double PROFILE_OPPOSITE_MEASURE = 2.0;
// Two unit vectors measure beyond this when they are more than a right angle apart.
constexpr double PROFILE_FAR_THRESHOLD = 1.4142135623730951;
// A ray of the extent search ends at the far distance (kernel units), each coordinate of its end
// kept within the clamp bounds, the size of the engine's planar sheets.
constexpr double PROFILE_FAR_DISTANCE = 500.0;
constexpr double PROFILE_CLAMP_BOUND = 500.0;
// The value extreme points start at before a hit sets them.
constexpr double PROFILE_UNSET = 1.0e19;
// Angles come out in degrees, as the engine's rotational extents are.
constexpr double PROFILE_ANGLE_OUTPUT_FACTOR = 180.0 / 3.14159265358979323846;

// The option of a through-all extent that sweeps through every body of the current model.
constexpr std::uint32_t PROFILE_THROUGH_MODEL = 0x8;

// One point where a ray of the search met an entity (kernel units).
struct profile_hit {
    double point[3] = {};
    kernel_tag entity = 0;
};

// ---- The profile plane
// The profile's points (model units) as a new array of 3 x count doubles (mem_free; null for no
// handle): one handle gives its property point, several the chain of their end points (the start
// of the first; for each next its start, or its end when the start is the point chosen before).
void profile_points_compute(std::int32_t count, const std::int32_t* handles, double** points);
// The plane of the state's profile: the points and their centroid (unless the profile's sheet
// is named), the normal from the first reference rows of a profile entity, else from the value
// of the node the profile's face list names, else from the profile's own accumulated properties
// (when its flags ask for it), else from the face the profile's body entity links to; then
// oriented by the axes (on a first creation, or on a regeneration that asks for it), bit 0x100 of
// the flags marking a normal turned round. SOLID_OP_NO_PROFILE_ENTITIES without a profile handle.
void profile_plane_compute(std::uint8_t reset_expected, solid_op_state* state,
                           message_code* status);
// The profile read again from the state's first mirror (its handles mapped to the node's bodies,
// its flags) and its plane computed afresh; the frame then lies in that plane, along its normal.
void first_list_refresh(solid_op_state* state, message_code* status);
// The handle list the mirror's list at the position names first: its *length, its handles
// mapped to the node's bodies (*count of them in *handles, a new array to mem_free) and the first
// word of the mirror's flag list in *flags. A handle that stands for no body gives its status.
void mirror_list_map(persistent_object* node, const body_list_mirror* mirror, std::int32_t position,
                     std::int32_t* length, std::int32_t* count, std::int32_t** handles,
                     std::uint32_t* flags, message_code* status);
// The point (model units) and the unit normal in the middle of a face's parameter box (a body's
// first face); the normal points out of the face's side. Any other entity is an error.
void face_frame_at_middle(kernel_tag entity, double point[3], double normal[3]);

// ---- References
// The entity a reference stands for: the target of its first definition link; without one, a
// plane made through the reference's point normal to its direction (*made then 1; the caller
// deletes it).
void reference_plane_entity(persistent_object* node, kernel_tag* entity, std::uint8_t* made);
// The plane normal made the direction from the first reference's entity to the plane point; a
// plane reference at an angle to it gives its own normal instead (turned to the same side).
void frame_direction_to_reference(solid_op_state* state);
// The distance along the profile normal up to the reference: mode 0 searches along the normal and
// then, after a hit, against it; mode 1 along it only. *found the number of hits (1 for a point
// taken from the target's box), *point the point (model units), *flipped 1 when it lies against
// the normal, *target the entity looked at last; the plane normal is left pointing at the point.
// SOLID_OP_REFERENCE_EXCLUDED, SOLID_OP_NO_MODEL_IDENTITY (no definition link),
// SOLID_OP_NORMAL_ZERO.
void extent_to_reference(std::int32_t mode, persistent_object* node, solid_op_state* state,
                         kernel_tag* target, std::int32_t* found, double point[3],
                         std::uint8_t* flipped, message_code* status);
// The hits of a ray from the profile points, and last from the plane point, along the plane
// normal on the entity, for the first point that has any: mode 1 a line to the far point met by
// the entity (a hit on a profile point itself does not count), mode 2 the image of the point on
// the body. Any other mode is an error.
void profile_ray_hit(std::int32_t mode, const solid_op_state* state, kernel_tag entity,
                     std::vector<profile_hit>* hits);
// The angle (degrees) about the frame axis from a profile point to where the circle it turns on
// meets the reference; *found 1 when one met it. Codes as extent_to_reference.
void angle_to_reference(persistent_object* node, solid_op_state* state, std::int32_t* found,
                        double* angle, message_code* status);
// The through-all extent: the bodies (*count of *bodies on entry, or with PROFILE_THROUGH_MODEL
// in the options the bodies of the current model's numbered items that no object of the fixed
// kind is related to) hit along the plane normal and
// against it; the nearer of the two extreme hits becomes the first reference and extent, the other
// the second, the normal turned to point from the first to the second. On return *bodies is a new
// array (mem_free) of the bodies hit, without repetition. SOLID_OP_NOTHING_THROUGH when there is
// no body or nothing is hit.
void extent_through_all(solid_op_state* state, std::int32_t* count, kernel_tag** bodies,
                        message_code* status);
// The nearest and farthest hit (kernel units) of the body along the plane normal (index 0) and
// against it (index 1); points stay at PROFILE_UNSET and hits 0 where nothing is met.
void body_extreme_points(solid_op_state* state, kernel_tag body, double near_points[2][3],
                         double far_points[2][3], kernel_tag near_hits[2], kernel_tag far_hits[2]);
// The index of the point farthest from (nearest to) the given point, unset points skipped; -1
// when none.
std::int32_t farthest_point_index(const double point[3], std::int32_t count, const double* points);
std::int32_t nearest_point_index(const double point[3], std::int32_t count, const double* points);
// 1 when the offset from base to point lies more than a right angle from the direction.
std::uint8_t point_beyond(const double point[3], const double base[3], const double direction[3]);

// ---- What the engine asks of a reference node
// The point and normal of a node's value (a link's or point value node's): 1 when it gives them.
std::uint8_t feature_value_get(persistent_object* node, kernel_tag* entity, double point[3],
                               double normal[3]);
// The node a kernel entity of a feature's body belongs to (the node of its first link record);
// null when none.
void owner_node_get(kernel_tag entity, persistent_object** node);
// The point property of a profile entity (the centroid of the curve, model units).
void entity_property_point_get(std::int32_t entity, double point[3]);
// The normal the profile entities enclose (their points turned about their centroid), unit
// length: 1 when they enclose an area.
std::uint8_t entity_props_accumulate(std::int32_t count, const std::int32_t* handles,
                                     double normal[3]);
// The engine's reference searches as the feature's creation and regeneration call them: the point
// up to a reference (extent_to_reference) and the angle about the axis up to one
// (angle_to_reference); *target the entity looked at last.
void solid_reference_point(std::int32_t mode, persistent_object* reference, solid_op_state* state,
                           kernel_tag* target, std::int32_t* count, double point[3],
                           std::uint8_t* reversed, message_code* status);
void solid_reference_angle(persistent_object* reference, solid_op_state* state, kernel_tag* target,
                           std::int32_t* found, double* angle, message_code* status);
