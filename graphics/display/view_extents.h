// View extents (view_extents.cpp): the box a view slot covers in any of its coordinate spaces and
// the centre of that box, with the device frame of the slot (its window and the display window)
// and the view module's drawing box and sheet offset per slot. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "graphics/display/space_conversion.h"

// A missing near depth limit of a view is this factor times the sum of its box's width and height
// (a missing far limit its negative).
constexpr double VIEW_EXTENT_DEPTH_FACTOR = 1.0;

// The view module's drawing box of a slot (x min, x max, y min, y max, in the eye space with its
// offset); a slot whose box was never set answers its window. Slots outside 1 to 50 have none
// (zeros).
void view_drawing_box_get(std::int32_t slot, double box_out[4]);
void view_drawing_box_set(std::int32_t slot, const double box[4]);
// The reset of the bounding boxes after the layout changed: every slot forgets the drawing box it
// kept, so that it answers its window again until a box is set. The sheet offsets and the
// drawing box of the layout (the drawing record's) are not boxes kept for speed and stay.
void bounds_reset_all();
// The sheet offset of a slot (0 until set): the alias 11 of the eye space is the drawing box
// moved back by it.
void view_sheet_offset_get(std::int32_t slot, double offset_out[3]);
void view_sheet_offset_set(std::int32_t slot, const double offset[3]);
// The slot's depth limits as the view fitting keeps them: word a and parameter a (the near limit),
// word b and parameter b (the far limit); a word of 0 means the limit is not set.
void view_eye_distance_update(std::int32_t slot, std::int32_t* word_a_out, double* near_out,
                              std::int32_t* word_b_out, double* far_out);

// The corners of the slot's window (view_window_get of type 2 with the flag, else type 0) and of
// the display window: lower = (window x min, window y min, display x min, display y min), upper
// the same with the maxima.
void view_device_frame_get(std::int32_t view, std::int32_t flag, double lower_out[4],
                           double upper_out[4]);

// The box of the view in the space of the code: the drawing box (in space 4 with its offset for
// codes below 5, in space 8 with its offset for code 8 and its alias 11, the sheet offset taken
// off for 11) or the device frame (the window in space 5 for codes 5 and 6, the display window in
// space 6 with all its parts for code 7), deep from the far to the near limit, converted into the
// asked space. Each coordinate of lower is at most that of upper. 1, or 0 (corners untouched)
// when the code has no conversion.
struct view_extent_request {
    std::int32_t view;
    space_code code;
    double* lower_out;  // 3 doubles
    double* upper_out;  // 3 doubles
};
std::int32_t view_extent_in_space(view_extent_request request);
// The centre of the same box (depth 0 for a view without perspective), converted the same way.
struct view_centre_request {
    std::int32_t view;
    space_code code;
    double* point_out;  // 3 doubles
};
std::int32_t view_extent_centre(view_centre_request request);
