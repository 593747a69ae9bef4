// For the tests of the kernel's callers: surfaces this kernel holds but no entry makes, made from
// a curve of the kernel (a free curve or an edge's): an extrusion (kind 4009) along a direction
// and a revolution (kind 4010) about the axis through a point. Each answers the new surface's
// tag, or 0 when the curve is unknown or the direction zero. And a body no entry makes yet: a
// cylinder cut by a plane. And the per-face polygon limit of the mesher, lowered.
#pragma once

#include <cstddef>
#include <cstdint>

std::int32_t kernel_testing_extrusion(std::int32_t curve, const double direction[3]);
std::int32_t kernel_testing_revolution(std::int32_t curve, const double point[3],
                                       const double axis[3]);

// A circular cylinder standing on a base point along an axis (radius, height), with what lies on
// the normal's side of the plane through the point cut away: where the plane is oblique to the
// axis, the cut face is bounded by an ellipse or arcs of one. Answers the body's tag, or 0 when
// the cut fails or leaves no solid.
std::int32_t kernel_testing_cylinder_cut(const double base[3], const double axis[3], double radius,
                                         double height, const double point[3],
                                         const double normal[3]);

// The most polygons the mesher makes of one face while it cuts long sides before it stops with the
// face-limit warning; 0 restores the limit of a run.
void kernel_testing_polygon_limit_set(std::size_t most);

// A solid block (a corner and three sizes) whose first face has lost its surface: what a body
// converted from damaged data can hold. Answers the body's tag, or 0 for a size that is not
// positive.
std::int32_t kernel_testing_block_bare_face(const double corner[3], const double size[3]);
