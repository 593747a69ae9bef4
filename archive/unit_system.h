// The unit system of the current model, which the drawing session's unit word keeps from the
// model's settings when the model is opened: the context under which settings of lengths are
// stored and looked up (services/objstore). Never 0, which the store reads as every context.
#pragma once

#include <cstdint>

// The codes are also the unit code of a model (`model_unit_code`).
constexpr std::int32_t UNIT_SYSTEM_INCHES = 1;
constexpr std::int32_t UNIT_SYSTEM_MILLIMETRES = 2;
std::uint32_t model_unit_system();
