// Services of display modules still to come that the view refresh and the slot windows call;
// their least forms are in pending_display.cpp: no session view change is pending, handing the
// view over and saving the view table do nothing; no entity has an extent to fit a window around.
// The sheets and the entity display control are in sheets.h and entity_display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/device_requests.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/sheets.h"
#include "services/shared/display_setting.h"

std::int32_t session_view_change_pending();
void session_view_hand_over();
void view_table_save_current();
void view_fit_around_entity(std::int32_t slot, entity_tag entity, std::int32_t negated);
// The unit word of a binding entity (1: its lengths are display lengths).
void binding_unit_word_get(const entity_tag* binding, std::int32_t* unit_word_out);
