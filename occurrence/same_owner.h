// Whether two objects belong to the same owner record of the occurrence tree.
#pragma once

#include <cstdint>

std::uint8_t same_owner(std::uint32_t handle_a, std::uint32_t handle_b);
