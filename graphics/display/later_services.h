// Services of display modules still to come that the view refresh and the slot windows call;
// their least forms are in pending_display.cpp: no session view change is pending, handing the
// view over and saving the view table do nothing, the device request buffer has nothing to start or
// stop; no entity has an extent to fit a window around. The sheets and the entity display control
// are in sheets.h and entity_display.h.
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
// The unit word of a binding entity (1: its lengths are display lengths).
void binding_unit_word_get(const entity_tag* binding, std::int32_t* unit_word_out);
// The point buffer of the device requests: started, a request of mode 1 or 2 with a value, flushed.
void point_buffer_start();
void point_buffer_request(std::int32_t mode, std::int32_t value);
void point_buffer_flush();
