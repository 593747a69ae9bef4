// Points of a drawing system into the model, planes through three points and the far corners of
// oriented boxes, for the section views.
#include "services/shared/section_geometry.h"

#include <algorithm>
#include <cmath>

#include "curves/curves.h"
#include "occurrence/coord_frames.h"
#include "services/shared/vec3.h"

void point_convert_frames(const double point[3], const entity_tag* reference,
                          const entity_tag* binding, double out[3]) {
    const double in[3] = {point[0], point[1], point[2]};  // out may be the point itself
    convert_point_from_system(in, *reference, *binding, out);
}

void geometry_op_three(const double a[3], const double b[3], std::int32_t* out) {
    point_within_tolerance_of(a, b, out);
}

void plane_from_three_points(const double p1[3], const double p2[3], const double p3[3],
                             double plane[6], std::int32_t* ok) {
    using vec3_math::Vec;
    const Vec a = vec3_math::vec_of(p1);
    const Vec u = vec3_math::vec_of(p2) - a, v = vec3_math::vec_of(p3) - a;
    const Vec n = vec3_math::cross(u, v);
    const double length = vec3_math::length(n);
    // Relative to the two spans: below this the three points count as lying on one line.
    constexpr double COLLINEAR = 1.0e-12;
    *ok = 0;
    if (!(length > COLLINEAR * vec3_math::length(u) * vec3_math::length(v))) return;
    const Vec unit = (1.0 / length) * n;
    const double values[6] = {a.x, a.y, a.z, unit.x, unit.y, unit.z};
    std::copy(values, values + 6, plane);
    *ok = 1;
}

void curve_box_points_get(const double box[12], double points[6]) {
    for (int k = 0; k < 3; ++k) {
        const double reach = box[3 + k] + box[6 + k] + box[9 + k];
        points[k] = box[k] - reach;
        points[3 + k] = box[k] + reach;
    }
}
