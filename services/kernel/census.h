// How many objects the kernel holds: every live body, body entity, geometry, list, transform,
// attribute and definition. A caller that made and deleted objects can tell whether it left any
// behind. And which bodies the kernel's root holds.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

std::int64_t kernel_live_objects();
// Every live body of the kernel's root, in the order made, as a new array of count tags from the
// host's allocator (the caller frees it).
[[nodiscard]] std::int32_t kernel_root_bodies(std::int32_t* count, kernel_tag** array);
