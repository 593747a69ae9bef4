// The solid-feature engine's touching test: whether two kernel entities that share no item still
// touch within a tolerance, and through which of their items.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The items of each entity (a face's edges; an entity that has no edges of its own stands for
// itself) are tried pair by pair in the kernel's order; the first pair whose boxes, grown by the
// tolerance, overlap touches. Nonzero with that pair in *item_a and *item_b; 0 (both 0) when
// none does or an entity names nothing in the kernel.
std::int32_t engine_touching_items(kernel_tag a, kernel_tag b, double tolerance, kernel_tag* item_a,
                                   kernel_tag* item_b);
