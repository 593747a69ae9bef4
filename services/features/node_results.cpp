// The fill of a node's work record and the default placement.
#include "services/features/node_results.h"

namespace {
node_result_fill_fn registered_fill = nullptr;
}  // namespace

void matrix4_default_get(double* out) {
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
