// What a solid feature's stored geometry and body records give beyond their entities: the move
// of its stored points and shared driving entities with the part, the release of its identities,
// the sheet body its linked boundary face lies on, its dependents, and the registration of the
// links of its principal entities that end at no object.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Moves the stored geometry of a solid feature by the matrix (16 doubles by rows, translation in
// elements 3, 7 and 11; model units): the stored points (kept in kernel units) and, turned only,
// the stored directions of its sub-kind. With the flag, each reference entity of its principal
// entities without owner (code 8) that no node stands for is moved too, once per pass: its
// position in the kernel integer list b marks it moved (1) at the same position of list c, and
// an entity marked already is left. Nothing for other nodes.
void solid_feature_transform(persistent_object* node, std::int32_t flag, const double matrix[16],
                             std::int32_t list_b, std::int32_t list_c);

// The identities of the second and then the first body record handed back (identities_transfer
// with the mode) and the records cleared. Nothing for other nodes.
void solid_feature_identities_release(std::int32_t mode, persistent_object* node);

// For a solid feature whose second body record pairs its boundary face with a sheet: *body the
// sheet of the first boundary link's target (0 with *status LINK_TARGET_NOT_SHEET when that body
// is of another type). Answers 1 once the record's paired flag is found, else 0 (both 0).
std::int32_t solid_feature_linked_body_get(persistent_object* node, kernel_tag* body,
                                           std::int32_t* status);

// The handles of the model objects a feature depends on, each once, in a kernel integer list
// (made when *list is 0): the nodes of its code-8 entities, both end nodes of the links owning
// its code-9 entities (entity-list features: code 10), the first end nodes of the links owning
// its code-12 entities, (solid features) the first end nodes of its reference links and its
// target or the related nodes whose target it is, the nodes of its code-4 entities and the single
// fixed row of its code-5 entities that keep exactly one.
void solid_feature_dependents_collect(persistent_object* node, std::int32_t* list);
void entity_list_dependents_collect(persistent_object* node, std::int32_t* list);
// The model objects of the collected handles inserted into the object set.
void solid_feature_dependents_to_set(persistent_object* node, std::int32_t unused,
                                     persistent_object* set);

// The links owning the feature's principal entities that end at no object (code 10) registered
// with the link result caches for the node. Another node is an error.
void node_entities_kind10(persistent_object* node);
