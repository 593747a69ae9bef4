// The line a circle leaves on one side as its centre moves along a straight path: what the flat
// tool outlines draw for a filleted corner that travels with the tool.
#pragma once

#include <cstdint>

// The sides of the path, looking along it (in the xy plane).
constexpr std::int32_t PATH_SIDE_LEFT = 1;
constexpr std::int32_t PATH_SIDE_RIGHT = 2;

// The segment parallel to the centre's path (from start to end, xy; z kept) that touches the
// circle of the radius on the side; a path of no length gives the two centres themselves.
void path_offset_segment(const std::int32_t* side, const double start_centre[3],
                         const double end_centre[3], const double* radius, double start_out[3],
                         double end_out[3]);
