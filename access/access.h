// Entity data access as the exporter's front end reads it: the class and subtype codes of a
// model entity, its owning group, its owner property and ranges, and the first data word of its
// record. Entities are entity tags passed by address, as every caller of this layer passes them;
// an occurrence is followed to its target.
//
// Until the entity database and its accessors are built, the routines answer from an installed
// entity_access_source: the built-in one knows no entity (class 0, no owner, no range).
#pragma once

#include <cstdint>

using entity_tag = std::uint32_t;  // handle of an entity-database object; 0 means none

// Raised by range_exists_either_sense for a key entity of 0.
constexpr std::int32_t RANGE_KEY_MISSING = 1140009;

std::int32_t entity_class_code(const entity_tag* entity);    // the 16-bit class code, widened
std::int32_t entity_subtype_code(const entity_tag* entity);  // the subtype code
// The single reference of the entity's owner attribute when it has rows, else 0: the exporter's
// filter takes it as the entity's owning group.
void entity_ref_attr_get(const entity_tag* entity, entity_tag* reference);
// The entity's owner property: 1 when the entity belongs to its group by range.
std::int32_t entity_property_get_c(const entity_tag* entity);
// The ranged flag of the entity's property record: nonzero when ranges may exist for it.
std::uint8_t entity_ranged_flag(entity_tag entity);
// True when a range exists between the entity and the key entity in either sense. A key of 0 is
// an error (RANGE_KEY_MISSING).
bool range_exists_either_sense(entity_tag entity, entity_tag key);
// The first data word of the entity's record, an occurrence resolved to its target.
void entity_first_data_word_v(const entity_tag* entity, std::int32_t* word);

// Where the answers come from. Every routine of the built-in source describes an entity that does
// not exist; a source of another kind overrides what it knows.
class entity_access_source {
public:
    virtual ~entity_access_source() = default;
    virtual std::int32_t class_code(entity_tag entity);
    virtual std::int32_t subtype_code(entity_tag entity);
    virtual entity_tag owner_reference(entity_tag entity);
    virtual std::int32_t owner_property(entity_tag entity);
    virtual std::uint8_t ranged_flag(entity_tag entity);
    virtual bool range_exists(entity_tag entity, entity_tag key);  // key is never 0 here
    virtual std::int32_t first_data_word(entity_tag entity);
};

// Installs a source and returns the one it replaces; null puts the built-in source back. The
// caller keeps the source alive while it is installed.
entity_access_source* entity_access_source_install(entity_access_source* source);
