// The current motion item and the interpreter's working frame as the statement handlers and the
// application modules change them: the item's point, flag and integer rows; the frame set from a
// matrix whose columns are its axes (the frame keeps them as rows), moved, turned about one of
// its axes and published to the display. Every argument by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

// The point rows of a motion item: row 1 holds the origin of its working frame.
constexpr attribute_key MOTION_ITEM_POINT_KEY =
    attribute_key_make_plain(816, 3, VALUE_TYPE_FLOAT64);

// ---- The current item (its referenced motion entity when it refers to one) ---------------------
// The item itself, or the motion entity it refers to when that one carries the program.
entity_tag motion_item_resolved(entity_tag item);
// Writes the point as the row of the item's point rows; *out 1 (nothing written) for a row
// outside 1 to the row count, else 0.
void motion_item_point_put(const entity_tag* item, const std::int32_t* row, const double point[3],
                           std::int32_t* out);
// Appends the value as the item's flag when it has none.
void motion_item_int_add(const entity_tag* item, const std::int32_t* value);
// Rewrites the item's flag with the value when it has exactly one: *out 0, else 1.
void motion_item_int_row_check(const entity_tag* item, const std::int32_t* value,
                               std::int32_t* out);
// Overwrites row 1 of the flag when it has exactly one row and the row asked is 1: *out 0, else 1.
void motion_item_int_put(const entity_tag* item, const std::int32_t* row,
                         const std::int32_t* values, std::int32_t* out);
// The flag of the current item taken as the value given: rewritten, or appended when it had none.
// Answers 1.
std::int32_t current_item_attr_check(const std::int32_t* value);
// The flag of the current item into *out (a missing flag is added as 0); answers 1, or 0 when
// there is no current item.
std::int32_t current_item_ref(std::int32_t* out);

// The flag of the current item taken as the value given, then the frame refreshed.
void current_item_attr_check_refresh(const std::int32_t* value);

// ---- The current item made sure of ---------------------------------------------------------------
// What the interpreter keeps about the current item for the display: whether it changed since it
// was shown, whether a display of it is due, and the interpreter's bit set (ITEM_BIT_SHOWN: the
// item as shown is the item as it stands).
struct current_item_words {
    std::int32_t changed;
    std::int32_t display_due;
    std::int32_t bits;
};
constexpr std::int32_t ITEM_BIT_SHOWN = 1;
current_item_words* current_item_words_get();
// Looks for the run entity while it is not known and makes the motion entity when there is no
// current item (motion_row_put); the session's frames become pickable (mode SESSION_MODE_FRAMES,
// a flag word other than 1 back at 0); the item is not changed and its display is due.
void motion_item_ensure();
// motion_item_ensure, then the value appended as the current item's flag when it has none.
void current_item_attr_put(const std::int32_t* value);
// Tells the shared model services of each element entity of class 70 or 73 of the placed item.
// With mode ITEM_REFS_CHECK_FOLLOWERS the elements of class 72 from the second on that follow
// another entity than the first element's are taken out of the item, the whole row.
constexpr std::int32_t ITEM_REFS_CHECK_FOLLOWERS = 240;
void motion_item_refs_check(const entity_tag* item, const std::int32_t* mode);

// ---- The working frame ---------------------------------------------------------------------------
// The frame from a matrix whose columns are the axes and an origin; the origin becomes row 1 of
// the current item's points.
void current_frame_set(const double matrix[9], const double origin[3]);
// Moves the frame's origin to the point.
void current_frame_place(const double point[3]);
// Publishes the frame when the store flag is set; with a second container current, the frame
// entity is made sure of when the current item's flag is set, else the status display refreshed.
void current_frame_refresh();
// With a nonzero flag the 12 frame values become the display's copy and the session is told (1).
void current_frame_store(const std::int32_t* flag);
void current_frame_store_flag_set(const std::int32_t* flag);
// Turns the frame by the angle (degrees) about its third axis (kinds 0 and 1), its first (2 and
// 3) or its second (4 and 5); the even kinds turn the other way. A null axis leaves the frame.
void current_frame_rotate(const double* angle, const std::int32_t* axis_kind);
// The frame entity of the current model (class 51, subtype 1), made when there is none.
// A new one is made known to the display.
entity_tag frame_item_find_or_create();
void frame_item_find_or_create_a(entity_tag* out);
// The working frame kept in the model: the frame entity made sure of, and a coordinate system
// (class 45) of the frame's origin and axes in the current model, on a frame entity (class 55)
// equal to the frame found or made there. Answers the coordinate system.
entity_tag current_frame_save_entity();
// With a second container current and an entity of class 108 in the current model, the status
// display brought up to date.
void class108_refresh();
