// The extra shape of a symbol annotation (class 25, subtype 10) as picking draws it
// (annotation_shapes.cpp): the block's stroke symbol laid between its two points, through the
// display pipeline inside the caller's polyline, placed as the drawing places it.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Grid codes of a stroke symbol: a word packs x in bits 7-13 and y in bits 0-6; a value g lies
// (g - SYMBOL_GRID_MIDDLE) / SYMBOL_GRID_MIDDLE x scale from the symbol's origin. A mirrored
// layout reads a y code as SYMBOL_GRID_LAST minus the code.
constexpr std::int32_t SYMBOL_GRID_MIDDLE = 64;
constexpr std::int32_t SYMBOL_GRID_LAST = 127;

// Where the symbol of a symbol annotation lies: a frame of twelve doubles (its x axis, y axis and
// normal by rows, then its origin) that takes grid points of the symbol (grid units times the
// scale) into the block's plane. The symbol runs from `from` along the angle (radians, in the
// block's plane) and its reference cell (the first header word) lands on `from`; a layout
// mirrored by either flag turns the symbol's y axis over.
void block_shape_placement(const double from[3], double angle, double scale,
                           std::int32_t reference_cell, bool mirrored, double placement[12]);
// The point of a grid word under the placement.
void block_shape_point(const double placement[12], std::int32_t word, double scale, double out[3]);

// Draws the symbol of the block (class 25, subtype 10): from the point record (its point A, or B
// when the block's second flag is set; x, y, z) for the distance along the angle (turned half a
// turn with the second flag), at the scale (the block value), mirrored when either flag is set.
// Each stroke word that draws (pen bit 15 clear) draws from the point before it; the first word
// only moves. Draws inside the caller's polyline; nothing is reported. A block whose first text
// row names no symbol of the library draws nothing.
void block_extra_shape_draw(const double point[3], const double* distance, const double* scale,
                            const double* angle, const entity_tag* block, const std::int32_t* flag1,
                            const std::int32_t* flag2);
