// The walk along the boundary loop of a face: from one edge of the loop, the loop's edges in the
// order the loop runs.
#pragma once

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"

// The edges of the loop that holds the edge (in the first face of the edge), starting with the
// edge itself and going on in the loop's order until the loop closes. An edge without a face, or
// a kernel failure, gives the error word and no edges.
std::int32_t loop_walk_edges(kernel_tag edge, std::vector<kernel_tag>* edges);
