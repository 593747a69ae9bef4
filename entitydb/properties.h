// Entity properties: two 16-bit values and a 16-bit word carried in the records of
// property_entity_class (and of the occurrence classes built on it), read and written by property
// code. Reading resolves inheritance: an occurrence proxy takes each property from its instance
// or from the entity it stands for, an instance falls back on its container's defaults, and a
// value of 0 or below means that the entity does not set the value itself (where nothing else
// supplies it, the negated stored value is used). Writing gives a shared proxy its own copy
// first and passes codes on to the members of a group (type 70, subtype 0) and to the proxies
// and parts of an instance.
//
// Beside them: the override value that replaces the first value on reading, the container-id
// queries of an entity, and object_access, the step that marks an entity's container modified
// before the entity changes.
//
// The property word, bit by bit (the code that reads and writes each field):
//   bit 0       code 7   container held: the entity holds its file's container acquired
//   bit 2       code 8   flag (value 2 on an instance toggles it)
//   bit 4       code 6   flag
//   bit 5       code 5   flag
//   bit 6       code 9   flag
//   bits 8-9    code 3   level 0..3; 3 means inherited
//   bits 10-12  code 4   value3 0..7; 0 means inherited
//   bit 14      code 31  override: reading shows the override value as the first value
// A proxy of the first pair (light_proxy_class, light_copy_proxy_class) keeps its own bits 0 and 6
// in the word that other entities use as the ring-next link; its other properties come from
// elsewhere.
//
// Codes: 630009 tag without object (entity_container_id); 630013 override flag set on a proxy of
// the first pair; 630026 a class outside property_entity_class (codes 5 and 7,
// entity_override_flag); 630027 a code outside the table; 630035 and 630046 from
// entity_missing_report. A missing definition of an instance object, a failed file-name split
// and a text longer than the caller's room are generic errors (65). All unwind.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// Bits of the property word.
constexpr std::uint16_t PROPERTY_CONTAINER_HELD = 1u << 0;
constexpr std::uint16_t PROPERTY_BIT2 = 1u << 2;
constexpr std::uint16_t PROPERTY_BIT4 = 1u << 4;
constexpr std::uint16_t PROPERTY_BIT5 = 1u << 5;
constexpr std::uint16_t PROPERTY_BIT6 = 1u << 6;
constexpr std::int32_t PROPERTY_LEVEL_SHIFT = 8;  // two bits
constexpr std::uint16_t PROPERTY_LEVEL_MASK = 3u << PROPERTY_LEVEL_SHIFT;
constexpr std::int32_t PROPERTY_VALUE3_SHIFT = 10;  // three bits
constexpr std::uint16_t PROPERTY_VALUE3_MASK = 7u << PROPERTY_VALUE3_SHIFT;
constexpr std::uint16_t PROPERTY_OVERRIDE = 1u << 14;
constexpr std::uint16_t PROPERTY_LEVEL_INHERITED = 3;

// Bits of an instance's inherit mask: the instance's own value applies to its proxies.
constexpr std::uint16_t INHERIT_FIRST_VALUE = 1u << 0;
constexpr std::uint16_t INHERIT_SECOND_VALUE = 1u << 1;
constexpr std::uint16_t INHERIT_VALUE3 = 1u << 2;
constexpr std::uint16_t INHERIT_LEVEL = 1u << 3;

// Property codes named by their callers: code 8 (bit 2) says that a held entity has an owner,
// code 5 (bit 5) is the flag an owner row of an older version set.
constexpr std::int32_t PROPERTY_CODE_HELD = 8;
constexpr std::int32_t PROPERTY_CODE_OWNED_FLAG = 5;

// The caller's record of entity_get_property and entity_set_property: nine words. Codes of one
// value use second_value (word 0).
struct property_values {
    std::int32_t second_value;  // [0]
    std::int32_t first_value;   // [1]
    std::int32_t level;         // [2]; for codes 20, 22, 24 and 27 the whole property word
    std::int32_t value3;        // [3]
    std::int32_t bit5;          // [4]
    std::int32_t bit4;          // [5]
    std::int32_t bit0;          // [6]
    std::int32_t bit2;          // [7]
    std::int32_t bit6;          // [8]
};
static_assert(sizeof(property_values) == 9 * sizeof(std::int32_t));

