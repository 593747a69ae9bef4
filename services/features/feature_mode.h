// The feature-processing mode: on while features are processed interactively, when optional steps
// (a held facet entity made again, a link direction taken anew) run.
#pragma once

#include <cstdint>

// Nonzero while the feature-processing mode is on.
std::int32_t feature_mode_test();
