// Session context and listeners.
#pragma once

#include <cstdint>

// The current container id, 0 for none.
std::uint32_t current_container();
