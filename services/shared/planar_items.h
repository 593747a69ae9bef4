// The shared model services that picking asks about the items of a planar compound (class 14,
// planar_items.cpp): whether its item list may be drawn, and which curve an item draws.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// 1 when the compound's item list may be drawn: every item of the count refers to a curve.
std::int32_t class14_items_check(const entity_tag* compound, std::int32_t count);
// The curve an item draws in place of the one it refers to; 0 to draw its own. The models this
// system reads keep no replacement curves, so every item draws its own.
entity_tag class14_item_curve_resolve(const entity_tag* compound, std::int32_t item,
                                      const entity_tag* curve);
