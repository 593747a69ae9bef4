// The kernel services the wall sections of face chains are built with: the point of a face
// farthest along a direction, a kernel plane through a point, and a model curve entity made from
// a free kernel curve (a section curve). Points and lengths are in model units.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The point of the kernel-backed entity (a face, edge or body) farthest along the direction, in
// its model; ties are broken along two directions across it. 0, or the kernel's error word (the
// point left).
std::int32_t kernel_extreme_point(entity_tag item, const double direction[3], double point_out[3]);
// A new kernel plane through the point with the normal: *status 0 with the plane (the caller
// deletes it with kernel_delete_a), else the kernel's error word and plane 0.
void kernel_plane_make(const double point[3], const double normal[3], std::int32_t* plane_out,
                       std::int32_t* status);
// A model curve entity of the current container for a free kernel curve over its own range
// (a line, an arc, a conic or a B-spline within the tolerance): *status 0 with the entity, else
// the extraction's error word and entity 0. The flag is the caller's and changes nothing.
void kernel_curve_entity_make(const std::int32_t* curve, const double* tolerance,
                              std::int32_t flag, entity_tag* entity_out, std::int32_t* status);
