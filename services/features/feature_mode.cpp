// The feature-processing mode (see feature_mode.h): off unless a caller turns it on.
#include "services/features/feature_mode.h"

namespace {

constinit std::int32_t feature_processing_mode = 0;

}  // namespace

std::int32_t feature_mode_test() {
    return feature_processing_mode;
}

void feature_mode_set(std::int32_t on) {
    feature_processing_mode = on != 0 ? 1 : 0;
}
