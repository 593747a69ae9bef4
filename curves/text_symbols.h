// The geometry of the ten text symbols that annotation texts draw in place of some item codes:
// straight segments and circular arcs around a position, in the text plane. The display draws
// them (graphics/display/text_strokes.cpp) and the exporter's annotation converter writes them.
#pragma once

#include <cstdint>

constexpr std::int32_t TEXT_SYMBOL_FIRST = 1;
constexpr std::int32_t TEXT_SYMBOL_LAST = 10;
// The most segments and arcs one symbol has; callers pass arrays of this room.
constexpr std::int32_t TEXT_SYMBOL_SEGMENTS_MAX = 4;
constexpr std::int32_t TEXT_SYMBOL_ARCS_MAX = 1;
// Sizes of the two parameter blocks of a symbol.
constexpr std::int32_t TEXT_SYMBOL_PARAMS = 5;

// Symbol 1 to 10 of the size (its full height) centred on the position (x, y): segments as pairs
// of 2D points (4 doubles each), arcs as start angle, end angle (radians, counter-clockwise; an
// end below the start runs on through the full turn), centre (2) and radius (5 doubles each).
// A symbol outside 1..10 has neither. The parameter blocks do not change the shapes of the ten
// symbols; they are passed on for symbols that a later library may define.
void symbol_geometry_get(const std::int32_t* symbol, const double* size, const double position[2],
                         const double parameters_a[TEXT_SYMBOL_PARAMS],
                         const double parameters_b[TEXT_SYMBOL_PARAMS], std::int32_t* segment_count,
                         double* segments, std::int32_t* arc_count, double* arcs);
