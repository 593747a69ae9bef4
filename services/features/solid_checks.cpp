// The check of a rotational feature's axis before its frame is stored.
#include "services/features/solid_checks.h"

#include <cmath>

#include "model/rebuild/solid_op.h"

void solid_direction_check(persistent_object*, const double*, const double axis[3],
                           message_code* status) {
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    *status = std::fabs(length - 1.0) <= SOLID_OP_LENGTH_TOLERANCE ? 0 : SOLID_OP_NORMAL_ZERO;
}
