// Whether the viewing transform keeps the drawing plane's axes (view_alignment.cpp): annotation
// blocks pass their texts on whole only in such a view.
#pragma once

#include <cstdint>

// Off-diagonal elements of the viewing transform's 3x3 part below this (in absolute value) count
// as zero.
constexpr double VIEW_ALIGNMENT_TOLERANCE = 1.0e-6;
// 1 when the 3x3 part of the viewing transform maps x to x and y to y without turning them: its
// first three diagonal elements positive and the elements mixing x, y and z into x and y (by rows:
// the second, third, fourth and sixth) below the tolerance.
std::int32_t view_is_axis_aligned();
