// What a displayed model carries about its display: the display settings entity (the default set
// of the second container: class 53, subtype 38) with its int values, two references and frame,
// and the named lists (class-61 entities of stored names): the display list, list B (the second
// reference of the settings) and list C; and the display owner, the entity whose views are
// displayed.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The stored names of the named lists.
inline constexpr char DISPLAY_LIST_NAME[] = "DEFAULTS";  // 8 characters
inline constexpr char DISPLAY_LIST_B_NAME[] = "LAYOUT";  // 6 characters
inline constexpr char DISPLAY_LIST_C_NAME[] = "VC";      // 2 characters
// A list B whose name starts with this is replaced.
inline constexpr char DISPLAY_LIST_REFUSED_MARK = '!';
// The name state of a list C that is not taken.
inline constexpr std::int32_t DISPLAY_LIST_C_REFUSED_STATE = 2;
inline constexpr std::int32_t DISPLAY_SETTINGS_INTS = 4;

// The first class-53 entity of subtype 38 of the second container; made with its default rows
// (and its named lists) when there is none, then created is 1 (else 0).
entity_tag display_settings_entity_get(std::int32_t* created);
// The int value (row 1) and the four int rows; 0 for rows the entity lacks.
void display_settings_int_get(std::int32_t* out);
void display_settings_ints4_get(std::int32_t out[DISPLAY_SETTINGS_INTS]);
void display_settings_int_set(const std::int32_t* value);
void display_settings_ints4_set(const std::int32_t values[DISPLAY_SETTINGS_INTS]);
// The two references (with the second container held); 0 reads as none.
void display_settings_ref_a_set(const entity_tag* tag);
void display_settings_ref_b_set(const entity_tag* tag);
void display_settings_refs_get(entity_tag refs_out[2]);
// The whole settings: the display list (the first reference, else the list of the display list's
// name), list B, list C, the frame (two axes and a position), the int value (flag) and the three
// further int rows. Written back: the first two references, the frame and the four int rows.
constexpr std::int32_t DISPLAY_SETTINGS_FRAME_DOUBLES = 9;
struct display_settings_values {
    entity_tag list, list_b, list_c;
    double frame[DISPLAY_SETTINGS_FRAME_DOUBLES];
    std::int32_t flag, a, b, c;
};
void display_settings_read(display_settings_values* out);
void display_settings_write(const display_settings_values& values);
// A settings entity with three reference rows or more is brought to the present form: a missing
// frame is filled from the entity its first row refers to (the model's axes at the origin without
// one) and int rows beyond the fourth are deleted.
void display_settings_upgrade();

// The display list: the class-61 entity of the display list's name; when the model has none the
// settings are made (with their named lists) and it is looked up again. 0 when none.
void display_settings_list_find(entity_tag* list_out);
// List B: the settings' second reference when it is an entity of class 61 with a row whose name
// does not start with the refused mark; otherwise a new class-61 entity of list B's name (subtype
// 1) replaces it as the second reference.
void display_list_b_find(entity_tag* list_out);
// List C: the entity of its name unless its name is in the refused state; 0 when none.
void display_list_c_find(entity_tag* list_out);
// Makes the class-61 entity of the display list's name with subtype 1 and its value row, unless it
// exists; the entity either way.
void display_named_attr_create(entity_tag* out);
// Appends the entity to list B (with the current container held).
void display_list_b_append(const entity_tag* entity);
// The first element of the list whose kind word is 2; 0 when none.
void list_first_kind2_find(const entity_tag* list, entity_tag* out);

// The display owner (0 at start).
entity_tag display_owner();
void display_owner_set(entity_tag owner);
void display_owner_get(std::int32_t* record);  // the record's first word
