// The rebuild of edge features through the kernel: blends of the pending edge sets (a constant
// radius, or radii that differ from vertex to vertex) and chamfers of an edge list by two
// distances or a distance and an angle. The sets come from the feature services
// (services/features/blend_sets.h); the radii and distances from the definition's parameters,
// scaled into kernel lengths.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/features/blend_sets.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Node modes of a chamfer: two distances along the faces, the same swapped, a distance and an
// angle (degrees).
constexpr std::int32_t CHAMFER_MODE_DISTANCES = 1;
constexpr std::int32_t CHAMFER_MODE_SWAPPED = 2;
constexpr std::int32_t CHAMFER_MODE_ANGLE = 3;

// The radius below which a blend radius is none: a set whose value record holds exactly this
// radius is skipped, and a vertex radius below it is refused (model units).
constexpr double BLEND_RADIUS_MIN = 1.0e-6;
// The largest working tolerance of a blend or chamfer (model units), and the share of the
// smallest radius or distance that the tolerance must stay below.
constexpr double BLEND_TOLERANCE_MAX = 1.0e-2;
constexpr double BLEND_TOLERANCE_SHARE = 0.1;

// The blend of the node: a node that is not of the blend type is chamfered instead. Otherwise
// each pending set is blended, by a constant radius (its edge list, or one edge whose vertices
// all have the same radius) or a variable one; the first failure ends the walk with its status.
// The sets are done with when one was blended or the definition's value is positive; else
// BLEND_VALUE_NOT_POSITIVE.
void edge_blend_apply(persistent_object* node, std::int32_t* edges, std::int32_t* status);
// The chamfer of each edge of the kernel tag list by the definition's two distances (or the first
// and an angle), in the node's mode. An incoming status of KERNEL_REBUILD_MODEL_CHANGED asks for
// the square chamfer: every edge is taken at a right angle without asking the kernel.
void edge_chamfer_apply(persistent_object* node, persistent_object* definition, std::int32_t edges,
                        std::int32_t* status);

// The steps of a blend.
void blend_set_constant(persistent_object* node, const blend_set_record* set,
                        const persistent_object* parameter, std::int32_t* status);
void blend_set_variable(const blend_set_record* set, std::int32_t* status);
// 1 when the blend runs on smoothly past the vertex of the record at the set's end.
std::int32_t blend_end_is_smooth(const blend_vertex_record* vertex, const blend_set_record* set);

// The angle between the two faces of an edge, inside the body (radians; a right angle for an
// edge that has not exactly two valid faces), and the same in degrees; the kernel's status.
std::int32_t edge_dihedral_angle(kernel_tag edge, double* angle, double* degrees);
// Distances given as if the faces met at a right angle, turned into the distances along faces
// that meet at the angle theta (radians).
void chamfer_distances_adjust(double theta, double* first, double* second);

// The links of a face appended to the list; ENTITY_WITHOUT_LINKS when the list stays empty.
void face_links_list(kernel_tag face, std::vector<persistent_object*>* list, std::int32_t* status);
// Every link of the list appended to the side's lists.
void list_append_all(const std::vector<persistent_object*>& list,
                     std::vector<persistent_object*>* side);
// 1 when some link of the side is in the list.
std::int32_t lists_intersect(const std::vector<persistent_object*>& side,
                             const std::vector<persistent_object*>& list);
