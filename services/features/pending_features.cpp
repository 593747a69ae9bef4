// The feature services until their module registry and node passes are built: a module's text is
// taken and not kept, since no feature pass reads it yet; no model has feature nodes to clean up
// or upgrade.
#include "services/features/features.h"

void feature_module_text_set(const char*, const char*) {}
void feature_nodes_clean_up(std::uint32_t) {}
void feature_model_upgrade(std::uint32_t, std::int32_t) {}
void feature_model_start() {}
