// The feature services' transform of a value record.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Carries the value record through the 4 x 4 transform (rows of four, the translation in the last
// column). The record may be replaced by one of its own class; *status 0 on success.
void feature_value_record_transform(persistent_object** record, const double transform[16],
                                    message_code* status);
