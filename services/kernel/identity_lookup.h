// Finding an identity by the value that names it, and a body by its long-lived identifier.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The first live identity (in the order made) whose value is the given one; 0 when none. A copy
// of a body carries copies of its identities with their values, so the first is the original.
[[nodiscard]] std::int32_t kernel_identity_by_value(std::int32_t value, kernel_tag* identity);

// The first live body (in tag order) whose long-lived identifier is the given one; 0 when none.
// A copy of a body takes over its identifier, so the first is the original.
[[nodiscard]] std::int32_t kernel_body_by_identifier(std::int32_t identifier, kernel_tag* body);