// The whole set, inheritance resolved (entity_read_properties).
struct entity_properties {
    std::uint16_t level;             // bits 8-9
    std::uint16_t value3;            // bits 10-12
    std::int16_t shown_first_value;  // the override value when the override flag is set
    std::int16_t first_value;
    std::int16_t second_value;
    std::uint8_t bit2;
    std::uint8_t bit6;
    std::uint8_t bit0;
    std::uint8_t override_flag;
    std::uint8_t bit5;
    std::uint8_t bit4;
};

// ---- Reading and writing by code --------------------------------------------------------------
// One code into *values (see the code table in properties.cpp); refused codes report 630027.
void entity_get_property(const entity_tag* tag, const std::int32_t* code, property_values* values);
// Writes one code; each field takes only its width of the given word.
void entity_set_property(const entity_tag* tag, const std::int32_t* code,
                         const property_values* values);
// Fills the whole record with inheritance resolved; the argument `unused` is not read and the
// answer carries no meaning.
std::int32_t entity_read_properties(entity_tag tag, std::int32_t unused, entity_properties* out);
// Writes a code on an instance's proxies and parts first, raising the inherit-mask bit of the
// property (codes 1 to 4); called by entity_set_property before it writes the instance.
void instance_set_property(persistent_object* instance, std::int32_t code,
                           const property_values* values);
// The object that supplies the properties of the entity a proxy stands for: the handle entry's
// object, or, for a loaded entity with status bit 6, the object of its held substitute.
persistent_object* property_source_object(entity_tag tag);
// The group pass: a code written on a group (type 70, subtype 0) is set on every member the
// group reaches through its reference lists (ref_tree_walk, ref_tree_walk_b of entity data
// access). The routines take the member's or group's tag and a property_pass.
struct property_pass {
    std::int32_t code;
    const property_values* values;
};
// Sets the code on one member; value 2 of code 8 becomes the inverse of the member's bit 2.
void member_set_property_callback(std::uint32_t member, void* pass);
// Every member of the group, through the first walk (codes 1 and 8) or the second (2, 3, 4).
void group_members_set_property(std::uint32_t group, void* pass);
void group_members_set_property_b(std::uint32_t group, void* pass);

// ---- The override value -----------------------------------------------------------------------
// Bit 14 of the property word; proxies of either pair answer their instance's bit. An entity
// outside property_entity_class reports 630026.
std::uint8_t entity_override_flag(entity_tag tag);
std::int32_t entity_uses_override_colour(const entity_tag* tag);  // 0 or 1
std::int32_t override_colour_set(std::int32_t value);             // answers the value
std::int32_t override_colour_get();
std::int32_t override_colour_get_alt();

// ---- Single bits and texts ----------------------------------------------------------------------
// Bit 6 without resolution (a proxy of the first pair: its own bit), 0 or 1.
std::int32_t entity_property_bit6(entity_tag tag);
// The resolved second value as text, without terminator; its length goes to *length_out. A text
// longer than room times 4 bytes is an error.
void entity_second_value_text(const entity_tag* tag, const std::int32_t* room, char* text,
                              std::int32_t* length_out);
// A level of 3 becomes 2; the other bits are kept.
std::uint16_t property_word_level_fix(std::uint16_t word);
// A property entity of level 3 directly in a container record gets level 2.
void entity_level_normalise(entity_tag tag);

// ---- The held container -------------------------------------------------------------------------
// When bit 0 is set: the container of the entity's file is released (when acquired), marked
// modified, and bit 0 cleared.
void entity_container_release(persistent_object* entity);
void entity_container_release_by_tag(entity_tag tag);
void entity_container_release_alt(persistent_object* entity);

// ---- Entities and their containers --------------------------------------------------------------
// 1 when the tag names an entity record (entity_record_class or derived); is_container_entity
// also asks that its top-level owner be a container record.
std::uint8_t is_entity(entity_tag tag);
std::uint8_t is_container_entity(entity_tag tag);
// Before an entity changes: marks its container modified, touches it and touches its container
// record (and, for the flagged types, the container's associated object). Null and stubs do
// nothing.
void object_access(persistent_object* object);
// The container id of an entity: the object straight from its handle entry (no stub loading;
// none reports 630009), a proxy of the first pair through the occurrence layer.
std::uint32_t entity_container_id(entity_tag tag);
// The container id of the object's top-level owner: an owner-id root's word, a model record's
// number, or a container record's id.
std::uint32_t object_container_id(const persistent_object* object);
// The tag of the entity's (object's) top-level owner.
entity_tag entity_container_handle(entity_tag tag);
entity_tag object_container_handle(persistent_object* object);
// 630035 for tag 0, 630046 with the tag otherwise.
[[noreturn]] void entity_missing_report(entity_tag tag);
