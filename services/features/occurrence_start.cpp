// The feature service started with the occurrence model. The feature system keeps no state of its
// own for occurrences in a batch run, so it has nothing to set up.
#include "services/features/features.h"

void feature_services_init() {}
