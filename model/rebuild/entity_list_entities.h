// The entities of entity-list features: read from the body records of the definition's sections,
// and attached to or detached from a handle, or handed back, as the feature's node changes.
#pragma once

#include <cstdint>
#include <vector>

#include "services/objstore/objstore.h"

// Appends to the integer kernel list in *list (made when *list is 0) the entities of the code of
// every body record of the definition: the second section array's, the first's, then the three
// single section slots', in record order. Code 0 appends each record's own handle. Empty slots
// are skipped.
void entity_list_definition_entities(std::int32_t code, persistent_object* definition,
                                     std::int32_t* list);

// Attaches (mode 1) or detaches (mode 2) the owner handle to or from the principal entities
// without owner (code 5) of an entity-list feature's sections; nothing for other nodes.
void feature_entities_apply5b(std::int32_t mode, std::int32_t unused, persistent_object* node,
                              std::uint32_t owner);

// Hands the identities of the entities of an entity-list feature's sections back through the
// flag (identities_transfer, as a solid feature's release does) and empties the sections; nothing
// for other nodes.
void node_definition_attr_copy(std::int32_t flag, persistent_object* node);

// ---- Of the entity-list definitions (entity_list_definitions.cpp): the body records of the
// definition's sections in reading order (second section array, first, the three single slots; a
// null entry for an empty slot), and the emptying of all of them.
std::vector<persistent_object*> entity_list_section_records(const persistent_object* definition);
void entity_list_sections_clear(persistent_object* definition);

// For tests, until the model services relate entities to nodes: the answers the least form gives
// instead of none (null: none).
struct rebuild_pending_answers {
    void (*related_nodes)(std::int32_t mode, std::uint32_t entity, std::int32_t flag,
                          std::int32_t* list);
};
void rebuild_pending_answers_set(const rebuild_pending_answers* answers);
