// The five display flag bytes: how the entities of the current display are rendered. Byte 0:
// hidden elements in the hidden style, and the kernel's face and perspective choices of a render;
// byte 1: items captured in a draw-and-capture pass, parameter ranges off; byte 2: the kernel's
// hidden-edge codes of a render; byte 3: set from an entity's display mode; byte 4: the kernel's
// silhouette codes. Each is 0 or 1, all 0 at start; nested work saves and restores them whole.
#pragma once

#include <cstdint>

constexpr std::int32_t DISPLAY_FLAG_BYTES = 5;

// The byte (0 to 4); any other number is an internal error.
std::uint8_t display_flag_get(std::int32_t which);
// Stores the value's low byte.
void display_flag_set(std::int32_t which, std::int32_t value);
void display_flags_clear();
void display_flags_save(std::uint8_t out[DISPLAY_FLAG_BYTES]);
void display_flags_restore(const std::uint8_t bytes[DISPLAY_FLAG_BYTES]);
