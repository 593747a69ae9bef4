// The combination of all of a repeating node's instance tools with the part's body in one pass:
// no tool lists, no checkpoint and no retry per instance.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The tools (tag_count tags; a 0 tag is an instance without a tool) combined in turn with the
// body `number` by the operation of the node's side code (1 intersection, 2 subtraction, 3
// union; others name none, which the kernel takes as intersection). *count is the number of
// bodies the last combination left (0 when no tool was combined); a combination that leaves
// other than one body ends the pass. *answer is the answer or kernel error of a combination,
// which ends the pass with *count 0 (the body keeps what the tools before it made). The tools
// are left as they were.
void pattern_combine_direct(persistent_object* node, std::int32_t tag_count, const kernel_tag* tags,
                            kernel_tag number, std::int32_t* count, std::int32_t* answer);
