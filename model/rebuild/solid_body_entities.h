// The body entities of solid features: selected by code and attached to their feature's node.
#pragma once

#include <cstdint>

struct persistent_object;

// (The entities of the code from both body records, solid_feature_body_entities, are declared
// with the rebuild's node entities.)
// Attaches (mode 1) or detaches (mode 2) every body entity without owner to or from the owner
// handle; another mode is reported as an error.
void definition_body_entities_apply(std::int32_t mode, persistent_object* node,
                                    std::uint32_t owner);
// The feature's body entities without owner attached to its own node.
void solid_feature_entities_attach(persistent_object* node);
// The feature node added to (mode 1) or removed from (2; 3 also gives identities back) the
// dependent lists of the links it uses: those owning its boundary entities, its reference links,
// then those owning its principal entities. Nothing for a node that is no solid feature.
void feature_entities_update(std::int32_t mode, persistent_object* node);
// The same for an entity-list feature: the links owning its boundary entities, then those owning
// its principal entities that end at no object.
void node_entities_kind12(std::int32_t mode, persistent_object* node);
