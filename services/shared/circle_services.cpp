// Circle constructions in a plane for the shared model services; the tangent points themselves
// come from the curve layer's construction (curves/curves.h).
#include "services/shared/circle_services.h"

#include <cmath>

#include "app/drawing_session.h"
#include "curves/curves.h"

namespace {

// Which side of the line from a through b the point p lies: positive left, negative right.
double side_of(const double* a, const double* b, const double* p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

}  // namespace

void circle_tangent_point(const double* point, const double* reference, const double* centre,
                          const double* radius, std::int32_t* status, double* out) {
    double t1[2] = {point[0], point[1]}, t2[2] = {point[0], point[1]};
    std::int32_t found = 0;
    circle_tangent_points_2d(centre, radius, point, &found, t1, t2);
    if (found != 3) {  // on or inside the circle: no line from the point touches it elsewhere
        *status = 1;
        out[0] = point[0];
        out[1] = point[1];
        return;
    }
    const bool reference_left = side_of(point, centre, reference) > 0.0;
    const bool first_left = side_of(point, centre, t1) > 0.0;
    const double* chosen = reference_left == first_left ? t1 : t2;
    *status = 0;
    out[0] = chosen[0];
    out[1] = chosen[1];
}

void circle_circle_points(const double* centre1, const double* radius1, const double* centre2,
                          const double* radius2, std::int32_t* status, double* first,
                          double* second) {
    const double dx = centre2[0] - centre1[0], dy = centre2[1] - centre1[1];
    const double distance = std::hypot(dx, dy);
    const double r1 = *radius1, r2 = *radius2;
    if (distance == 0.0) {  // exact: coinciding centres have no direction between them
        *status = 1;
        first[0] = second[0] = centre1[0] + std::fabs(r1);
        first[1] = second[1] = centre1[1];
        return;
    }
    const double ux = dx / distance, uy = dy / distance;
    // Distance from the first centre along the centre line to the chord, and the half chord.
    const double along = (distance * distance + r1 * r1 - r2 * r2) / (2.0 * distance);
    const double half_square = r1 * r1 - along * along;
    const double length_tolerance = std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND));
    if (half_square < 0.0 && std::sqrt(-half_square) > length_tolerance) {
        *status = 1;
        first[0] = second[0] = centre1[0] + r1 * ux;
        first[1] = second[1] = centre1[1] + r1 * uy;
        return;
    }
    const double half = half_square > 0.0 ? std::sqrt(half_square) : 0.0;
    const double foot[2] = {centre1[0] + along * ux, centre1[1] + along * uy};
    *status = 0;
    first[0] = foot[0] - half * uy;
    first[1] = foot[1] + half * ux;
    second[0] = foot[0] + half * uy;
    second[1] = foot[1] - half * ux;
}
