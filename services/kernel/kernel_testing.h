// For the tests of the kernel's callers: surfaces this kernel holds but no entry makes, made from
// a curve of the kernel (a free curve or an edge's): an extrusion (kind 4009) along a direction
// and a revolution (kind 4010) about the axis through a point. Each answers the new surface's
// tag, or 0 when the curve is unknown or the direction zero.
#pragma once

#include <cstdint>

std::int32_t kernel_testing_extrusion(std::int32_t curve, const double direction[3]);
std::int32_t kernel_testing_revolution(std::int32_t curve, const double point[3],
                                       const double axis[3]);
