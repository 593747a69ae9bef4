// What the node order and the instance bodies share inside the room.
#pragma once

#include <cstdint>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"

namespace node_order_inner {

constexpr std::int32_t MATRIX_DOUBLES = 16;

}  // namespace node_order_inner
