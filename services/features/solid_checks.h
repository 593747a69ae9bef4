// The feature services' check of a rotational feature's axis before its frame is stored.
#pragma once

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// 0 when the axis direction is a direction (of unit length within the engine's tolerance); the
// axis of no length gives SOLID_OP_NORMAL_ZERO. The stored direction is the one the axis is
// turned from; a feature may turn its axis freely, so it is not compared.
void solid_direction_check(persistent_object* node, const double stored[3], const double axis[3],
                           message_code* status);
