// The kernel entity lists of a node until the datum rebuild keeps them: no node has any; and the
// sub-kind of a solid feature until its definition record is built.
#include "model/rebuild/node_entities.h"

void node_kernel_lists_get(persistent_object*, std::int32_t, std::int32_t* count_out,
                           std::int32_t* status, std::uint32_t** array_out) {
    *count_out = 0;
    *status = 0;
    *array_out = nullptr;
}

// The solid-feature definitions until their records are built: no definition keeps a sub-kind.
std::int32_t solid_feature_sub_kind(const persistent_object*) {
    return 0;
}
// ... nor a target or tolerances (both 0).
bool solid_feature_target_get(persistent_object*, persistent_object** target) {
    *target = nullptr;
    return false;
}
void solid_feature_tolerances_get(persistent_object*, double tolerances[2]) {
    tolerances[0] = 0.0;
    tolerances[1] = 0.0;
}

// No feature keeps body records yet, so no identity goes back to an entity.
void node_identities_transfer_back(persistent_object*, std::uint32_t) {}
