// Bodies of revolution from a few numbers (revolved_bodies.cpp): the cones and turned profiles
// that holes are made of. Each answers an error word (12 for a size or profile that is not
// usable) and writes the new body's tag only on success.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// A cone standing on a base point along an axis, its radius going from base_radius to
// top_radius over the height (one of the two may be 0; 12 when they are equal).
[[nodiscard]] std::int32_t kernel_cone_make(const double base[3], const double axis[3],
                                            double base_radius, double top_radius, double height,
                                            kernel_tag* body);
// The solid that a profile of count points (radius, height along the axis from the base point;
// heights that never decrease) closed to the axis at its first and last heights makes when it
// turns a full turn about the axis: a hole with a step or a cone tip. 12 for a bad profile.
[[nodiscard]] std::int32_t kernel_revolved_profile_make(const double base[3], const double axis[3],
                                                        std::int32_t count, const double* radii,
                                                        const double* heights, kernel_tag* body);
