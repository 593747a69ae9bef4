// The corners of a regular polygon about the origin in the plane z = 0, counter-clockwise from the
// x axis: the profile of the prisms the sweep and wall benchmarks make.
#pragma once

#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

inline std::vector<gp_Pnt> regular_polygon_corners(std::int32_t sides, double radius) {
    std::vector<gp_Pnt> points;
    for (std::int32_t k = 0; k < sides; ++k) {
        const double angle = 2 * std::numbers::pi * k / sides;
        points.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    }
    return points;
}
