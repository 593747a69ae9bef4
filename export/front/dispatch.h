// Entity conversion dispatch and the instance table. Every model entity that the walk lets
// through, and every entity that a converter needs converted first, goes through
// entity_convert: it returns the neutral entity already made for the model entity, or runs the
// converter of the entity's class under a guard, records the result, runs the post-conversion
// steps and counts the entity for the statistics (process.h). Also here: the two compound
// converters that gather member entities, the linking of group members after the walk, and the
// conversion option flags that the converters consult.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/front/neutral.h"
#include "export/front/neutral_attrs.h"
#include "export/front/params.h"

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

// The instance table's sizing, the link buffer's growth and the mode of the group member walk.
constexpr std::int32_t INSTANCE_EXPECTED_ENTRIES = 65000;
constexpr std::int32_t INSTANCE_CHAIN_LENGTH = 3;
constexpr std::int32_t LINK_BUFFER_STEP = 32;
constexpr std::int32_t MEMBER_ITERATION_MODE = 1;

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

// ---- Conversion options ------------------------------------------------------------------------
// Sets every flag to its default at the start of an input, loads the three flags that have a
// parameter from it, and resets the converters' own options.
void conversion_options_reset();
// The names of the parameters the loaders read.
constexpr const char* OPTION_GROUP_LINK_PARAMETER = "group_link";
constexpr const char* OPTION_D_PARAMETER = "convert_option_d";
constexpr const char* OPTION_I_PARAMETER = "convert_option_i";

std::int32_t option_group_link_get();
std::int32_t option_compound_as_group_get();
std::int32_t option_compound_members_get();
std::int32_t in_first_member_pass_get();
std::int32_t in_second_member_pass_get();
// conversion_option_a to conversion_option_j: ten switches of the converters, known by their
// letters; parameter files name their operations by them (conversion_option_a_set, ...) and the
// converters read them by them. What each switches is its converter's: a is read by the class-64
// converter; b, c and h also decide whether the model's last level step runs
// (model_top_entities); d and i are loaded from their parameters; e is read as its negation; g
// is on by default, the others off.
std::int32_t conversion_option_a_get();
std::int32_t conversion_option_b_get();
std::int32_t conversion_option_c_get();
std::int32_t conversion_option_d_get();
std::int32_t conversion_option_e_get();  // the negation of the flag
std::int32_t conversion_option_f_get();
std::int32_t conversion_option_g_get();
std::int32_t conversion_option_h_get();
std::int32_t conversion_option_i_get();
std::int32_t conversion_option_j_get();
// The kernel-repair option (off by default): the lines, circles and ellipses of solids and the
// basis curves of swept surfaces are converted through the model entities that stand for them,
// and a face that uses its surface reversed gets a reversed copy of the surface.
std::int32_t kernel_repair_option_get();
// 1 while the spline-search option is off (the default): kernel B-curves and B-spline surfaces
// are written by their simple converters at fixed tolerances. With the option on they are
// approximated within the curve and surface tolerance parameters, relaxed as far as the kernel
// needs, and the tolerance used is reported.
std::int32_t kernel_spline_simple_get();

