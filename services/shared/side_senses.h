// The model services' answer about the side an entity lies on.
#pragma once

#include <cstdint>

// The side of the entity a in the list kind, against c: MODEL_SIDE_SAME or MODEL_SIDE_OTHER.
constexpr std::int32_t MODEL_SIDE_SAME = 1;
constexpr std::int32_t MODEL_SIDE_OTHER = 2;
std::int32_t model_side_sense(std::int32_t a, std::int32_t kind, std::int32_t c);
