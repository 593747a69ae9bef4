// The feature-processing mode: on while features are processed interactively, when optional steps
// (a held facet entity made again, a link direction taken anew, a part reference's fitted frame
// given up) run. A conversion processes no features interactively and never turns it on.
#pragma once

#include <cstdint>

// Nonzero while the feature-processing mode is on.
std::int32_t feature_mode_test();
void feature_mode_set(std::int32_t on);
