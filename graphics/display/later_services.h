// Services of display modules still to come that the view refresh and the slot windows call;
// their least forms are in pending_display.cpp: no session view change is pending, the view
// device query answers 0 (no view device), handing the view over and saving the view table do
// nothing, the default layout frame is kept, the device request buffer has nothing to stop, no
// slot counts its members; every member window meets the sheet, a slot set up from a member is
// bound to it, a recorded entity's redraw has no device to draw on, no entity has an extent to
// fit a window around and no view takes over what an entity's display changed.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

std::int32_t session_view_change_pending();
void session_view_hand_over();
std::int32_t view_device_query();
void view_table_save_current();
void layout_default_get();
void request_buffer_stop_ref(const std::int32_t* slot);
std::uint8_t view_has_two_members(std::int32_t slot);
std::int32_t frame_corners_overlap(entity_tag member, std::int32_t sheet_slot);
void view_slot_init(std::int32_t slot, entity_tag member, const double sheet_viewport[4]);
void view_entity_redraw(std::int32_t slot, entity_tag entity, std::int32_t mode);
void view_fit_around_entity(std::int32_t slot, entity_tag entity, std::int32_t negated);
void view_entity_propagate(entity_tag entity);
