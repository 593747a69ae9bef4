// The eye point of the current view: where a perspective view looks from, in model coordinates.
#pragma once

#include <cstdint>

// Flag 1 and the eye point when the current view has perspective; otherwise flag 0 and the point
// (0, 0, 0): the caller then looks along the view direction.
void view_eye_get(double point_out[3], std::int32_t* flag_out);
