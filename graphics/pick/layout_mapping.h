// The mapping of views placed on a drawing layout (layout_mapping.cpp): the depth clip of a
// whole segment against the view's near and far planes, the mapping blocks a layout view takes
// from a window and viewport or from a scale, the box test of the layout checks and the view
// scale of a length.
#pragma once

#include <cstdint>

// Clips a view-space segment (two points of three doubles, in place) against the near plane (a
// point is beyond it when its depth is greater) and the far plane (beyond when smaller) of the
// viewing state, each only while it is on. visible 0 when both ends lie beyond the same plane;
// else the ends beyond a plane are moved onto it and visible is 1. Moving the segment's end onto
// the near plane sets the end-clipped flag of the viewing pipeline (viewing_end_clipped); nothing
// here clears it.
void segment_depth_clip(double segment[6], std::int32_t* visible);

// The mapping block that maps the viewport (x min, x max, y min, y max) onto the window
// (x min, x max, y min, y max, taken out of the current view's 2D scaling) with one scale for
// x, y and depth; the view scale stays. Answers 0, or LAYOUT_FIT_NOTHING with the block untouched
// when the viewport has no width or the window no width or height (nothing can be drawn).
std::int32_t view_map_from_window(const double window[4], const double viewport[4]);
// The mapping block and view scale of a layout view drawn at scale s with its point b placed at
// the sheet point a: view scale = s u q, x and y scale = s r q, offsets (a - b s) r q, depth scale
// and offset 0 (q the frame scale and r the frame value of the first layout frame, u the model
// unit factor).
void view_map_from_scale(const double a[2], const double b[2], const double* s);

// 1 when the boxes (x min, x max, y min, y max) have no point in common; boxes that touch at an
// edge or a corner are not disjoint.
std::int32_t box_2d_disjoint(const double a[4], const double b[4]);

// 1 when a drawing record (8 words and 14 doubles, as drawing_record_init builds it) differs from
// a layout frame (box and frame, as layout_frame_get gives them): any word differs, or any double
// differs beyond the tolerance of kind 0.
std::int32_t layout_frame_differs(const std::int32_t record_words[8], const double record_reals[14],
                                  const std::int32_t frame_words[8], const double frame_reals[14]);

// out = length / the current view scale of the view mapping (the display's default scale while
// the mapping has none, so that no length is divided by 0).
void pick_length_to_view(const double* length, double* out);

// The fit status of a layout view (the status of the window fit): 2 when nothing of it can be
// drawn.
constexpr std::int32_t LAYOUT_FIT_NOTHING = 2;
