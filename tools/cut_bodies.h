// Blocks with cuts for the model builder.
#pragma once

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"

// The block less each tool body in turn, by the model's cut feature; the block keeps its tag and
// the tools are left as they were. 0, or the message code of the first cut that failed (the
// block keeps the cuts before it).
std::int32_t cut_body_make(kernel_tag block, const std::vector<kernel_tag>& tools);
