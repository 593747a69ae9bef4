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
constexpr std::int32_t KERNEL_OPTION_EDGES = 1;         // the bodies' edges
constexpr std::int32_t KERNEL_OPTION_FACES = 6;         // the faces as polygons as well
constexpr std::int32_t KERNEL_OPTION_PERSPECTIVE = 8;   // a perspective view
constexpr std::int32_t KERNEL_OPTION_HIDDEN_EDGES = 9;  // hidden edges as well
constexpr std::int32_t KERNEL_OPTION_HIDDEN_STYLE = 21;
constexpr std::int32_t KERNEL_OPTION_VIEW_PLANE = 37;
constexpr std::int32_t KERNEL_OPTION_HIDDEN_MODE = 38;  // the hidden-line display mode
constexpr std::int32_t KERNEL_OPTION_VIEW_HIDDEN = 46;
// Silhouettes: the three codes a render sends together.
constexpr std::int32_t KERNEL_OPTIONS_SILHOUETTE[] = {3, 2, 22};
// The codes of a stream render: the two that open every stream, the word stream, the scale (two
// reals), the most sides of a polygon (two reals), the view (sixteen reals), the resolution.
constexpr std::int32_t KERNEL_OPTIONS_STREAM_FIRST[] = {31, 25};
constexpr std::int32_t KERNEL_OPTION_STREAM_WORDS = 32;
constexpr std::int32_t KERNEL_OPTION_STREAM_SCALE = 30;
constexpr std::int32_t KERNEL_OPTION_STREAM_SIDES = 26;
constexpr std::int32_t KERNEL_OPTION_STREAM_VIEW = 40;
constexpr std::int32_t KERNEL_OPTION_STREAM_RESOLUTION = 42;
// Option 16 of entries 179 and 226: the kernel treats general (B-spline) surfaces as it treats
// the others; a curve feature's rebuild switches it off for a body whose first derived face is
// general, and on again when it ends.
constexpr std::int32_t KERNEL_OPTION_GENERAL_SURFACES = 16;
