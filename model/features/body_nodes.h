// The node that stands for a kernel body in the model.
#pragma once

#include <cstdint>

// Creates the node for a body when it has none; a failure's code in *status (0 otherwise).
void node_ensure_exists(std::int32_t body, std::int32_t* status);
