// The feature services' notice that the model's features changed.
#pragma once

// A batch run has no one to tell: the notice only returns.
void feature_service_notice();
