// A model's unit kind, as its container's settings record keeps it (objstore_container.h,
// SETTINGS_UNIT_KIND_WORD) and `entity_unit_kind` answers it: kind 0 is unit code 1 with the
// length factor 25.4 (inches), kind 1 unit code 2 with the factor 1.0 (millimetres).
#pragma once

#include <cstdint>

constexpr std::int32_t MODEL_UNIT_INCH = 0;
constexpr std::int32_t MODEL_UNIT_MILLIMETRE = 1;
