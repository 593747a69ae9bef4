#include "services/shared/view_eyes.h"

#include "graphics/display/viewing.h"

void view_eye_get(double point_out[3], std::int32_t* flag_out) {
    point_out[0] = point_out[1] = point_out[2] = 0.0;
    *flag_out = 0;
    const viewing_state& view = viewing_state_get();
    if (view.perspective == 0) return;
    // The eye sits on the window's centre line at the eye distance in front of the view plane;
    // back into the model through the viewing transform (a rotation, then the translation).
    const display_matrix matrix = display_matrix_get();
    const double window[3] = {0.0 - matrix.t[0], 0.0 - matrix.t[1],
                              view.eye_distance - matrix.t[2]};
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t k = 0; k < 3; ++k) point_out[i] += matrix.m[3 * k + i] * window[k];
    *flag_out = 1;
}
