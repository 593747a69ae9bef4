// The definitions of entity-list features: the class and its record (three items, an integer
// slot array and a reference array sized by the type, the type, the flags, two section arrays and
// three single section slots of body records), their creation and sizing, the per-type questions
// that the sections and the rebuild ask, and the save and restore of the slots around a rebuild.
#pragma once

#include <cstdint>

#include "model/features/six_lists.h"
#include "services/objstore/objstore.h"

// ---- Words of the definition record ----------------------------------------------------------
// Words 0 to 5 are the entity lists' base (model/nodes/definitions.cpp); the class of the features
// adds words 6 to 12.
constexpr std::int32_t ENTITY_LIST_ITEMS = 0;  // the three referenced items, words 0-2; the
                                               // first is the leading (tolerance) parameter
constexpr std::int32_t ENTITY_LIST_ITEM_COUNT = 3;
constexpr std::int32_t ENTITY_LIST_SLOTS = 3;             // value block of the integer slots
constexpr std::int32_t ENTITY_LIST_REFERENCES = 4;        // value block of container references
constexpr std::int32_t ENTITY_LIST_FORM = 5;              // the type, 1 to 5
constexpr std::int32_t ENTITY_LIST_BODY_ITEMS = 6;        // the number of items of the current body
constexpr std::int32_t ENTITY_LIST_FLAGS = 7;             // 16-bit flags, change byte above them
constexpr std::int32_t ENTITY_LIST_FIRST_SECTIONS = 8;    // value block of body records
constexpr std::int32_t ENTITY_LIST_SECOND_SECTIONS = 9;   // value block of body records
constexpr std::int32_t ENTITY_LIST_SINGLE_SECTIONS = 10;  // three body records, words 10-12
constexpr std::int32_t ENTITY_LIST_SINGLE_COUNT = 3;
constexpr std::int32_t ENTITY_LIST_OWN_WORDS = 7;  // words 6 to 12

// Flag bits of word 7.
constexpr std::uint32_t ENTITY_LIST_FLAG_SOLID = 0x2;      // the body is a solid (kernel type 5601)
constexpr std::uint32_t ENTITY_LIST_FLAG_SETTING = 0x4;    // the module setting at creation
constexpr std::uint32_t ENTITY_LIST_FLAG_NUMBERED = 0x10;  // set at creation
// The module setting copied into bit 0x4 at creation: off in this program.
constexpr bool ENTITY_LIST_MODULE_SETTING = false;
// The factor that scales the leading parameter's value into kernel lengths (both are in model
// units here).
constexpr double ENTITY_LIST_PARAMETER_FACTOR = 1.0;
// The three values handed to the engine with a new definition: its kind of feature (the entity
// lists'), the first slot that names a result, and no options.
constexpr std::int32_t ENTITY_LIST_ENGINE_FEATURE = 60;
constexpr std::int32_t ENTITY_LIST_ENGINE_FIRST_SLOT = 0;
constexpr std::int32_t ENTITY_LIST_ENGINE_OPTIONS = 0;

// The class of the entity-list features (derived from the entity lists' base).
class_id entity_list_feature_class();

// ---- Per-type questions ----------------------------------------------------------------------
std::int32_t entity_list_slot_count(std::int32_t type);
std::int32_t entity_list_reference_count(std::int32_t type);
// The index of the slot that names the meaning of slot 0 (types 1, 3, 4) and of the rule slot
// (1 for type 1, 2 for types 3 and 4); false with -1 for other types.
bool entity_list_slot0_index(std::int32_t type, std::int32_t* index);
bool entity_list_rule_slot_index(std::int32_t type, std::int32_t* index);
// The value of integer slot 0 of the definition (types 1, 3, 4), of the node's rule slot; false
// with -1 for other types.
bool entity_list_first_slot_get(const persistent_object* definition, std::int32_t* value);
bool entity_list_rule_slot_get(persistent_object* node, std::int32_t* value);
// The two slots that hold the end positions: 6, 7 (type 1), 1, 2 (type 2), 5, 6 (types 3, 4),
// 0, 1 (type 5); false for other types.
bool entity_list_type_end_slots(std::int32_t type, std::int32_t pair[2]);

