// The mode value of the solid-feature engine: one integer that its callers use as a one-slot
// stack (a set keeps the value it replaces, a restore brings that value back).
#pragma once

#include <cstdint>

constexpr std::int32_t MODE_VALUE_GET = 1;
constexpr std::int32_t MODE_VALUE_SET = 2;
constexpr std::int32_t MODE_VALUE_SAVED = 3;
constexpr std::int32_t MODE_VALUE_RESTORE = 4;
// Get answers the value; set stores the value and keeps the one it replaces as the saved value;
// saved answers the saved value; restore makes the saved value current again and answers it.
// Any other operation answers the value and changes nothing. Both values start at 0.
std::int32_t mode_value_op(std::int32_t operation, std::int32_t value = 0);
