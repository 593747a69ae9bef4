// The node that stands for a kernel body in the model.
#pragma once

#include <cstdint>

// Creates the node for a number (a body's) when no numbered item has it; a failure's code in *out
// (0 otherwise).
void node_ensure_exists(const std::int32_t* number, std::int32_t* out);
