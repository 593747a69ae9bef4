// The feature-processing mode (see feature_mode.h). A conversion processes no features
// interactively and nothing in it turns the mode on, so it is off throughout the run: the
// optional steps keep what they hold.
#include "services/features/feature_mode.h"

std::int32_t feature_mode_test() {
    return 0;
}
