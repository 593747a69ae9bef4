// Where a stroke symbol of the symbol library lies in an annotation's plane: the one placement
// that the drawing export (export/convert/annotation_symbols.cpp) and picking
// (app/annotation_shapes.cpp, graphics/pick/display_list_class.cpp) both use, so that a symbol is
// picked where it is drawn.
//
// A stroke word packs x in bits 7-13 and y in bits 0-6 (and a pen flag in bit 15); a grid value g
// lies (g - SYMBOL_GRID_MIDDLE) / SYMBOL_GRID_MIDDLE times the axis scale from the symbol's origin.
// A placement is twelve doubles: three axis rows, then the origin; a grid point (x, y) lands on
// origin + x axis1 + y axis2.
#pragma once

#include <cstdint>

constexpr std::int32_t SYMBOL_GRID_MIDDLE = 64;
// The largest grid code; a mirrored layout reads a code as SYMBOL_GRID_LAST minus the code.
constexpr std::int32_t SYMBOL_GRID_LAST = 127;
// The two flag bits of a symbol annotation's flag word (its first text row's second integer):
// flag 1 turns the symbol over about its point A, flag 2 lays it from B back to A.
constexpr std::int32_t SYMBOL_FLAG_TURNED = 1;
constexpr std::int32_t SYMBOL_FLAG_REVERSED = 2;

// The grid point of a stroke word in the symbol's own plane (x and y, scaled).
void stroke_symbol_grid_point(std::int32_t word, double x_scale, double y_scale, double out[2]);

// The placement that puts the symbol's reference point (header word 1) on `from` with its x axis
// towards `to`; the plane's normal is turned over (the layout mirrored) when either flag is set
// (flag2 is 0 or 2, flag1 0 or 1, as the flag word holds them).
void stroke_symbol_placement(const std::int32_t header[2], const double from[3], const double to[3],
                             std::int32_t flag2, std::int32_t flag1, double x_scale, double y_scale,
                             double placement[12]);

// The turn of a symbol whose flags are both set: the placement followed by the mirror in the
// vertical plane through `point` that holds the horizontal direction (x and y of `direction`).
// A direction without a horizontal part leaves the placement as it is.
void stroke_symbol_turn(const double point[3], const double direction[3], double placement[12]);

// The point of a stroke word under the placement.
void stroke_symbol_point(const double placement[12], std::int32_t word, double x_scale,
                         double y_scale, double out[3]);

// The placement of the symbol of a symbol annotation (class 25, subtype 10) from its points A and
// B, its flag word and its angle (radians, in the annotation's plane): laid from A to B, or from B
// to A when the reversed flag is set; when both flags are set, then turned about A by the angle
// (stroke_symbol_turn with the direction (cos angle, sin angle)).
void symbol_annotation_placement(const std::int32_t header[2], const double a[3], const double b[3],
                                 std::int32_t flags, double angle, double x_scale, double y_scale,
                                 double placement[12]);
