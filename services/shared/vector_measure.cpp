/*
 * Vector measures put together from the run time's vec3 helpers, whose return values are dropped.
 */
#include "services/shared/vector_measure.h"

#include "runtime/helpers.h"

void vec3_measure(const double a[3], const double b[3], double* measure) {
    (void)vec3_distance(a, b, measure);
}

void vec3_component_along(const double direction[3], const double vector[3],
                          double component[3]) {
    double along = 0.0, square = 0.0;
    (void)vec3_dot(direction, vector, &along);
    (void)vec3_dot(direction, direction, &square);
    // Direction (2, 0, 0) and vector (3, 4, 0) give 6 / 4 = 1.5, so component (3, 0, 0).
    const double scale = square > 0.0 ? along / square : 0.0;
    (void)vec3_scale(&scale, direction, component);
}
