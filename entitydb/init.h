// The entity store's initialisation: it registers, once, the store's classes, callbacks, messages
// and tables with the object store and creates the entity store's root record, before any entity
// is created or read. It keeps a done flag, so any number of further calls are free of effect.
#pragma once

#include <cstdint>

#include "entitydb/records.h"

// The entity store's own start-up within the library's start (startup/startup.h): the store,
// the attribute tables, the store root, the live test of segment 0, the check callbacks, the
// messages, the entity type table and the unordered inverse keys; the handle allocator of segment 0
// is handed to the store. Answers the result of its last registration (callers ignore it).
std::int32_t entity_store_init();

// Called by the store, by its registered name, with each restored entity: an entity of its
// container's listed chain becomes the chain's head when the chain is empty; then the entity's
// container reference is released (entity_container_release_alt).
void entity_restored_hook(persistent_object* entity);

// The fourteen keys whose inverse entries are unordered: removing one moves the array's last
// element into the hole.
constexpr std::int32_t UNORDERED_INVERSE_KEY_COUNT = 14;
extern const attribute_key unordered_inverse_keys[UNORDERED_INVERSE_KEY_COUNT];

// One description per entity type 0 to 255, bound by entity_store_init: the type's name and its
// flag word, from which entity data access takes the type texts and fills entity_type_flags.
struct entity_type_description {
    const char* name;  // null for a type without a description
    std::uint32_t flags;
};
const entity_type_description* entity_type_table();  // 256 entries; null until bound
