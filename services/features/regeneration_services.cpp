// The feature services of a regeneration in a batch run.
#include "services/features/regeneration_services.h"

// No feature records follow a batch: the notice has nothing to update.
void feature_batch_notice(persistent_object*) {}
