// Services of display modules still to come that the view refresh and the slot windows call;
// their least forms are in pending_display.cpp: no session view change is pending, handing the
// view over and saving the view table do nothing, the device request buffer has nothing to start or
// stop; every member window meets the sheet, no entity has an extent to fit a window around and
// no view takes over what an entity's display changed.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/shared/display_setting.h"

std::int32_t session_view_change_pending();
void session_view_hand_over();
void view_table_save_current();
void request_buffer_stop_ref(const std::int32_t* slot);
void request_buffer_start_ref(const double* value);
// The sheets: whether a sheet shows something, its status line, its frame fitted to its members,
// a member centred on it, and the update run that displays its members (owner, count, list,
// mode; the run's result).
std::uint8_t sheet_has_content(entity_tag sheet);
void sheet_status_text(const char* prefix, entity_tag sheet);
std::uint8_t sheet_frame_update(entity_tag sheet);
void sheet_member_centre(const entity_tag* sheet, const entity_tag* member);
struct entity_update_request {
    entity_tag owner;
    std::int32_t count;
    const entity_tag* list;
    std::int32_t mode;
};
std::int32_t entity_update_display(const entity_update_request& request);
std::int32_t frame_corners_overlap(entity_tag member, std::int32_t sheet_slot);
// Test hook of the least form: the answer every frame_corners_overlap gives (1 at start).
void frame_corners_overlap_answer_set(std::int32_t answer);
void view_fit_around_entity(std::int32_t slot, entity_tag entity, std::int32_t negated);
void view_entity_propagate(entity_tag entity);
// The sheet mapping of layouts: the window scale and the view scale, extent and offsets of a
// layout's sheet.
double window_scale_from_layout(entity_tag layout, const double sheet_window[4]);
void view_scale_from_layout(entity_tag layout, const double sheet_window[4], double* scale_out,
                            double half_widths_out[2], double offsets_out[2]);
// The point buffer of the device requests: started, a request of mode 1 or 2 with a value, flushed.
void point_buffer_start();
void point_buffer_request(std::int32_t mode, std::int32_t value);
void point_buffer_flush();
// The slot that shows an entity's settings (the slot bound to the entity, 0 when none).
void display_settings_slot_find(const entity_tag* entity, std::int32_t* slot_out);
