// Geometry that the section views of the application modules ask of the shared model services:
// points of a drawing system carried into the model, the plane through three points and the two
// far corners of an oriented box. Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A point stored in the drawing system of the reference entity, seen through the frame of the
// view binding, carried into model coordinates. A reference or binding of 0 leaves the point as
// it is.
void point_convert_frames(const double point[3], const entity_tag* reference,
                          const entity_tag* binding, double out[3]);

// out 1 when the two points coincide (under the tolerance of squared lengths), else 0.
void geometry_op_three(const double a[3], const double b[3], std::int32_t* out);

// The plane through three points: six reals, the first point and the unit normal of
// (p2 - p1) x (p3 - p1). ok 0 (the plane untouched) when the points lie on one line or two
// coincide.
void plane_from_three_points(const double p1[3], const double p2[3], const double p3[3],
                             double plane[6], std::int32_t* ok);

// The two opposite corners of an oriented box (centre and three half axes, twelve reals): the
// centre less, then plus, the sum of the half axes. Every point of the box lies within the
// distance between them of the first.
void curve_box_points_get(const double box[12], double points[6]);
