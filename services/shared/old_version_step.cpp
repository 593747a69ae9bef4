// The old-format step of the shared model services (old_version_step.h).
#include "services/shared/old_version_step.h"

void model_old_version_step() {}
