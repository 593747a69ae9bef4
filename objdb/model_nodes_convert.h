// The conversion of every node of a restored model by its class, a step of the model upgrade of
// the oldest stored versions.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The nodes of the model record of the handle, in order-key order (the chain's order among equal
// keys), each through class operation 12 with the stored version of the model's container; the
// model's next order key is then raised past the largest key, and the model's links registered
// again. The kernel tag is not read. A nonzero answer of a class is warned of, naming the node.
void model_nodes_convert_all(std::uint32_t model_handle, kernel_tag unused);
