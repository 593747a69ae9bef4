// The finishing step of a member list's rebuild, after its entities were gathered.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// *answer 0 when every nonzero tag of the second list (the gathered faces) still names a live
// kernel entity and the first list (their bodies) is alive; else KERNEL_BAD_TAG. The node is not
// read here.
void t6b_finish(persistent_object* node, std::int32_t first, std::int32_t second,
                std::int32_t* answer);
