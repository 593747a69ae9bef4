// Relations between a node and its section entities: the senses of the curves along a chain.
#include "model/rebuild/node_relations.h"

#include "model/features/body_entity_maps.h"
#include "model/rebuild/curve_chains.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {
constexpr std::uint32_t RELATIONS_REVERSED = 2;
}  // namespace

// Both outputs are cleared before the mapping, and the count is set only once the senses are
// computed, so the early return leaves 0 and null.
void node_relation_build(std::int32_t list, std::uint32_t flags, persistent_object* node,
                         double tolerance, std::int32_t* count, std::int32_t** relations) {
    *count = 0;
    *relations = nullptr;
    std::int32_t mapped = 0, status = 0;
    entity_tag* entities = nullptr;
    body_entities_map(list, node, &mapped, &entities, &status);
    if (status != 0) report_error_code(__FILE__, __LINE__, status, "entities of list %d", list);
    if (mapped <= 0 || entities == nullptr) return;
    const std::int32_t report = 0;
    // One sense is written per mapped entity, so the caller's array has as many elements as the
    // count set below. The flags are tested as bits: 3 reverses the chain, 1 does not. The mapped
    // entities are needed only up to this call and are freed after it.
    chain_senses_compute(report, mapped, entities, (flags & RELATIONS_REVERSED) != 0, tolerance,
                         relations);
    mem_free(entities);
    *count = mapped;
}

bool section_kind_uses_sublist(std::int32_t kind, std::int32_t role) {
    return kind == SECTION_KIND_SUBLIST ||
           (kind == SECTION_KIND_SUBLIST_IN_FIRST_ROLE && role == SECTION_ROLE_FIRST);
}
