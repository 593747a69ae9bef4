/*
 * Tests a value against a lower bound that is loosened by a tolerance chosen by kind.
 */
#include "services/shared/value_tests.h"

#include <cmath>

#include "access/accessors.h"

std::int32_t value_negligible_test(const double* value, const double* bound,
                                   const std::int32_t* kind) {
    double tolerance = 0.0;
    switch (*kind) {
        case 0:
            tolerance = tolerance_base_get();
            break;
        case 1:
            tolerance = tolerance_length_get();
            break;
        case 2:
            tolerance = tolerance_entry2_get();
            break;
        // Negative kinds land here too, not only those above 2.
        default:
            tolerance = tolerance_base_get() * tolerance_base_get();
            break;
    }
    // With bound 5 and tolerance 0.01, 4.995 gives 1 and 4.98 gives 0.
    return *value >= *bound - std::abs(tolerance) ? 1 : 0;
}
