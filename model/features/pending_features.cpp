// The feature services until the feature modules (their module registry and node passes) are
// built: a module's text is taken and not kept, since no feature pass reads it yet; no model has
// feature nodes to clean up, and no feature node depends on a class-82 entity, so none asks for a
// re-run.
#include "model/features/body_records.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/features/reference_handlers.h"
#include "services/features/features.h"

void feature_module_text_set(const char*, const char*) {}
void feature_nodes_clean_up(std::uint32_t) {}
void feature_model_start() {}
std::int32_t feature_rerun_query(std::uint32_t) {
    return 0;
}

// ---- Per-kind routines: no feature module is built, so a node's creation makes nothing and its
// evaluation declares no input; both answer status 0.

void feature_create_nothing(std::int32_t, persistent_object*, persistent_object** node_out,
                            std::int32_t* out, std::int32_t* error_out) {
    *node_out = nullptr;
    *out = 0;
    *error_out = 0;
}
std::int32_t feature_evaluate_nothing(persistent_object*, const evaluator_context*, std::int32_t*,
                                      std::int32_t* error_out) {
    *error_out = 0;
    return 0;
}
// A collector adds nothing and a value handler answers 0.
void feature_collect_nothing(persistent_object*, persistent_object*) {}
void feature_value_nothing(persistent_object*, std::int32_t* out) {
    *out = 0;
}

// ---- No entity keeps parameter values and no solid feature keeps entity lists yet, so no framed
// node or solid feature is placed on a base node.
persistent_object* node_base_node_get(persistent_object*) {
    return nullptr;
}

// The geometry of the edge-pair evaluator is not built: its items keep the value references and
// states their declaration gave them.
void edge_pair_evaluate(persistent_object*, const evaluator_context*, std::int32_t*,
                        std::int32_t* status) {
    *status = 0;
}
