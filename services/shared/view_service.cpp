#include "services/shared/view_service.h"

#include <cmath>

namespace {
const double R2 = 1.0 / std::sqrt(2.0);
const double R3 = 1.0 / std::sqrt(3.0);
const double R6 = 1.0 / std::sqrt(6.0);
// Each row: x axis, y axis, z axis = x cross y.
const double orientations[VIEW_SERVICE_VIEWS][9] = {
    {1, 0, 0, 0, 0, 1, 0, -1, 0},                 // front
    {1, 0, 0, 0, 1, 0, 0, 0, 1},                  // top
    {0, 1, 0, 0, 0, 1, 1, 0, 0},                  // right
    {-1, 0, 0, 0, 0, 1, 0, 1, 0},                 // back
    {1, 0, 0, 0, -1, 0, 0, 0, -1},                // bottom
    {0, -1, 0, 0, 0, 1, -1, 0, 0},                // left
    {R2, R2, 0, -R6, R6, 2 * R6, R3, -R3, R3},    // isometric, front right
    {R2, -R2, 0, R6, R6, 2 * R6, -R3, -R3, R3}};  // isometric, front left

constinit double current_data[VIEW_DATA_LENGTH] = {0.0, 0.0, 0.0};
}  // namespace

void standard_orientations_get(double out[VIEW_SERVICE_VIEWS][9]) {
    for (std::int32_t v = 0; v < VIEW_SERVICE_VIEWS; ++v)
        for (std::int32_t k = 0; k < 9; ++k) out[v][k] = orientations[v][k];
}

void current_view_data_get(double out[VIEW_DATA_LENGTH]) {
    for (std::int32_t k = 0; k < VIEW_DATA_LENGTH; ++k) out[k] = current_data[k];
}
void current_view_data_set(const double data[VIEW_DATA_LENGTH]) {
    for (std::int32_t k = 0; k < VIEW_DATA_LENGTH; ++k) current_data[k] = data[k];
}

void view_data_compute(const double orientation[9], const double window[4],
                       const double centre[VIEW_DATA_LENGTH], double out[VIEW_DATA_LENGTH]) {
    const double cx = 0.5 * (window[0] + window[1]);
    const double cy = 0.5 * (window[2] + window[3]);
    for (std::int32_t k = 0; k < 3; ++k)
        out[k] = centre[k] + cx * orientation[k] + cy * orientation[3 + k];
}
