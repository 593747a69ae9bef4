// The display matrix stack: the 3x3 parts of the viewing transform that modelling placements
// replaced, so that each pop restores the part before its push bit for bit. The translation of
// the viewing transform is never touched here.
#include "graphics/display/device.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "runtime/report.h"

namespace {
struct MatrixStack {
    double entries[DISPLAY_MATRIX_STACK_SIZE][9] = {};  // saved 3x3 parts, by rows
    std::int32_t depth = 0;                             // pushes not yet popped
};
constinit MatrixStack stack;
}  // namespace

std::int32_t display_matrix_push(const double placement[9]) {
    if (stack.depth >= DISPLAY_MATRIX_STACK_SIZE)
        report_error(__FILE__, __LINE__, "The display matrix stack holds %d placements already.",
                     DISPLAY_MATRIX_STACK_SIZE);
    display_matrix matrix = display_matrix_get();
    double* saved = stack.entries[stack.depth];
    for (int k = 0; k < 9; ++k) saved[k] = matrix.m[k];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            matrix.m[3 * i + j] = saved[3 * i] * placement[j] +
                                  saved[3 * i + 1] * placement[3 + j] +
                                  saved[3 * i + 2] * placement[6 + j];
    display_matrix_set(matrix);
    ++stack.depth;
    return 0;
}

std::int32_t display_matrix_pop(double point[3]) {
    if (stack.depth <= 0)
        report_error(__FILE__, __LINE__, "No placement on the display matrix stack to pop.");
    display_matrix matrix = display_matrix_get();
    if (device_does_viewing() != 0) {
        const double* c = matrix.m;
        const double x = c[0] * point[0] + c[1] * point[1] + c[2] * point[2];
        const double y = c[3] * point[0] + c[4] * point[1] + c[5] * point[2];
        const double z = c[6] * point[0] + c[7] * point[1] + c[8] * point[2];
        point[0] = x;
        point[1] = y;
        point[2] = z;
    }
    const double* saved = stack.entries[stack.depth - 1];
    for (int k = 0; k < 9; ++k) matrix.m[k] = saved[k];
    display_matrix_set(matrix);
    --stack.depth;
    return 0;
}

std::int32_t display_matrix_depth() {
    return stack.depth;
}

// A placement left open (its entity's drawing stopped between push and pop) must not leak into
// the next entity: the part from before the first push comes back with the empty stack.
void display_matrix_depth_reset() {
    if (stack.depth > 0) {
        display_matrix matrix = display_matrix_get();
        for (int k = 0; k < 9; ++k) matrix.m[k] = stack.entries[0][k];
        display_matrix_set(matrix);
    }
    stack.depth = 0;
}

std::int32_t pick_test_conic_placed(const std::int32_t* header, const double* geometry,
                                    const double placement[9], double point_out[3],
                                    std::int32_t* hit_out) {
    display_matrix_push(placement);
    const std::int32_t result = pick_test_conic(header, geometry, point_out, hit_out);
    display_matrix_pop(point_out);
    return result;
}
