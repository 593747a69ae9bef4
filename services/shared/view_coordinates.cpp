// A model point in the axes of the current view.
#include "services/shared/view_coordinates.h"

#include "model/features/feature_handlers.h"
#include "services/features/features.h"

void point_view_coordinates(const double point[3], double out[3]) {
    evaluator_context view{};
    evaluator_context_current_get(&view);
    const double* axes[3] = {view.first_axis, view.second_axis, view.normal};
    for (int k = 0; k < 3; ++k)
        out[k] = point[0] * axes[k][0] + point[1] * axes[k][1] + point[2] * axes[k][2];
}