// ---- Record access ---------------------------------------------------------------------------
std::int32_t entity_list_type_get(const persistent_object* definition);
// The integer slots (the array's current count, saved lists included).
std::int32_t entity_list_slot_array_count(const persistent_object* definition);
std::int32_t entity_list_slot_get(const persistent_object* definition, std::int32_t slot);
void entity_list_slot_set(persistent_object* definition, std::int32_t slot, std::int32_t value);
persistent_object* entity_list_reference_get(const persistent_object* definition,
                                             std::int32_t index);
std::int32_t entity_list_reference_array_count(const persistent_object* definition);

// ---- Sections --------------------------------------------------------------------------------
// A section source: the six kernel lists its body records are read from.
struct entity_list_section_source {
    std::int32_t lists[SIX_LISTS];
};
constexpr std::int32_t ENTITY_LIST_SECTION_SOURCES = 5;
// The body record of entry index (from 1) of the six lists, made with the definition's first
// slot value (0 when its type has none) and type.
persistent_object* entity_list_section_record_make(const std::int32_t lists[SIX_LISTS],
                                                   persistent_object* definition,
                                                   persistent_object* node, double a, double b,
                                                   std::int32_t index);
// The two section arrays from the first and second source (one record per entry of the source's
// first list), the single slots from the third, fourth and fifth (into the second, third and first
// single slot).
void entity_list_sections_store(const entity_list_section_source sources[5], double value,
                                persistent_object* node, persistent_object* definition);

// ---- Creation and sizing ---------------------------------------------------------------------
// The node the module makes definitions for (its sections' records are made for it).
void entity_list_current_node_set(persistent_object* node);
struct entity_list_create_args {
    std::int32_t type;
    const char* item_names[ENTITY_LIST_ITEM_COUNT];
    const std::int32_t* slot_values;     // entity_list_slot_count(type) values
    const char* const* reference_names;  // entity_list_reference_count(type) names
    entity_list_section_source sources[ENTITY_LIST_SECTION_SOURCES];
    std::int32_t flag;  // sets flag bit 0x2
};
// A new definition in *result (the entity of the current node's identity when it has one, else
// 0) and its object in *definition_out; *status the code of the first item or reference that
// could not be found or made, the half-built definition then deleted.
void entity_list_definition_create(const entity_list_create_args& args, std::uint32_t* result,
                                   persistent_object** definition_out, std::int32_t* status);
// Attaches the node's principal entities to its handle, then sizes the slot and reference arrays
// to the counts of the type (new entries 0).
void entity_list_definition_resize(persistent_object* node);

// ---- Slot save and restore -------------------------------------------------------------------
constexpr std::int32_t ENTITY_LIST_SAVE = 1;
constexpr std::int32_t ENTITY_LIST_RESTORE = 2;
constexpr std::int32_t ENTITY_LIST_SAVED_QUERY = 3;
constexpr std::int32_t ENTITY_LIST_SAVED_RECORDS = 5;
// Save: the type's slot values and the five records go into two kernel lists held in two extra
// slots (a second save replaces the first's lists). Restore: they come back and the extra slots
// and lists go; restoring with nothing saved is the generic error. Another mode answers whether a
// saved copy exists. Save and restore answer 1.
std::int32_t entity_list_slots_save_restore(std::int32_t mode, persistent_object* node,
                                            std::int32_t* values,
                                            six_list_record records[ENTITY_LIST_SAVED_RECORDS]);

// ---- Parameters ------------------------------------------------------------------------------
// The end-condition parameters of the node (null when none): the single one and the pair.
void entity_list_parameters_get(persistent_object* node, persistent_object** single,
                                persistent_object* pair[2]);
// The leading parameter's value in kernel lengths.
double entity_list_parameter_scaled(const persistent_object* definition);
double entity_list_scaled_value(std::int32_t unused, persistent_object* node);
