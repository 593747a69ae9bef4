// Entity conversion dispatch and the instance table. Every model entity that the walk lets
// through, and every entity that a converter needs converted first, goes through
// entity_convert: it returns the neutral entity already made for the model entity, or runs the
// converter of the entity's class under a guard, records the result, runs the post-conversion
// steps and counts the entity for the statistics (process.h). Also here: the two compound
// converters that gather member entities and the linking of group members after the walk; the
// conversion option flags that they and the converters consult are the converters'
// (conversion_options.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"
#include "export/convert/conversion_options.h"
#include "export/params/params.h"

// ---- Attributes that the dispatch writes ----------------------------------------------------
// Besides these: a reference record (class 632) names the neutral entity it stands for in the
// single element of its nattr_members, a class-150 group its members one per element; linked
// entities name each other in nattr_whole_links; group linking follows the first element of
// nattr_target_refs (all neutral_attrs.h).
//
// The pair record of a class-2532 entity and its two member groups (one element each).
struct neutral_pair_record {
    std::int32_t model_entity;  // the compound entity
    std::int32_t first_word;    // the first data word of its record
    std::int32_t first_count;   // members of the first group
    std::int32_t second_count;  // members of the second group
};
inline constexpr attribute_descriptor nattr_pair_record{NATTR_PAIR_RECORD,
                                                        sizeof(neutral_pair_record)};
inline constexpr attribute_descriptor nattr_pair_first{NATTR_PAIR_FIRST_GROUP,
                                                       sizeof(neutral_group*)};
inline constexpr attribute_descriptor nattr_pair_second{NATTR_PAIR_SECOND_GROUP,
                                                        sizeof(neutral_group*)};

// The instance table's sizing and the link buffer's growth.
constexpr std::int32_t INSTANCE_EXPECTED_ENTRIES = 65000;
constexpr std::int32_t INSTANCE_CHAIN_LENGTH = 3;
constexpr std::int32_t LINK_BUFFER_STEP = 32;

// Statuses of the dispatch.
constexpr std::int32_t DISPATCH_NULL_ENTITY = 3;   // no entity to convert
constexpr std::int32_t DISPATCH_NO_CONVERTER = 1;  // no converter for the class; also a failure

// ---- Conversion ---------------------------------------------------------------------------------
// *out = the neutral entity that represents the model entity (null when none). A converter that
// raises an error is reported (messages 522 or 523) and gives 1.
[[nodiscard]] std::int32_t entity_convert(entity_tag entity, std::int32_t list_index,
                                          neutral_entity** out);
std::int32_t converter_dispatch(entity_tag entity, std::int32_t list_index, neutral_entity** out);
// The converters' property steps for a neutral entity just made: 3 for no entity; 0 without a
// neutral entity or for class 68; otherwise the OR of the third and the final step.
std::int32_t entity_convert_post(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral);

// ---- The instance table ------------------------------------------------------------------------
// One table per model family: made for a main model or submodel, freed after the submodel passes.
// Without a table, lookups find nothing and records are not kept.
void instance_table_init();
void instance_table_free();
std::int32_t instance_lookup(entity_tag entity, neutral_entity** out);  // -> 0
// Records the neutral entity made for a model entity. A reference record waits for the entity it
// refers to and gets its reference when that one is recorded; a plain entity recorded while
// records wait for it gives each of them its reference. Running out of memory stops the exporter.
std::int32_t instance_record(entity_tag entity, neutral_entity* neutral, bool is_reference);

// ---- Compound entities and groups --------------------------------------------------------------
std::int32_t compound_needs_conversion(entity_tag entity);  // 0 or 1
std::int32_t compound_group_convert(entity_tag entity, std::int32_t list_index,
                                    neutral_entity** out);
std::int32_t compound_pair_convert(entity_tag entity, std::int32_t list_index,
                                   neutral_entity** out);
void group_members_link();
std::int32_t neutral_link_pair(neutral_entity* first, neutral_entity* second);
void link_buffer_grow(std::int32_t needed);

// ---- The converters the dispatch calls ----------------------------------------------------------
// One converter per model class and the converters of reference records and compound entities,
// all in one form: (model entity, its subtype, neutral list index, neutral entity out) -> status.
using class_converter = std::int32_t (*)(entity_tag entity, std::int32_t subtype,
                                         std::int32_t list_index, neutral_entity** out);
struct converter_table {
    class_converter by_class[256];  // null: the class has no converter
    class_converter reference_record;
    class_converter compound_sub0;
    class_converter compound_sub2;
    class_converter compound_sub3;
};
// The program's table: the converters of the model-to-drawing conversion
// (export/convert/conversion.h).
const converter_table& program_converter_table();
// Makes the dispatch call another table (a test's own converters) and returns the one it
// replaces; null puts the program's table back.
const converter_table* converter_table_install(const converter_table* table);
