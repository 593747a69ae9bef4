// Entity kinds, retyping and entity dumps. An entity's record class follows from its type and
// subtype: the modules of the design system register, per entity type, which class the records
// of a type and subtype get and which attributes live in the record's own fields. This module
// keeps that registry, answers the class and inline-attribute
// lookups, changes the type and subtype of an existing entity (re-creating its record in another
// class while it keeps its tag, its attributes and the references that point at it), and prints
// entities and container listings for diagnosis.
#pragma once

#include <cstdint>
#include <cstdio>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// ---- Registry ---------------------------------------------------------------------------------
// Pushes an entry on the type's list (newest first); subtype -1 matches every subtype. The type
// must lie in 0 to 255 (asserted). The entry comes from heap pool 1 and is never freed.
entity_kind_entry* entity_kind_register(std::int32_t type, std::int32_t subtype,
                                        const class_id* record_class,
                                        const inline_attribute* inline_attributes);
// The class of the first matching entry; without one, property_entity_class for a type whose
// flags have TYPE_FLAG_PROPERTY_CLASS, else the generic entity class.
class_id entity_kind_class(std::int32_t type, std::int32_t subtype);
// The first matching entry's inline attribute of exactly that key, or null.
const inline_attribute* inline_attribute_find(std::int32_t type, std::int32_t subtype,
                                              attribute_key key);
// The key of the inline attribute of the entity's kind one of whose pieces holds word `word` of
// the record; 0 when none does.
attribute_key attr_key_of_field(const persistent_object* entity, std::int32_t word);

// ---- Retyping -----------------------------------------------------------------------------------
struct entity_retype_request {
    entity_tag tag;
    std::int32_t type;
    std::int32_t subtype;
};
// Changes type and subtype: in place when the class stays, otherwise by re-creating the record
// (entity_reclass). RETYPE_OCCURRENCE for an occurrence proxy record.
std::int32_t entity_retype(entity_retype_request request);
// Moves the entity into a new record of the class of (type, subtype); it keeps its tag.
void entity_reclass(entity_tag tag, std::int32_t old_type, std::int32_t type, std::int32_t subtype);
void entity_header_copy(persistent_object* from, persistent_object* to);
void entity_attr_nodes_move(persistent_object* from, persistent_object* to);
// Points the counted references (inverse mode 2) that name the old record at the new one.
void counted_refs_retarget(persistent_object* old_record, persistent_object* new_record);
const char* type_text_of(std::int32_t type);

// ---- Dumps and listings ---------------------------------------------------------------------
// The print routine of a dump: called like fprintf with the stream first.
using dump_print_fn = int (*)(void* stream, const char* format, ...);
void entity_dump(entity_tag tag);
void entity_dump_deep(entity_tag tag);
void entity_dump_by_address(const entity_tag* tag);
void entity_dump_to(void* stream, dump_print_fn print, entity_tag tag);
void entity_dump_deep_to(void* stream, dump_print_fn print, entity_tag tag);
void entity_dump_with(void* stream, dump_print_fn print, entity_tag tag, std::uint8_t deep);
// Formats into a buffer on the stack and writes it to the stream (a FILE*) as one dump line.
int dump_print_line(void* stream, const char* format, ...) MDDXF_PRINTF(2, 3);

// Listings of the open container of the store root, on the standard output.
void current_container_stats_print();
void current_container_key_stats_print();
void container_list_by_status(std::uint16_t status);
void container_list_complete();
void container_list_open();
