// What the display side is doing for the picking entry points (display_activity.cpp): the
// activity word (DISPLAY_DRAWING_VIEW while a view is drawn, DISPLAY_DRAWING_LIST while an entity
// list is drawn, negated after an error), the layout-drawing and window-kind flags, the display
// frame pair with the pair it saved, and the current binding of the drawing. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int16_t DISPLAY_DRAWING_VIEW = 3;
constexpr std::int16_t DISPLAY_DRAWING_LIST = 5;

void display_activity_set(std::int16_t word);
std::int16_t display_activity_get();
// 1 while a layout is drawn (0 at start).
std::int32_t layout_drawing_get();
void layout_drawing_set(std::int32_t on);
// 1 while the view being drawn shows a window (0 at start).
std::int32_t window_kind_flag_get();
void window_kind_flag_set(std::int32_t on);
// The display frame pair; saving keeps it aside and restoring brings the saved one back.
void display_frame_pair_get(std::int32_t out[2]);
void display_frame_pair_set(const std::int32_t pair[2]);
void display_frame_pair_save();
void display_frame_pair_restore();
// The binding the display draws for (the list, or the binding of a window view).
void view_binding_current_set(std::int32_t value);
std::int32_t view_binding_current_get();
// Makes the view current for drawing the value's entities (view_set_current; the binding becomes
// current).
void view_enter(const std::int32_t* view, const std::int32_t* value);
// The view redraw: the current list of the view walked and each entity drawn; the rows of a view
// object applied to a slot (the pair of its drawing system).
void view_redraw(const std::int32_t* view, const std::int32_t* list);
// The pair of a view object's drawing system (its shift from the base frame's origin: the first
// value along y, the second along x) applied to the slot's display window record: the record's
// translation takes the negated shift in x and y (z stays), as points drawn through the base
// frame lose it; the eye point follows. A slot outside 1 to 50 is warned about and left alone.
void view_rows_set(const std::int32_t* slot, const double rows[2]);
// view_rows_set with the object's pair when it holds one; an object with fewer than the two rows
// (or none) leaves the slot as it stands.
void view_rows_apply(const std::int32_t* slot, entity_tag object);
