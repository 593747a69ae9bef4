// The copy context of a copy of model objects: what the copy callbacks read besides the object
// map (the handles of the copied objects, and the maps of their handles and entity handles), and
// the second registry of copy callbacks, whose routines remap copied model records and links.
// The first registry (handler_register_b) is in model_services.h.
#pragma once

#include <cstdint>

#include "services/shared/model_services.h"

struct hash_table;  // the key set of the model nodes (model/nodes/regeneration.h)

struct copy_context {
    hash_table* keys;             // key set of the handles of the copied objects, or null
    persistent_object* objects;   // object map: source object -> its copy
    persistent_object* handles;   // int map: source handle -> the copy's handle, or null
    persistent_object* entities;  // int map: source entity handle -> the copy's, or null
};

// The second registry: a name registered again keeps its place and takes the new routine.
void handler_register_c(const char* name, copy_handler_fn handler);
copy_handler_fn copy_handler_c_lookup(const char* name);  // null when none is kept by the name

// Runs the routines of the first registry and then those of the second on one copied object,
// each with (source, copy, the context's object map). While they run, copy_context_of answers
// the context for that map, so a routine reads the rest of the context from the map it is given.
void copy_callbacks_run(const copy_context* context, persistent_object* source,
                        persistent_object* copy);
// The context of the copy running with the object map; null outside copy_callbacks_run (a
// routine that copy_handlers_run called with a bare map).
const copy_context* copy_context_of(const persistent_object* object_map);
// The entity handle that the context's entity map gives for the entity handle (0 when none).
std::int32_t copy_entity_map_lookup(const copy_context* context, std::int32_t entity);
