// The feature services behind the relation records' handlers: the placements computed from a
// reference's parameter values, the frames of part references (three axes, then the origin), the
// kernel list of parts waiting to be placed, and the links whose relation lists a node's records
// are in. Each answers a status, 0 for success.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// A placement (sixteen doubles, stored order) at the point, turned by the scalar (radians) about
// the z axis.
void reference_place_point_scalar(const double* point, double scalar, double* matrix,
                                  std::int32_t* status);
// A placement at the first triple whose z axis is the second triple, turned by the scalar
// (radians) about it; a second triple of no length is the generic error (matrix untouched).
void reference_place_triples_scalar(const double* first, const double* second, double scalar,
                                    double* matrix, std::int32_t* status);

// The frame (kernel lengths) of the kernel entity that a link names: the axes of the model and
// the centre of the entity's box. A link that names no entity is the generic error.
void reference_frame_query(persistent_object* object, double* frame, std::int32_t* status);
// Makes the three axes of the frame a right-handed orthonormal set: the first axis normalised,
// the second made square to it, the third their cross product. The links and the stored vector
// are taken as given; axes that do not span a plane are the generic error (frame untouched).
void part_reference_frame_fit(persistent_object* link_a, persistent_object* link_b,
                              const double* stored_vector, double* frame, std::int32_t* status);
// The frame of a part reference, kept as the first twelve doubles of the matrix of its first
// placement object (then 0, 0, 0, 1); get answers zeros for a reference without one.
void part_reference_frame_set(persistent_object* reference, const double* frame);
void part_reference_frame_get(const persistent_object* reference, double* frame);

// The integer kernel list of the parts waiting to be placed (object handles; 0 when none).
std::int32_t pending_part_list();
void pending_part_list_set(std::int32_t list);

// The one-ended and two-ended links of the current model that carry relations (whose relation
// list is not empty), as two new object lists in the cells (object_list_delete_all); the node
// whose records the caller removes does not narrow them.
void node_relation_links(persistent_object* node, std::uint32_t* two_ended_cell,
                         std::uint32_t* one_ended_cell, std::int32_t* status);
