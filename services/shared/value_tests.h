// Tolerance tests of single values for the motion interpreter's range checks.
#pragma once

#include <cstdint>

// 1 when the value is not below the bound by more than the tolerance of the kind (kinds 0 to 2
// the tolerance table's entries, above 2 entry 0 squared), else 0: the lower-bound half of a
// range test whose upper half is within_tolerance_above.
std::int32_t value_negligible_test(const double* value, const double* bound,
                                   const std::int32_t* kind);
