// Services of display modules still to come that the view refresh and the slot windows call;
// their least forms are in pending_display.cpp: no session view change is pending, handing the
// view over and saving the view table do nothing, the device request buffer has nothing to start or
// stop; no entity has an extent to fit a window around and no view takes over what an entity's
// display changed. The sheets and the entity display control are in sheets.h and
// entity_display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/sheets.h"
#include "services/shared/display_setting.h"

std::int32_t session_view_change_pending();
void session_view_hand_over();
void view_table_save_current();
void request_buffer_stop_ref(const std::int32_t* slot);
void request_buffer_start_ref(const double* value);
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
