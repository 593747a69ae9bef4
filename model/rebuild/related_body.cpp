// The body entity that an entity stands for in a node's result, and the length tolerance that a
// node's faceting works to.
#include <bit>
#include <cmath>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "model/nodes/node_predicates.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

// The global length tolerance, from its square.
double global_length_tolerance() {
    return std::sqrt(tolerance_table_get(TOLERANCE_SQUARED_KIND));
}

}  // namespace

// Picks the tolerance by the kind of node and hands it to the facet cache; node_related_body calls
// this before it looks in the link cache.
void node_length_check(persistent_object* node) {
    double tolerance = 0.0;
    if (node == nullptr) {
        // With no node, the smaller of the global tolerance and the default is taken, so the
        // default acts as an upper limit.
        tolerance = std::fmin(global_length_tolerance(), NODE_LENGTH_TOLERANCE_DEFAULT);
    } else if (node_is_entity_list_feature(node) != 0) {
        std::int32_t rule = 0;
        // Only a slot that was read and holds rule 1 selects the global tolerance; otherwise the
        // definition's parameter gives it, and without a parameter it stays 0.0.
        if (entity_list_rule_slot_get(node, &rule) && rule == 1)
            tolerance = global_length_tolerance();
        else if (const persistent_object* parameter =
                     object_ref(object_ref(node, NODE_DEFINITION), DEFINITION_PARAMETER_A))
            tolerance = param_value_get(parameter);
    } else if (node_is_solid_feature(node) != 0) {
        double tolerances[2] = {};
        solid_feature_tolerances_get(node, tolerances);
        tolerance = tolerances[0];
    } else {
        report_error(__FILE__, __LINE__, "node %u is no feature: it has no length tolerance",
                     object_id(node));
    }
    // The setter takes the double as two 32-bit words, low first: 1.0 (0x3FF0000000000000) goes as
    // 0 and 0x3FF00000.
    const auto bits = std::bit_cast<std::uint64_t>(tolerance);
    cache_facet_tolerance_set(static_cast<std::uint32_t>(bits),
                              static_cast<std::uint32_t>(bits >> 32));
}

std::uint32_t node_related_body(std::uint32_t entity, persistent_object* node) {
    persistent_object* owner = node_from_entity_chain(entity);
    if (owner != nullptr) {
        std::uint32_t end_entity = 0;
        if (node_owner_find(owner, &end_entity) == 1) return end_entity;
        node_length_check(node);
        // The result is computed only when the cache has no key for this pair; a nonzero status
        // ends with 0.
        if (link_cache_has_key(owner, node) == 0 && node_result_guarded(owner, node) != 0) return 0;
    }
    persistent_object* target = nullptr;
    // The target replaces the node only now: the steps above work on the node as given, the facet
    // lookup on its target.
    if (node != nullptr && solid_feature_target_get(node, &target)) node = target;
    if (owner == nullptr) return entity;
    std::uint32_t facets = 0;
    return link_cache_facets_get(owner, node, &facets) == 0 ? facets : 0;
}
