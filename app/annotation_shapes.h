// The extra shape of a symbol annotation (class 25, subtype 10) as picking draws it
// (annotation_shapes.cpp): the block's stroke symbol laid between its two points, through the
// display pipeline inside the caller's polyline, placed as the drawing places it.
#pragma once

#include <cstdint>

#include "curves/symbol_placement.h"
#include "entitydb/entity_tag.h"

// Draws the symbol of the block (class 25, subtype 10): from the point record (its point A, or B
// when the block's second flag is set; x, y, z) for the distance along the angle (turned half a
// turn with the second flag), at the scale (the block value), mirrored when either flag is set.
// Each stroke word that draws (pen bit 15 clear) draws from the point before it; the first word
// only moves. Draws inside the caller's polyline; nothing is reported. A block whose first text
// row names no symbol of the library draws nothing.
void block_extra_shape_draw(const double point[3], const double* distance, const double* scale,
                            const double* angle, const entity_tag* block, const std::int32_t* flag1,
                            const std::int32_t* flag2);
