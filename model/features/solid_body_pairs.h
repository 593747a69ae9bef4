// The pair operation of the solid-feature handler that a failed taper calls on the faces it was
// to turn and the piece it left, with the taper's point and direction.
#pragma once

#include <cstdint>

// Runs the shared pair operation on the point and the direction; with the other list given, each
// item of the list that the other lacks goes to the output hook.
void kernel_body_pair_op(std::int32_t list, std::int32_t other, const double point[3],
                         const double direction[3]);
