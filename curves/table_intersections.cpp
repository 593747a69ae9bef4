// The intersection of a class-35 table entry (table_intersections.h).
#include "curves/table_intersections.h"

#include <algorithm>
#include <cmath>

namespace {
struct TableIntersection {
    std::int32_t lines_kept = 0;  // 1 once two lines were given
    double lines[12] = {};        // point and direction of each line
    std::int32_t code = 0;        // of the last computation
    double point[3] = {};
};
constinit TableIntersection table_intersection;

double table_dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
}  // namespace

void class35_intersection_lines_set(const double first[6], const double second[6]) {
    std::copy(first, first + 6, table_intersection.lines);
    std::copy(second, second + 6, table_intersection.lines + 6);
    table_intersection.lines_kept = 1;
}

void class35_intersection_compute() {
    TableIntersection& t = table_intersection;
    t.code = 0;
    if (t.lines_kept == 0) return;
    // The points p + s u and q + r v closest to each other; they meet where their distance is 0.
    const double *p = t.lines, *u = t.lines + 3, *q = t.lines + 6, *v = t.lines + 9;
    const double w[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double a = table_dot(u, u), b = table_dot(u, v), c = table_dot(v, v);
    const double d = table_dot(u, w), e = table_dot(v, w);
    const double denominator = a * c - b * b;
    if (!(std::fabs(denominator) > 1e-12 * a * c)) return;  // parallel (or no direction)
    const double s = (b * e - c * d) / denominator;
    for (int k = 0; k < 3; ++k) t.point[k] = p[k] + s * u[k];
    t.code = 1;
}

std::int32_t class35_intersection_code() {
    return table_intersection.code;
}

const double* class35_intersection_point() {
    return table_intersection.point;
}
