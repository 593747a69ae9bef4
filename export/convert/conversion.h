// The services of the model-to-drawing conversion that the exporter's front end calls: the
// per-class converters with their options and post-conversion steps, the texts and type
// selection of the entity filter, the model open and search options, the model-level steps and
// the data of the statistics and the model records. Every converter makes its neutral entities in
// the neutral store (export/neutral/neutral.h) and may call entity_convert (export/run/dispatch.h)
// for the entities it depends on.
//
// Converter result convention: 0 with the neutral entity made in *out (null when it made none),
// or a nonzero status.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral.h"
#include "export/params/xutil.h"

// ---- Converters by model class -----------------------------------------------------------------
// ------------------------------------------------------------ The simple converters make a
// neutral entity whose class is ten times the model class; those of classes 6, 7, 8, 25, 26 and
// 53 also take the entity's subtype (class 53 makes class 1 or 2 by subtype); the class-64
// converter makes classes 150 and 640.
std::int32_t convert_class2(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class3(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class5(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class6(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype);
std::int32_t convert_class7(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype);
std::int32_t convert_class8(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                            std::int32_t subtype);
std::int32_t convert_class9(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class10(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class11(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class12(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class15(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class25(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype);
std::int32_t convert_class26(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype);
std::int32_t convert_class27(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class28(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class29(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class45(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class46(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class53(entity_tag entity, std::int32_t list_index, neutral_entity** out,
                             std::int32_t subtype);
std::int32_t convert_class55(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class60(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class61(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class62(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class63(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class64(entity_tag entity, std::int32_t list_index, neutral_entity** out);
// A record of class 632 for an entity that refers to an entity of another model.
std::int32_t convert_reference_record(entity_tag entity, std::int32_t list_index,
                                      neutral_entity** out);
// The compound entity (class 70) of subtypes 0, 2 and 3: neutral classes 700, 710 and 703.
std::int32_t convert_class70_sub0(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class70_sub2(entity_tag entity, std::int32_t list_index, neutral_entity** out);
std::int32_t convert_class70_sub3(entity_tag entity, std::int32_t list_index, neutral_entity** out);

// ---- Converter options --------------------------------------------------------------------------
std::int32_t option_compound_convert();    // nonzero: the subtype-0 compound converter runs
std::int32_t option_compound_convert_b();  // (either of the two suffices)
std::int32_t option_compound_pair();       // nonzero: compound_pair_convert runs
std::int32_t option_body_kind_b();  // nonzero: subtype-2 entities of body kind 5602 are converted
// Classifies the kernel body of a compound entity of subtype 2 as body kind 5601 or 5602; the
// two tests answer for the last classification.
void body_kind_classify(entity_tag entity);
std::int32_t body_kind_is_a();  // 5601
std::int32_t body_kind_is_b();  // 5602
// Resets the converters' own options at the start of each input.
void converter_option_reset_a();
void converter_option_reset_b();
void converter_option_reset_c();
void converter_option_reset_d();
// Sets *flag to the integer value of the named parameter when it exists; leaves it otherwise.
void option_flag_load(const char* parameter, std::int32_t* flag);

// ---- Steps after a conversion -------------------------------------------------------------------
// Converts the entities related to the model entity; run after every successful conversion.
std::int32_t related_entity_step(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral);
// 0 when the class carries no display properties, 1 when the first property step applies.
std::int32_t property_kind_of_class(std::int32_t class_code);
std::int32_t property_step_first(entity_tag entity, neutral_entity* neutral);
// The drawing has layers 1 to 256: the first property step draws an entity of a model layer above
// 256 on layer 256 and keeps the layer's number. merged_layers_report prints, once, which model
// layers were kept since the last report or forget, and forgets them.
void merged_layers_report();
void merged_layers_forget();
std::int32_t property_step_second(entity_tag entity, neutral_entity* neutral);
std::int32_t property_step_third(entity_tag entity, neutral_entity* neutral);
std::int32_t property_step_final(entity_tag entity, std::int32_t list_index,
                                 neutral_entity* neutral);
// The segment records of the neutral entity from the curves the model entity is drawn along (the
// second half of the final step).
std::int32_t segment_records_build(entity_tag entity, std::int32_t list_index,
                                   neutral_entity* neutral);

// ---- The entity filter's texts and type selection ----------------------------------------------
const char* filter_layer_text();  // the layer range text, null for the default
// Clears in type_set the types that the named type-selection parameter leaves unselected; the
// parameter's choice names are looked up with named_pair_lookup (export/convert/filter.h), the
// bits found with type_index. max_subtype holds the 256 largest subtype numbers.
void filter_type_select(const char* parameter, const std::int32_t* max_subtype, bitset* type_set);
const char* filter_group_text();                        // the wanted group names, null when none
std::int32_t filter_group_name_test(const char* name);  // 0 when a group of that name is rejected

// ---- The model open and search options ---------------------------------------------------------
std::int32_t model_search_enabled();
std::int32_t model_search_mode();
std::int32_t model_open_option_a();
std::int32_t model_open_option_b();
std::int32_t model_open_option_c();
std::int32_t model_open_option_d();
const char* model_search_text();  // null when there is none

// The fixed texts the model settings record starts with for every model.
constexpr const char* SETTINGS_FIRST_TEXT = "NODATA";
constexpr const char* SETTINGS_SECOND_TEXT = "NOUNIT";

// The mode of the group member walk, of the dispatch's and of the group converters'.
constexpr std::int32_t MEMBER_ITERATION_MODE = 1;

// ---- Model-level steps and records -------------------------------------------------------------
std::int32_t model_level_step(std::int32_t list_index, neutral_entity** out);
std::int32_t model_level_step_b();
std::int32_t model_level_step_c();
std::int32_t model_level_step_d();
// The converters' element of the model name record (class 4): the kind of the input file, found
// from the input name, as a kind code and the kind's name.
struct model_file_kind {
    std::int32_t kind;  // 0: not known
    const char* name;   // fixed text of the converters; null when none
};
// Fills the element (zero-filled by the caller) for the input name; 0 when it was filled, else a
// status (the record is then not kept).
[[nodiscard]] std::int32_t model_name_record_fill(const char* input_name, model_file_kind* element);
// 256 indexes, one per model class code, into the class-name list of the statistics (catalogue
// entry 204); a negative index means the class has no name of its own.
const std::int32_t* class_name_map();
// The entity's name as the model-data services read it (a buffer of 132 characters).
void model_entity_name_read(entity_tag entity, char* name, std::int32_t* length);

// The data of the model settings record: the integer settings 1 to 90, the real settings 1 to 49
// and two texts (each buffer holds MODEL_SETTINGS_TEXT_LENGTH characters and a terminator; the
// converters change them only when they have a value).
constexpr std::int32_t MODEL_SETTINGS_VALUES = 90;
constexpr std::int32_t MODEL_SETTINGS_REALS = 49;
constexpr std::int32_t MODEL_SETTINGS_TEXT_LENGTH = 32;
void model_settings_data(std::int16_t* values, double* reals, char* first_text, char* second_text);
