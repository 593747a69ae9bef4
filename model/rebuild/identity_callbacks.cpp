// The entity-replacement callbacks of the feature rebuild.
#include "model/rebuild/identity_callbacks.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_order.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"

namespace {

// The feature nodes related to an entity, as the entity-to-node lookups give them.
constexpr std::int32_t RELATED_FEATURE_NODES = 2;

// Shared by both entry points: the handle finds the features, while the entity is what their
// records are searched for. With keep the entity is added again, without it the entity is untied.
void identity_to_features(bool keep, std::uint32_t entity, std::uint32_t handle) {
    std::int32_t related = 0;
    entity_related_nodes_collect(RELATED_FEATURE_NODES, handle, 0, &related);
    persistent_object* last = nullptr;
    for (const std::int32_t value : kernel_list_entries(related)) {
        // A listed value may no longer resolve to a node, and related nodes that are not solid
        // features are passed over.
        persistent_object* node = handle_lookup_or_null(static_cast<std::uint32_t>(value));
        if (node_is_solid_feature(node) == 0) continue;
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        // Both records are checked independently, so a feature that lists the entity in each of
        // them is updated twice.
        for (const std::int32_t word : {SOLID_SECOND_BODY, SOLID_FIRST_BODY}) {
            persistent_object* record = object_ref(definition, word);
            if (record == nullptr) continue;
            std::int32_t unowned = 0;
            // The kernel list is copied into a vector and released at once, so the skip below
            // cannot leave it behind.
            body_entities_by_kind(BODY_CODE_UNOWNED, record, &unowned);
            const std::vector<std::int32_t> listed = kernel_list_entries(unowned);
            (void)kernel_wrapper_088(unowned);
            if (std::find(listed.begin(), listed.end(), static_cast<std::int32_t>(entity)) ==
                listed.end())
                continue;
            if (keep) {
                body_entity_add(node, record, entity);
                body_record_touch(record);
            } else {
                body_entity_untie(node, record, entity);
                object_barrier(record);
            }
            // Set only after a record was changed. The attach after the loops therefore runs once,
            // for the last such feature, and not at all when no record listed the entity.
            last = node;
        }
    }
    if (related != 0) (void)kernel_wrapper_088(related);
    if (last != nullptr) node_data_entity_attach(last);
}

}  // namespace

void entity_identity_to_features_a(const std::uint32_t* entity, const std::uint32_t* handle) {
    if (entity == nullptr || handle == nullptr || *entity == 0 || *handle == 0) return;
    identity_to_features(true, *entity, *handle);
}

void entity_identity_to_features_b(const std::uint32_t* entity) {
    if (entity == nullptr || *entity == 0) return;
    identity_to_features(false, *entity, *entity);
}
