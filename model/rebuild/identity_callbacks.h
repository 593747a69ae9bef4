// The entity-replacement callbacks of the feature rebuild: when an entity takes the identity of
// another, the solid features whose body records list it as a principal entity without owner are
// brought along.
#pragma once

#include <cstdint>

// The features related to the handle (through the entity-to-node lookups) whose second or first
// body record lists the entity among its principal entities without owner: the entity is added
// again for the node (body_entity_add, already listed: kept) and the record touched. Nothing for
// a null entity or handle. When a record was met, the entity node of the last such feature is
// attached.
void entity_identity_to_features_a(const std::uint32_t* entity, const std::uint32_t* handle);
// The same for the features related to the entity itself, which leaves their records
// (body_entity_untie).
void entity_identity_to_features_b(const std::uint32_t* entity);
