// How many objects the kernel holds: every live body, body entity, geometry, list, transform,
// attribute and definition. A caller that made and deleted objects can tell whether it left any
// behind.
#pragma once

#include <cstdint>

std::int64_t kernel_live_objects();