// Setters and loaders: operations of parameter items (they take the item's code and return it),
// named in the parameter tables by these names (conversion_option_operations).
std::int32_t option_group_link_set(std::int32_t code);
std::int32_t option_group_link_clear(std::int32_t code);
std::int32_t option_group_link_load(std::int32_t code);
std::int32_t option_compound_as_group_set(std::int32_t code);
std::int32_t option_compound_as_group_clear(std::int32_t code);
std::int32_t option_compound_members_set(std::int32_t code);
std::int32_t option_compound_members_clear(std::int32_t code);
std::int32_t in_first_member_pass_set(std::int32_t code);
std::int32_t in_first_member_pass_clear(std::int32_t code);
std::int32_t in_second_member_pass_set(std::int32_t code);
std::int32_t in_second_member_pass_clear(std::int32_t code);
std::int32_t conversion_option_a_set(std::int32_t code);
std::int32_t conversion_option_a_clear(std::int32_t code);
std::int32_t conversion_option_b_set(std::int32_t code);
std::int32_t conversion_option_b_clear(std::int32_t code);
std::int32_t conversion_option_c_set(std::int32_t code);
std::int32_t conversion_option_c_clear(std::int32_t code);
std::int32_t conversion_option_d_set(std::int32_t code);
std::int32_t conversion_option_d_clear(std::int32_t code);
std::int32_t conversion_option_d_load(std::int32_t code);
std::int32_t conversion_option_e_set(std::int32_t code);
std::int32_t conversion_option_e_clear(std::int32_t code);
std::int32_t conversion_option_f_set(std::int32_t code);
std::int32_t conversion_option_f_clear(std::int32_t code);
std::int32_t conversion_option_g_set(std::int32_t code);
std::int32_t conversion_option_g_clear(std::int32_t code);
std::int32_t conversion_option_h_set(std::int32_t code);
std::int32_t conversion_option_h_clear(std::int32_t code);
std::int32_t conversion_option_i_set(std::int32_t code);
std::int32_t conversion_option_i_clear(std::int32_t code);
std::int32_t conversion_option_i_load(std::int32_t code);
std::int32_t conversion_option_j_set(std::int32_t code);
std::int32_t conversion_option_j_clear(std::int32_t code);
std::int32_t kernel_repair_option_set(std::int32_t code);
std::int32_t kernel_repair_option_clear(std::int32_t code);
std::int32_t spline_search_option_set(std::int32_t code);
std::int32_t spline_search_option_clear(std::int32_t code);

// The operations above by their own names, ended by an entry whose name is null: the run loop's
// table of item operations (exporter_item_operations) takes them in, so that parameter files
// name them like any other item operation.
inline constexpr param_op_entry CONVERSION_OPTION_OPERATIONS[] = {
    {"option_group_link_set", option_group_link_set},
    {"option_group_link_clear", option_group_link_clear},
    {"option_group_link_load", option_group_link_load},
    {"option_compound_as_group_set", option_compound_as_group_set},
    {"option_compound_as_group_clear", option_compound_as_group_clear},
    {"option_compound_members_set", option_compound_members_set},
    {"option_compound_members_clear", option_compound_members_clear},
    {"in_first_member_pass_set", in_first_member_pass_set},
    {"in_first_member_pass_clear", in_first_member_pass_clear},
    {"in_second_member_pass_set", in_second_member_pass_set},
    {"in_second_member_pass_clear", in_second_member_pass_clear},
    {"conversion_option_a_set", conversion_option_a_set},
    {"conversion_option_a_clear", conversion_option_a_clear},
    {"conversion_option_b_set", conversion_option_b_set},
    {"conversion_option_b_clear", conversion_option_b_clear},
    {"conversion_option_c_set", conversion_option_c_set},
    {"conversion_option_c_clear", conversion_option_c_clear},
    {"conversion_option_d_set", conversion_option_d_set},
    {"conversion_option_d_clear", conversion_option_d_clear},
    {"conversion_option_d_load", conversion_option_d_load},
    {"conversion_option_e_set", conversion_option_e_set},
    {"conversion_option_e_clear", conversion_option_e_clear},
    {"conversion_option_f_set", conversion_option_f_set},
    {"conversion_option_f_clear", conversion_option_f_clear},
    {"conversion_option_g_set", conversion_option_g_set},
    {"conversion_option_g_clear", conversion_option_g_clear},
    {"conversion_option_h_set", conversion_option_h_set},
    {"conversion_option_h_clear", conversion_option_h_clear},
    {"conversion_option_i_set", conversion_option_i_set},
    {"conversion_option_i_clear", conversion_option_i_clear},
    {"conversion_option_i_load", conversion_option_i_load},
    {"conversion_option_j_set", conversion_option_j_set},
    {"conversion_option_j_clear", conversion_option_j_clear},
    {"kernel_repair_option_set", kernel_repair_option_set},
    {"kernel_repair_option_clear", kernel_repair_option_clear},
    {"spline_search_option_set", spline_search_option_set},
    {"spline_search_option_clear", spline_search_option_clear},
    {nullptr, {}},
};
const param_op_entry* conversion_option_operations();  // the table above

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
