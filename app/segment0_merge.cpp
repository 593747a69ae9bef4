// How the segment-0 handler merges a further change into the ones noted for an entity: an
// annotation keeps its first note, a motion statement list folds the element pair into a noted
// pair where the interpreter can merge them; anything else is appended.
#include "app/app.h"
#include "app/nodes_inner.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "motion/motion.h"

namespace {

constexpr std::int32_t MERGE_KEEP = 0;    // the list stays as it is
constexpr std::int32_t MERGE_APPEND = 1;  // the new payload joins the list

// Folds the new pair into the first noted pair it merges with; false when none.
bool pair_merged(std::uint32_t entity, std::int32_t count, persistent_object* const* payloads,
                 const persistent_object* payload) {
    std::int32_t added[2] = {};
    node_payload_pair_get(payload, &added[0], &added[1]);
    for (std::int32_t i = 0; i < count; ++i) {
        if (payloads[i] == nullptr || payloads[i] == node_payload_all()) continue;
        std::int32_t pair[2] = {};
        node_payload_pair_get(payloads[i], &pair[0], &pair[1]);
        std::int32_t status = 0;
        class111_pair_merge(&entity, pair, added, &status);
        if (status == 0) continue;
        word_int_set(payloads[i], 0, pair[0]);
        word_int_set(payloads[i], 1, pair[1]);
        return true;
    }
    return false;
}

}  // namespace

void segment0_payload_merge(void*, std::uint32_t entity, std::int32_t count,
                            persistent_object* const* payloads, persistent_object* payload,
                            std::int32_t* kind, std::int32_t* count_out,
                            persistent_object*** array_out) {
    *kind = MERGE_APPEND;
    *count_out = 0;
    *array_out = nullptr;
    if (entity == 0 || is_entity(entity) == 0) return;
    const std::int32_t type = entity_type(entity);
    if (type == CLASS_NOTE.value || type == CLASS_DIMENSION.value) {
        *kind = MERGE_KEEP;
        return;
    }
    if (type != CLASS_MOTION_STATEMENTS.value) return;
    if (count == 1 && payloads[0] == node_payload_all()) {
        *kind = MERGE_KEEP;
        return;
    }
    if (payload != nullptr && payload != node_payload_all() &&
        pair_merged(entity, count, payloads, payload))
        *kind = MERGE_KEEP;
}
