#include "services/shared/vector_measure.h"

#include "runtime/helpers.h"

void vec3_measure(const double a[3], const double b[3], double* measure) {
    (void)vec3_distance(a, b, measure);
}
