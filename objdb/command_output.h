// The command layer's pending output: tags, a node and entities waiting to be shown.
#pragma once

#include <cstdint>

// Shows what is pending and clears it; the flag is passed to the pending node's display.
void command_output_flush(std::int32_t ignored, std::int32_t flag);
