// The readers of the model-data services for the entities that gather others: the placement
// boxes of a member set's members, a placed model's name, member count, placement and members, a
// layer group's name, placement and member count, the entity a compound reference links to, and
// the model's current drawing. Each takes the entity by address, answers through its
// out-parameters and returns 0, or MODEL_GROUP_NO_DATA (out-parameters untouched) when the entity
// does not hold what the reader reads.
//
// The members of groups and layer groups are those that group_member_next walks (model_data.h);
// the members of a member set are the accessor layer's member list (access/accessors.h). Where
// the models keep the other values (attributes of the entity database):
//   member set      MODEL_KEY_MEMBER_BOXES: one row of four doubles (x1, x2, y1, y2) per member
//                   row, the member's box on the drawing;
//   placed model    its name (the entity's name, MODEL_PLACED_NAME_LENGTH characters count);
//                   MODEL_KEY_PLACEMENT_VALUES: one row of two doubles; MODEL_KEY_PLACEMENT_BYTE:
//                   one int whose low byte counts; its members one row each in the parallel
//                   attributes MODEL_KEY_PLACED_NAMES (text), MODEL_KEY_PLACED_VALUES (two
//                   doubles) and MODEL_KEY_PLACED_CODES (one int whose low 16 bits count);
//   layer group     its name (the entity's name); MODEL_KEY_GROUP_PLACEMENT: one row of twelve
//                   doubles, a 3x3 matrix by rows and a point;
//   compound link   MODEL_KEY_COMPOUND_LINK: a forward reference to the linked entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "services/model_data/model_data.h"


constexpr std::int32_t MODEL_PLACED_NAME_LENGTH = 32;  // characters of a placed-model name
constexpr std::int32_t MODEL_GROUP_NAME_LENGTH = 132;  // characters of a layer-group name

constexpr attribute_key MODEL_KEY_MEMBER_BOXES =
    attribute_key_make_plain(880, 4, VALUE_TYPE_FLOAT64);
constexpr attribute_key MODEL_KEY_PLACEMENT_VALUES =
    attribute_key_make_plain(881, 2, VALUE_TYPE_FLOAT64);
constexpr attribute_key MODEL_KEY_PLACEMENT_BYTE =
    attribute_key_make_plain(882, 1, VALUE_TYPE_INT32);
constexpr attribute_key MODEL_KEY_PLACED_NAMES = KEY_TEXT_BIT | (883u << 5) | (1u << 16);
constexpr attribute_key MODEL_KEY_PLACED_VALUES =
    attribute_key_make_plain(884, 2, VALUE_TYPE_FLOAT64);
constexpr attribute_key MODEL_KEY_PLACED_CODES = attribute_key_make_plain(885, 1, VALUE_TYPE_INT32);
constexpr attribute_key MODEL_KEY_GROUP_PLACEMENT =
    attribute_key_make_plain(886, 12, VALUE_TYPE_FLOAT64);
constexpr attribute_key MODEL_KEY_COMPOUND_LINK =
    attribute_key_make_reference(887, 0, INVERSE_MODE_FORWARD);

// The number of members of a group (as group_member_next walks them).
std::int32_t member_count_get(const entity_tag* group, std::int32_t* count);

// The box of the member at a member row (from 1): x1, x2, y1, y2.
std::int32_t member_set_box_get(const entity_tag* entity, std::int32_t row, double box[4]);

// A placed model's name (MODEL_PLACED_NAME_LENGTH characters at most, terminated) and the
// number of its members.
std::int32_t placed_model_count_get(const entity_tag* entity, char* name, std::int32_t* count);
// Its placement: two doubles and a byte.
std::int32_t placed_model_placement_get(const entity_tag* entity, double values[2],
                                        std::uint8_t* byte);
// Member number (from 1) of a placed model: its name (MODEL_PLACED_NAME_LENGTH characters at
// most, terminated), two doubles and a 16-bit value.
std::int32_t placed_member_get(const entity_tag* entity, std::int32_t number, char* name,
                               double values[2], std::int16_t* code);
// The name alone of member number (from 1).
std::int32_t placed_member_name_get(const entity_tag* entity, std::int32_t number, char* name);

// A layer group's name (MODEL_GROUP_NAME_LENGTH characters at most, trailing blanks cut,
// terminated) and its placement; its members are counted with member_count_get.
struct layer_group_placement {
    double matrix[9];  // a 3x3 matrix by rows
    double point[3];
};
std::int32_t layer_group_get(const entity_tag* entity, char* name,
                             layer_group_placement* placement);

// The entity a compound reference links to; *status is 0 when it has one, else
// MODEL_GROUP_NO_DATA (and *linked is 0).
void compound_link_get(const entity_tag* entity, entity_tag* linked, std::int32_t* status);

// The current model's drawing entity, 0 when the model has none.
void current_drawing_get(entity_tag* drawing);
