// The option codes that the render and projection entries of the kernel take (with their real
// lists, where a code has one). The kernel reads them in facets.cpp.
#pragma once

#include <cstdint>

constexpr std::int32_t KERNEL_OPTION_PROJECTED = 5;    // projected segments of the bodies
constexpr std::int32_t KERNEL_OPTION_FACETED = 7;      // curved faces drawn from their facets
constexpr std::int32_t KERNEL_OPTION_CHORD = 24;       // three reals: chord, longest side, angle
constexpr std::int32_t KERNEL_OPTION_VIEW_BLOCK = 48;  // fifteen reals: the view module's block
constexpr std::int32_t KERNEL_OPTION_VIEW_OBJECT = 49;
constexpr std::int32_t KERNEL_OPTION_CHORD_REALS = 3;
