// The conversion of a definition's three angle parameters (the first length, the second length
// and the angle, in words 0, 1 and 2) from an older model's form, which the model upgrade and the
// rebuild of chamfers share.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Mode 1, 2 or 3 of the node whose definition it is. The status is 0 after a conversion,
// ANGLE_PARAMETERS_CURRENT when nothing had to change, or the code of the failed check or item
// write.
void upgrade_angle_parameters(std::int32_t unused, std::int32_t mode, persistent_object* definition,
                              std::int32_t* status);
