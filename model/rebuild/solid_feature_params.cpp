// The few parameters of a solid feature that the combining rebuilds weigh: a feature extended by
// less than its own length tolerance makes no body worth checking after its combination.
#include "archive/entries.h"
#include "model/rebuild/solid_definitions.h"

double feature_distance_get(const persistent_object* node) {
    double values[2] = {};
    persistent_object* objects[2] = {};
    return solid_feature_value_pair_get(node, values, objects) != 0 ? values[0] : 0.0;
}

void feature_params_get(const persistent_object* node, feature_params* record) {
    *record = {};
    persistent_object* objects[2] = {};
    if (solid_feature_value_pair_get(node, record->distances, objects) == 0) return;
    double tolerances[2] = {};
    solid_feature_tolerances_get(const_cast<persistent_object*>(node), tolerances);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    record->threshold = tolerances[0] * from_kernel;  // stored in kernel units
}
