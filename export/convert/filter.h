// The entity filter: before a model entity is converted, entity_filter decides whether it belongs
// to the drawing. The decision combines four bit sets built for each model by filter_setup from
// the parameters and the model itself: a layer set, a type set over (entity class, subtype)
// pairs, a group set over the model's groups and a name set over the model's named items. The
// sets live from filter_setup to filter_release, around the walk of one model (process.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Layers 1 .. LAYER_LIMIT are tested against the layer set; others always pass.
constexpr std::int32_t LAYER_LIMIT = 256;
constexpr const char* LAYER_DEFAULT_TEXT = "*";  // every layer, when the converters give none
constexpr std::int32_t FILTER_CLASSES = 256;     // entity class codes 0 .. 255

// The catalogue keys of the selection-category parameter: without "groups" every group is
// filtered out, without "names" every named item.
constexpr const char* FILTER_GROUPS_KEY = "groups";
constexpr const char* FILTER_NAMES_KEY = "names";
// Where the lists of wanted names split (blanks and commas).
constexpr const char* FILTER_NAME_SEPARATORS = " ,";
// The group named by a name and this suffix belongs to the name (when both fit 30 characters).
constexpr const char* FILTER_GROUP_SUFFIX = "_GRP";
constexpr std::int32_t FILTER_GROUP_NAME_MAX = 30;

// The largest subtype number of every entity class: a pair (class, subtype) above it has no type
// bit of its own.
const std::int32_t* max_subtype_table();

// ---- The sets of one model ---------------------------------------------------------------------
std::int32_t filter_setup();    // -> 1
std::int32_t filter_release();  // -> 1
// 1 when the entity belongs to the drawing, 0 otherwise (0 for 0).
std::int32_t entity_filter(entity_tag entity);
// The bit of the entity's position in the model's group list (the position after the last when
// it is not a group of the list).
std::int32_t group_set_test(entity_tag entity);
// 1 when the entity is not one of the model's named items, else the bit of its position.
std::int32_t name_set_test(entity_tag entity);
void group_set_build();
void name_set_build();
// Sets (on) or clears the group bits that belong to a name: its sub-names' groups and the group
// named by the name and FILTER_GROUP_SUFFIX.
void related_groups_mark(const char* name, bool on);
// Sets or clears the bit of one group given by its identifier (nothing when it is not a group of
// the list).
void related_group_mark(entity_tag group, bool on);

// ---- Types ------------------------------------------------------------------------------------
// The type index of (class, subtype): class 60 always uses subtype 0; 0 when the pair has no
// type bit (it passes the type test).
std::int32_t type_index(std::int32_t class_code, std::int32_t subtype);
std::int32_t type_offsets_build();  // the number of bits of the type set
std::int32_t type_set_add(std::int32_t class_code, std::int32_t subtype);     // -> 1
std::int32_t type_set_remove(std::int32_t class_code, std::int32_t subtype);  // -> 1
std::int32_t type_set_test(std::int32_t class_code, std::int32_t subtype);    // 0 or 1

// The choice names of the type-selection parameters: *first is the entity class, *second the
// subtype or -1 for every subtype of the class; class 0 when the name is not in the table.
// Returns 0.
std::int32_t named_pair_lookup(const char* name, std::int32_t* first, std::int32_t* second);

// The entity's name copied into the neutral store's arena: 0 with the text, 1 (null) when the
// entity has no name, or the store's status.
[[nodiscard]] std::int32_t model_entity_name_copy(entity_tag entity, const char** out);
