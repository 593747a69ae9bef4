// The mapping of views placed on a drawing layout (layout_mapping.cpp): the depth clip of a
// whole segment against the view's near and far planes, the mapping blocks a layout view takes
// from a window and viewport or from a scale, the box test of the layout checks and the view
// scale of a length.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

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

// The mapping block and view scale of view slot *slot drawn with a device open in the box
// (x min, x max, y min, y max) at the slot's view scale times *scale: the box's centre placed
// through the two layout frames, as the device mapping of a view places its viewport's.
void view_map_from_frames(const std::int32_t* slot, const double box[4], const double* scale);

// Fits every view of the layout list entity that a view slot shows to the layout's sheet
// (layout_view_fit); a view no slot shows is left until a slot takes it up.
void layout_views_refresh(const entity_tag* list, const entity_tag* layout);
// Fits view slot *slot to the sheet of the layout it is placed on: its scale becomes the sheet
// scale times its factor; its window (the bound view entity's, else the slot's) about its target,
// placed at its row's offset, is fitted into the sheet window. Unless nothing of it is on the sheet
// (and the device does not view), the part on the sheet becomes its window about 0 with the
// translation moved to match (a perspective view keeps its translation and takes the part as it
// is), and its viewport that part through the slot's first block. The fit status is kept per slot
// (layout_view_fit_status, WINDOW_FIT_NOTHING when nothing shows); the slot is marked changed and
// remapped.
void layout_view_fit(const std::int32_t* slot, const entity_tag* layout);
std::int32_t layout_view_fit_status(std::int32_t slot);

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
