// The view module's query of its view device: whether a device that keeps views of its own
// answers (1 or -1) or not (0).
#pragma once

#include <cstdint>

std::int32_t view_device_query();
