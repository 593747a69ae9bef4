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
