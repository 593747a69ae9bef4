// Entity data access as the entity database calls it: the side records of compound entities,
// class-60 references, frame handles and the texts of entity types. Tags here are the entity
// database's 32-bit handles (entitydb/records.h).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// For an object of the class-70 side-record class, clears its side-record pointer.
void class70_side_record_clear(persistent_object* entity);
// The class-60 reference of the entity, handed to the occurrence visitors as their filter.
std::uint32_t class60_ref_get(std::uint32_t tag);
// The frame handle of an entity: read into the record's handle, or written.
struct entity_frame_request {
    std::uint32_t tag;
    std::uint32_t* handle_out;
};
void entity_frame_handle_get(entity_frame_request request);
void entity_frame_handle_set(std::uint32_t tag, std::uint32_t handle);
// The text that names an entity type (the last description of the type's chain in the entity
// type table) and the text that names a subtype of a type (the first description of the
// subtype's chain with a text); a fixed text for a type outside 0 to 255 and another for a type
// or subtype without a description.
const char* handler_chain_last(std::int32_t type);
const char* handler_chain_lookup(std::int32_t type, std::int32_t subtype);
// Told when the first hold of an entity changes (entity_set_status_bit2): the tag and the new
// setting.
void class70_status_hook(std::uint32_t tag, std::uint8_t on);

// ---- Container defaults --------------------------------------------------------------------
// The container's three default values for the key (0, -1, 0) from its defaults table; a missing
// or unset value (-1 or 2147483647) falls back on the defaults of that key and then on built-in
// defaults.
void keyed_triple_lookup(std::uint32_t container_id, std::int32_t key_a, std::int32_t key_b,
                         std::int32_t key_c, std::int32_t* first_out, std::int32_t* second_out,
                         std::int32_t* third_out);

// ---- Orphans collected in the current working set --------------------------------------------
// Processes, under its own guard, the entities collected in the current working set and clears
// the set. Called with code 69 and flag -69 when the application's node table is empty, else -68.
void pending_entities_process(std::int32_t code, std::int32_t flag);

// ---- Members of a group ---------------------------------------------------------------------
// Calls the callback for every entity reached through the two reference lists of a group.
using ref_tree_visit_fn = void (*)(std::uint32_t tag, void* user);
struct ref_tree_walk_request {
    std::uint32_t tag;  // the group
    ref_tree_visit_fn callback;
    void* user;
};
void ref_tree_walk(ref_tree_walk_request request);
void ref_tree_walk_b(ref_tree_walk_request request);

// ---- Start-up ---------------------------------------------------------------------------------
// The entity-access modules' start-up, once behind its own done flag: entity kinds registered,
// the flag word of every type filled from the entity type table (entitydb/init.h).
void modules_init_once();
// The rule-text module's start-up, once behind its own done flag.
void rule_module_init();
