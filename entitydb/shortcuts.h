// Entity shortcuts, state and enumeration: small public routines that callers use beside the
// attribute routines. Creating an entity of a type in the open container of the store root and
// finishing or releasing it, restoring an entity's header while a model is loaded, reading state,
// type and subtype (following occurrence proxies), enumerating the entities of the current
// container with their status, and reading and writing the id and tag words of a container
// record. Arguments are passed by address, as every caller of these routines passes them, except
// where a routine says "by value".
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// The container tag that stands for no open container (kept by the libraries; 0 at start).
entity_tag default_container_tag();
void default_container_tag_set(entity_tag tag);

// ---- Creation, state and type ---------------------------------------------------------------
// The header of an entity read from a model: seven 32-bit words.
constexpr std::int32_t HEADER_TYPE = 0;
constexpr std::int32_t HEADER_SUBTYPE = 1;
constexpr std::int32_t HEADER_STATUS = 2;
constexpr std::int32_t HEADER_COUNTED_REFS = 3;
constexpr std::int32_t HEADER_SECOND_VALUE = 4;
constexpr std::int32_t HEADER_FIRST_VALUE = 5;
constexpr std::int32_t HEADER_PROPERTY_WORD = 6;
constexpr std::int32_t HEADER_WORDS = 7;
// Creates the entity of a record number in the open container (replacing its placeholder) and
// restores status, counted references and, for property records, the property fields.
void entity_load_header(const std::int32_t* record_number, const std::int32_t* header);
void entity_create_of_type(const std::int32_t* type, const std::int32_t* subtype,
                           entity_tag* tag_out);
// The same, left open (state 2) until entity_create_done.
void entity_create_open(const std::int32_t* type, const std::int32_t* subtype, entity_tag* tag_out);
void entity_create_done(const entity_tag* tag);
// A complete entity that is still referred to becomes open; one that is not is deleted.
void entity_release(const entity_tag* tag);
std::int32_t entity_state(const entity_tag* tag);
void entity_type_state(const entity_tag* tag, std::int32_t* type_out, std::int32_t* subtype_out,
                       std::int32_t* state_out);
std::int32_t entity_state_followed(const entity_tag* tag);
void entity_type_subtype(const entity_tag* tag, std::int32_t* type_out, std::int32_t* subtype_out);
void entity_set_subtype(const entity_tag* tag, const std::int32_t* subtype);

// ---- Enumeration and container words --------------------------------------------------------
// With *tag 0: the first entity of the current container; otherwise the next one. status_out is
// the entity's status (sign-extended), 0 when the tag ends as 0.
void container_first_entity_status(entity_tag* tag, std::int32_t* status_out);
// The same, passing over open and hidden (status bit value 8) entities.
void container_first_visible_entity(entity_tag* tag, std::int32_t* type_out,
                                    std::int32_t* subtype_out);
void current_container_first_of_type(const std::int32_t* type, entity_tag* tag_out,
                                     std::int32_t* status_out);
void entity_next_of_type_status(entity_tag* tag, std::int32_t* status_out);
// By value.
std::uint32_t container_record_id(entity_tag container);
void container_record_id_set(entity_tag container, std::uint32_t container_id);
entity_tag container_record_tag(persistent_object* container);  // null: default_container_tag
