// Points moved between the views that show a drawing: from one view slot's view (or window) into
// another's, from a view's drawing system back into the model, and the scale value of the
// current view. Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A point of the view of slot a as the view of slot b sees it (through the model). A slot of 0
// is no view: the point is taken (or given) as it stands on that side.
void point_between_view_slots(const double point[3], const std::int32_t* slot_a,
                              const std::int32_t* slot_b, double out[3]);
// A point of the window of slot a into the window of slot b. A window point is a point of its
// view, so the carrying is the one of point_between_view_slots.
void window_point_between_slots(const double point[3], const std::int32_t* slot_a,
                                const std::int32_t* slot_b, double out[3]);

// A point of a view's drawing system (the view object's, seen through the binding, in the
// system's length unit as convert_point_scaled gives it) carried back into the model; without a
// view object the view entity's system is taken. Systems of 0 leave the point as it is.
void point_convert_frames(const double point[3], const entity_tag* view_entity,
                          const entity_tag* binding, const entity_tag* view_object,
                          double out[3]);

// The scale value of the current view: its slot's scale, 1.0 with no current slot or a scale of
// 0.
void view_scale_value_get(double* out);
