// The views placed on a drawing layout as the list walks draw them (layout_subviews.cpp). The
// sub-view start and end and the outlines are declared with the list walk
// (graphics/pick/entity_list_draw.h); the device mapping and the sheet window with the view
// mapping (graphics/display/view_mapping.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/sheet_items.h"


// A sheet whose lengths are not in model units: its factor is the model unit factor times this.
constexpr double SHEET_OWN_UNITS_FACTOR = 1.0;

// The sheet's two sizes (height, then width) times its factor: the model unit factor when its
// sheet record says it is in model units, else that times the sheet's own-units factor.
void sheet_size_get(const entity_tag* frame, double* first_out, double* second_out, void* work);

// Sets the current mapping up for sub-view *list (row *i of the layout frame entity): the list the
// walk draws, its transform onto the sheet, the window it is drawn in (its window on the sheet cut
// to the sheet, or to the view's window when no layout is drawn), its filter set, depth limits,
// dash units and smallest visible sizes. started 0 when nothing of it lies on the sheet. The view
// scale it replaces is kept for layout_view_end.
void layout_view_mapping_start(const std::int32_t* view, const entity_tag* list,
                               const std::int32_t* i, const entity_tag* frame,
                               std::int32_t* started);
// The model point p in the coordinates of a view object (a layout sheet) as the view placed on it
// shows it: the view's rows applied to p less the view's target, times the view's scale over the
// view object's length unit factor, plus the view's place on the sheet (the view object's row
// for it; the sheet's origin when it has none, or for view object 0). The sheet is flat: out z is
// 0. Times the length unit factor it is the point where the sub-view draws p on the sheet.
void convert_point_to_view_object(const entity_tag* view_object, const entity_tag* view,
                                  const double p[3], double out[3]);
// Puts back the view scale kept by the last sub-view start (nothing when none is kept).
void layout_view_end_scale_restore();
// The fit status of the last sub-view started (WINDOW_FIT_NOTHING: it was not drawn).
std::int32_t layout_view_fit_status_get();

// The view-frame option: 1 draws the sheet outlines wide. 0 at start; the device options hook
// (device_options_loaded_hook) sets it from the device's frame option after each load.
std::int32_t pick_option_view_frame_get();
void pick_option_view_frame_set(std::int32_t option);
// The layout-changed flag the display's refresh reads.
void layout_changed_mark();
std::int32_t layout_changed_get();
void layout_changed_clear();

// The display side's sheet scale: the view scale of the slot a layout is shown on (0 when none is).
void sheet_scale_get(double* out);

// ---- After the layout's frame changed (layout_refresh.cpp)
// The drawing record is built afresh and compared with the layout frame kept (layout_frame_differs):
// when it differs every view slot is reset. The record becomes the layout frame, the view scale
// record is set up again, the slots refitted and the kept bounding boxes reset (bounds_reset_all),
// also when nothing differed.
void layout_refresh();
void layout_refresh_ref(const std::int32_t* word);  // the word is not used
void layout_views_reset();
// Every bound slot not shown (view_slot_shown_get 0) has its window (and for mode 3 its two mode
// parameters) refitted to the drawing area and its mapping recomputed; then the views of the
// active layout are fitted to its sheet (layout_views_refresh).
void layout_view_slots_refit();
