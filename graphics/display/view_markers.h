// What the display side keeps for the view markers (class 52) and the anchored boxes (class 46)
// that picking draws (view_markers.cpp): its marker switch and marker entity, its current view
// word, its mode word, its display switch, the two triad switches, the two registered view
// callbacks, and the view queries the markers and boxes ask.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct view_marker_state {
    std::int32_t marker_switch;      // 1: the current view's marker is shown
    std::int32_t current_view;       // the display side's current view word (a slot)
    std::int32_t mode_word;          // the display side's mode
    std::int32_t display_switch;     // 1: a marker is shown whether its slot is shown or not
    std::int32_t triad_switches[2];  // the first: a triad with labels; the second: a plain one
    entity_tag marker_entity;        // the entity whose position and orientation are the triad's
};
// The state: all 0 at start and in a batch run, where no display side sets it.
view_marker_state& view_marker_state_get();
void current_view_get(std::int32_t* view_out);

// The two view callbacks the display side registers; calling one that is not registered does
// nothing.
using view_callback_fn = void (*)(std::int32_t view);
void view_callback_a_set(view_callback_fn callback);
void view_callback_b_set(view_callback_fn callback);
void view_callback_a_call(std::int32_t view);
void view_callback_b_call(std::int32_t view);

// 1 when the slot is the one the display pipeline shows.
std::int32_t view_shown_get(std::int32_t slot);
// out = the length (view units) in model units (length_div_view_scale).
void view_scaled_length(const double* length, double* out);
// The eight corners (three doubles each) of the cube of the size centred on the anchor along the
// frame's rows: corner k (from 1) lies on the positive side of axis 1 when bit 0 of k - 1 is set,
// of axis 2 with bit 1 and of axis 3 with bit 2.
void box_corners_build(const double anchor[3], const double frame[9], const double* size,
                       double corners[24]);
