// The feature rebuild until it is built: a refresh has nothing to bring up to date and no kind
// keeps anything to remove; the model test finds nothing and the repair step has nothing to mend.
#include "model/rebuild/rebuild.h"
#include "model/rebuild/upgrade_steps.h"

void node_refresh(persistent_object**, std::int32_t* error_out) {
    *error_out = 0;
}
void node_kind_removal(persistent_object*) {}

std::int32_t feature_model_test() {
    return 0;
}
void feature_repair_step() {}

// The entity-list features keep their definition words in the current form in every model written
// here: an upgrade has nothing to fix in them until their rebuild is built.
void entity_list_upgrade_flags(persistent_object*) {}
