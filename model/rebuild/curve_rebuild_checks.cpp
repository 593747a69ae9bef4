// Checks of a curve feature's rebuild against the body it had (curve_features.h).
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/curve_features.h"

void body_type_status_adjust(kernel_tag body, std::int32_t* status) {
    std::int32_t type = 0;
    if (kernel_body_type_checked(body, &type) != 0) return;
    if (type == KERNEL_SOLID && *status == CURVE_PROFILE_OPEN)
        *status = CURVE_BODY_SOLID_TO_SHEET;
    else if (type == KERNEL_SHEET && *status == 0)
        *status = CURVE_BODY_SHEET_TO_SOLID;
    else if (type == KERNEL_SHEET && *status == CURVE_PROFILE_OPEN)
        *status = 0;
}
