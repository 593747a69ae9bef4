// The checks of solid features until they are built: every axis may stand.
#include "services/features/curve_profiles.h"

void solid_direction_check(persistent_object*, const double*, const double*, std::int32_t* status) {
    *status = 0;
}
