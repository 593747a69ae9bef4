// Child programs and device files: programs started with an argument list, and units opened with
// a device mode whose data passes a conversion between machine formats. The file units hand
// device files over to these two routines.
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// Opens a device file (mode modulo 1000 one of 21, 26, 86, 95, 97; access below 100). True when
// the open was taken over here: *status is then the unit number or the failure. False: the caller
// opens the file as an ordinary unit.
bool device_file_open(const counted_string* name, std::int32_t access, std::int32_t mode,
                      std::int32_t* status);
// Closes a unit that is a device file (dispose below 100): stores -1 in *unit and the status in
// *status, and returns true. False when the unit is no device file.
bool device_file_close(std::int32_t* unit, std::int32_t dispose, std::int32_t* status);
