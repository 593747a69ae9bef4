// The feature services' change notice, heard by no one in a batch run.
#include "services/features/feature_notice.h"

void feature_service_notice() {}
