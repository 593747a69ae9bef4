// The guarded entry points through which the system draws a view, draws one entity list in a view
// or changes a view's scale block, and the bracket of drawing in a view (entry_points.cpp).
// Included through graphics/pick/pick.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/view_slots.h"

// The slot state a window view is drawn in, and the one it is left in.
constexpr std::int32_t WINDOW_VIEW_DRAWING = SLOT_WAITING;
constexpr std::int32_t WINDOW_VIEW_DRAWN = SLOT_SETTLED;

// Draws the view with its list (activity DISPLAY_DRAWING_VIEW). On an error the activity is left
// negated, no device stays open, no layout is being drawn, the device options are restored and
// the error is raised again. A view outside 1 to 50 is refused (an error).
std::int32_t view_draw_guarded(std::int32_t view, const std::int32_t* list);
std::int32_t view_draw_guarded_ref(const std::int32_t* view, const std::int32_t* list);
// Draws the members of the list in the view (activity DISPLAY_DRAWING_LIST); the active view is
// restored after it, also on an error, which is handled as above.
std::int32_t entity_list_draw_guarded(std::int32_t view, std::int32_t list);
std::int32_t entity_list_draw_guarded_ref(const std::int32_t* view, const std::int32_t* list);
// Sets the view's scale block (its fourth value d1 / (scale d2)) and maps the view again; an error
// only negates the activity word before it is raised again.
std::int32_t view_scale_block_set_guarded(std::int32_t view, std::int32_t word, double block[6],
                                          double d1, double d2);
std::int32_t view_scale_block_set_guarded_ref(const std::int32_t* view, const std::int32_t* word,
                                              double block[6], const double* d1, const double* d2);
// Drawing in a view begins (without an open device a window view is drawn as such, for its
// binding) and ends (the display frame pair restored with an open device, else a window view
// marked drawn).
void view_begin(const std::int32_t* view, const std::int32_t* list);
void view_leave();
// The view redraw's second entry.
void view_redraw_stub(const std::int32_t* view, const std::int32_t* list);
// The rows of the active view slot's view object applied to the slot.
void active_view_restore();
std::int32_t pick_entity_list_ref(const std::int32_t* view, const std::int32_t* list);
