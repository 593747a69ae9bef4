// The fill of a node's work record and the default placement.
#include "services/features/node_results.h"

namespace {
// Keeps one fill routine for the whole program, which node_result_fill calls and
// node_result_fill_register swaps, and separately reads the coordinates of a kernel point or
// vertex. Registering hands back the previous routine, so a caller can put it back later.
node_result_fill_fn registered_fill = nullptr;
}  // namespace

void matrix4_default_get(double* out) {
    // The multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix.
    for (int k = 0; k < 16; ++k) out[k] = k % 5 == 0 ? 1.0 : 0.0;
}

void node_result_fill(persistent_object* node, const double* placement, void* work_record) {
    if (registered_fill != nullptr) registered_fill(node, placement, work_record);
}

node_result_fill_fn node_result_fill_register(node_result_fill_fn fill) {
    const node_result_fill_fn before = registered_fill;
    registered_fill = fill;
    return before;
}

void point_value_read(kernel_tag source, double* out, std::int32_t* status) {
    *status = 0;
    std::int32_t kind = 0;
    *status = kernel_entity_class(source, &kind);
    if (*status != 0) return;
    std::int32_t point = source;
    if (kind == KERNEL_VERTEX) {
        kernel_entry_138(&source, &point, status);
        if (*status != 0) return;
    }
    // Read into a local first, so that a failing query leaves out untouched.
    double coordinates[3] = {};
    kernel_entry_195(&point, nullptr, coordinates, status);
    if (*status != 0) return;
    for (int k = 0; k < 3; ++k) out[k] = coordinates[k];
}
