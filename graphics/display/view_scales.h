// The scales a layout frame gives the view slots (view_scales.cpp): the slot length factor from
// the unit word of a slot's binding entity, the scales of a slot's viewport against the frame and
// the scale that fits a window; and a view slot opened for a view entity. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The slot length factor: the display's length factor, times the unit conversion factor unless
// the unit word of the slot's binding entity is 1. Read by view_slot_length_factor.
void view_length_factor_set(const std::int32_t* slot);
double view_slot_length_factor();

// The scales of the slot's viewport against the layout frame: its width over the frame's width
// (x) and its height over the frame's height (y), in lengths, over the reference; the larger of the
// two (y when they are equal). A frame or reference of no size counts as 1.
void view_scale_from_layout(const std::int32_t* slot, const double* reference, double* x_out,
                            double* y_out, double* larger_out);
// The scale that fits the window (x0, x1, y0, y1) into the layout frame at the scales (x, y) of
// the slot: the smaller of the width ratio over the y scale and the height ratio over the x scale,
// both over the slot length factor (the height's when they are equal). Scales or factors of no
// size count as 1.
void window_scale_from_layout(const std::int32_t* slot, const double window[4],
                              const double scales[2], double* scale_out);

// Opens a view slot for the view entity in the active view's sheet, until the most views are
// shown: the slot showing it (device viewing) or a new one, marked shown and set up from the
// entity and the active slot's viewport.
void view_slot_open_for_entity(const entity_tag* entity);
// The count of views opened, and back to none when the display starts afresh.
std::int32_t view_slots_opened_count();
void view_slots_opened_clear();
