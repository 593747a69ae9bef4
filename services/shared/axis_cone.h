// The cone-headed axis drawn in perspective (axis_cone.cpp), for the axis handler of picking when
// the view is a perspective one drawn in software.
#pragma once

#include <cstdint>

// Draws the axis from the first point to the second and the circle at the base of its head: the
// circle of the radius about the point at the base distance along the direction, in the plane of
// the frame's first two axes (frame: three axes by rows, the third the direction). hit_out is 1
// when a piece showed; point_out then the visible start of the axis, or the circle's visible end
// when only the circle showed (otherwise left as it was).
void axis_cone_perspective_draw(const double* base_distance, const double* length,
                                const double* radius, const double first[3], const double second[3],
                                const double direction[3], const double frame[9],
                                double point_out[3], std::int32_t* hit_out);
