// Finding an identity by the value that names it.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The first live identity (in the order made) whose value is the given one; 0 when none. A copy
// of a body carries copies of its identities with their values, so the first is the original.
[[nodiscard]] std::int32_t kernel_identity_by_value(std::int32_t value, kernel_tag* identity);
