// Circle constructions of the shared model services in a plane (2D points as two doubles): the
// touching point of a line from a point to a circle, and the two intersections of two circles. The
// cutting-tool model of the motion interpreter builds its corner arcs with them.
#pragma once

#include <cstdint>

// Where a line from point touches the circle (centre, radius), on the side of the line from point
// to the centre where reference lies. Status 0: found; 1: point lies on or inside the circle, and
// out is point itself.
void circle_tangent_point(const double* point, const double* reference, const double* centre,
                          const double* radius, std::int32_t* status, double* out);

// The two intersections of two circles: first the one to the left of the direction from the first
// centre to the second, then the one to the right. Status 0: they meet (touching circles give the
// same point twice); 1: they do not meet or the centres coincide, and both points are the point of
// the first circle nearest the second circle (for coinciding centres, the first circle's point of
// largest first coordinate).
void circle_circle_points(const double* centre1, const double* radius1, const double* centre2,
                          const double* radius2, std::int32_t* status, double* first,
                          double* second);
