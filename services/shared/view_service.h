// The view service of the shared model services: the orientations of the eight standard views
// (front, top, right, back, bottom, left and two isometric views), the current view's data and a
// view's data.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t VIEW_SERVICE_VIEWS = 8;
constexpr std::int32_t VIEW_DATA_LENGTH = 3;

// The eight orientations, nine doubles each: the view's x, y and z axes in model coordinates
// (rows of a rotation, z towards the viewer).
void standard_orientations_get(double out[VIEW_SERVICE_VIEWS][9]);
// The current view's data: the model point the current view is centred on (the origin until a
// view is shown; a batch run shows none).
void current_view_data_get(double out[VIEW_DATA_LENGTH]);
void current_view_data_set(const double data[VIEW_DATA_LENGTH]);
// A view's data for an orientation and a window (x min, x max, y min, y max) about a centre: the
// model point the window's centre shows (the centre moved by the window's centre taken back
// through the orientation).
void view_data_compute(const double orientation[9], const double window[4],
                       const double centre[VIEW_DATA_LENGTH], double out[VIEW_DATA_LENGTH]);

// The extra data of the view slots 1 to VIEW_SERVICE_SLOTS: four doubles per slot that a view
// entity carries for the display beside its view (all 0 at start). Loading a slot from a view
// entity takes the entity's data (zeros when it keeps none); copying a slot copies them. A slot
// outside the table has none (reads zeros, keeps nothing).
constexpr std::int32_t VIEW_SERVICE_SLOTS = 50;
constexpr std::int32_t VIEW_SLOT_EXTRA_LENGTH = 4;
void view_slot_extra_load(entity_tag view, std::int32_t slot);
void view_slot_extra_copy(std::int32_t source, std::int32_t target);
void view_slot_extra_get(std::int32_t slot, double out[VIEW_SLOT_EXTRA_LENGTH]);
void view_slot_extra_set(std::int32_t slot, const double data[VIEW_SLOT_EXTRA_LENGTH]);
// The data a view entity carries for the slot it is loaded into.
void view_entity_extra_set(entity_tag view, const double data[VIEW_SLOT_EXTRA_LENGTH]);
