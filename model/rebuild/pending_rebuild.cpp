// The feature rebuild until it is built: a refresh has nothing to bring up to date and no kind
// keeps anything to remove; the model test finds nothing and the repair step has nothing to mend.
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_op_steps.h"

void node_refresh(persistent_object**, std::int32_t* error_out) {
    *error_out = 0;
}
void node_kind_removal(persistent_object*) {}

// The relations of a solid feature's lists until the relation check is built: both lists are
// taken to relate, so a feature goes on making the solid it expects.
void mirrors_relation_check(std::int32_t, std::int32_t, body_list_mirror*, body_list_mirror*,
                            std::int32_t* first_found, std::int32_t* second_found) {
    *first_found = 1;
    *second_found = 1;
}
std::int32_t feature_model_test() {
    return 0;
}
void feature_repair_step() {}
