// The feature services until the feature modules (their module registry and node passes) are
// built: a module's text is taken and not kept, since no feature pass reads it yet; no model has
// feature nodes to clean up or upgrade, and no feature node depends on a class-82 entity, so none
// asks for a re-run.
#include "model/features/feature_handlers.h"
#include "services/features/features.h"

void feature_module_text_set(const char*, const char*) {}
void feature_nodes_clean_up(std::uint32_t) {}
void feature_model_upgrade(std::uint32_t, std::int32_t) {}
void feature_model_start() {}
std::int32_t feature_rerun_query(std::uint32_t) {
    return 0;
}
void feature_member_detach(std::uint32_t, std::uint32_t) {}

// ---- Per-kind routines: no feature module is built, so a node's creation makes nothing and its
// evaluation declares no input; both answer status 0.

void feature_create_nothing(std::int32_t, persistent_object*, persistent_object** node_out,
                            std::int32_t* out, std::int32_t* error_out) {
    *node_out = nullptr;
    *out = 0;
    *error_out = 0;
}
void feature_evaluate_nothing(persistent_object*, persistent_object*, std::int32_t*,
                              std::int32_t* error_out) {
    *error_out = 0;
}
