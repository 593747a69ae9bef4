// The axis alignment of the viewing transform (view_alignment.h).
#include "graphics/display/view_alignment.h"

#include <cmath>

#include "graphics/display/viewing.h"

// Answers 1 only when both tests on the current viewing matrix pass; the shift and the elements
// feeding x and y into depth are ignored, and a NaN in a tested element gives 0.
std::int32_t view_is_axis_aligned() {
    const display_matrix matrix = display_matrix_get();
    const double* m = matrix.m;
    const bool diagonal = m[0] > 0.0 && m[4] > 0.0 && m[8] > 0.0;
    const bool unmixed =
        std::fabs(m[1]) < VIEW_ALIGNMENT_TOLERANCE && std::fabs(m[2]) < VIEW_ALIGNMENT_TOLERANCE &&
        std::fabs(m[3]) < VIEW_ALIGNMENT_TOLERANCE && std::fabs(m[5]) < VIEW_ALIGNMENT_TOLERANCE;
    return diagonal && unmixed ? 1 : 0;
}
