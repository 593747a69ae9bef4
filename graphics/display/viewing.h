// The viewing transform and point output: every line the system draws, on a screen or while
// picking, leaves through polyline_begin, display_move_to, display_line_to (any number of times)
// and polyline_end, with arc_draw for circular arcs. This module owns the current viewing
// transform (display_matrix), the display matrix stack of modelling placements, the current point
// and the software viewing pipeline: transform, near and far clipping in depth, the perspective
// divide and clipping against the window by region codes. When the device applies the viewing
// itself (device_does_viewing, device.h) points are only carried through the modelling
// placements and sent as they are.
//
// It also keeps the current view selection: which of the 50 view slots is current, and the
// visibility masks and working rotation derived from it.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Viewing transform --------------------------------------------------------------------------
// A 3x3 part by rows and a translation: p maps to m p + t.
struct display_matrix {
    double m[9];
    double t[3];
};
display_matrix display_matrix_get();
void display_matrix_set(const display_matrix& matrix);

// The viewing state, loaded by the view set-up of picking.
struct viewing_state {
    double xmin, xmax, ymin, ymax;  // window
    std::int32_t near_clip;         // clip points with view depth above near_depth
    double near_depth;
    std::int32_t far_clip;  // clip points with view depth below far_depth
    double far_depth;
    std::int32_t perspective;
    double eye_distance;          // E
    double perspective_constant;  // K: a point is divided by K - depth / E
    double ox, oy, oz;            // device offsets
    double sx, sy;                // window-centre shifts
    std::int32_t keep_depth;      // off: a perspective-divided point gets depth 0
    double view_scale;
    double modelling_scale;  // of the placements on the matrix stack, for radii
};
viewing_state viewing_state_get();
void viewing_state_set(const viewing_state& state);

// ---- Points and polylines -----------------------------------------------------------------------
// Region code of a window point: 0 inside, else the sum of 8 (x below xmin), 4 (x above xmax), 2 (y
// below ymin), 1 (y above ymax); -1 after a point that depth clipping rejected or a segment whose
// end was moved onto the near or far plane.
std::int32_t region_code_get();
// The end-clipped flag: set when the end of a segment was moved onto a depth plane, so that the
// window clipper starts the next stroke afresh; a line segment of the pipeline clears it first.
void viewing_end_clipped_set();
std::int32_t viewing_end_clipped();
// The current point in window coordinates (x, y, depth).
void current_point_get(double out[3]);
// A device that drew a curve itself leaves the current point at the curve's end (window
// coordinates).
void viewing_current_point_set(const double point[3]);
// While set, moves and segment starts open no new stroke, so that all points go into one polygon.
void polygon_mode_set(std::int32_t on);

std::int32_t polyline_begin();  // clears polygon mode
std::int32_t polyline_end();
// Makes the point (model coordinates after the placements) the current point; *visible = 1 when
// it was sent to the device, window_out receives it as sent.
std::int32_t display_move_to(const double point[3], double window_out[3], std::int32_t* visible);
// Draws from the current point to the point; both flags are set when the segment's end was sent;
// start_out and end_out receive the visible part in window coordinates.
std::int32_t display_line_to(const double point[3], double start_out[3], std::int32_t* visible,
                             double end_out[3], std::int32_t* drawn);
// Draws the segment between two points of the drawing plane (at depth 0): a move to the first
// and a line to the second. Answers 1 when a part of it was drawn, whose end in window
// coordinates goes to end_out.
std::int32_t display_plane_segment(const double from[2], const double to[2], double end_out[3]);
// Clips a segment (start, end: 6 doubles) against the window. Status 1: it continues the current
// stroke; 2: a new stroke starts at the clipped start; 3: nothing is visible.
std::int32_t segment_clip_window(const double segment_in[6], std::int32_t* status,
                                 double segment_out[6]);
// Draws a circular arc: start angle, end angle (radians), centre (3), radius.
std::int32_t arc_draw(const double arc[6], double end_out[3], std::int32_t* drawn);

// 1 when the 3x3 part maps the xy plane without rotation or shear.
std::int32_t display_matrix_is_axial();
// Projects the centre and radius; 1 when the device views, or when the circle lies strictly
// inside the window.
std::int32_t arc_window_fit(const double centre[3], const double* radius, double centre_out[3],
                            double* radius_out);
std::int32_t session_mode_get_c();
// The entity currently being displayed.
std::int32_t display_entity_word_get(entity_tag* out);

// With device viewing, unless the session mode is 4: the arc or text in the device's frame is
// handed to the viewing device, which is empty in this system. A text frame is an origin and
// three axes (12 doubles).
void viewing_arc_emit(const double arc[6], const display_matrix& matrix);
void viewing_text_emit(const double frame[12], const display_matrix& placement, const char* text);
// Joins *count text pieces (lengths[k] characters each, one after another in `text`) with a
// carriage return and line feed between them and emits them as one text.
void viewing_text_join(const double frame[12], const display_matrix& placement,
                       const std::int32_t* count, const std::int32_t* lengths, const char* text);

// ---- Display matrix stack -----------------------------------------------------------------------
// Entities stored in a local frame are drawn by pushing their 3x3 placement onto the viewing
// transform and popping it afterwards. The translation is never pushed or changed here. At most
// six placements nest; a seventh push or a pop at depth 0 is an internal error.
constexpr std::int32_t DISPLAY_MATRIX_STACK_SIZE = 6;
// The current 3x3 part becomes (saved part) x placement, both by rows. Answers 0.
std::int32_t display_matrix_push(const double placement[9]);
// With device viewing the point first goes through the current 3x3 part (the placement still
// active); then the saved part is restored. Answers 0.
std::int32_t display_matrix_pop(double point[3]);
// Placements in force; a depth above 0 forbids handing geometry to the device untransformed.
std::int32_t display_matrix_depth();
// Forgets every placement and restores the 3x3 part from before the first push (before each
// entity, so that a placement left open cannot leak into the next).
void display_matrix_depth_reset();
// The conic hit test inside the placement, popped with the hit point.
std::int32_t pick_test_conic_placed(const std::int32_t* header, const double* geometry,
                                    const double placement[9], double point_out[3],
                                    std::int32_t* hit_out);

// ---- Current view selection ---------------------------------------------------------------------
constexpr std::int32_t DISPLAY_GROUP_WORDS = 8;  // 256 display groups, bit k for group k
void view_set_current(const std::int32_t* slot);
void view_get_current(std::int32_t* slot);
void view_get_current_binding(std::int32_t* binding);
// The first slot from 1 whose binding equals the key; 0 when none.
void view_slot_of_binding(const std::int32_t* key, std::int32_t* slot);
void active_view_slot_get(std::int32_t* slot);
void active_view_object_get(entity_tag* object);
// The same object as the coordinate systems and the sheets ask for it: 0 unless the shared
// services' mode shows views, the graphics display mode is above 0 or the services' context test
// holds, and display is not suspended.
void active_view_object_default(entity_tag* object);
void active_view_set(std::int32_t slot, entity_tag object);
void last_view_set(const std::int32_t* slot);
void last_view_set_value(std::int32_t slot);
std::int32_t last_view_get();
// While the view lock is on, a change of view keeps the working rotation.
void view_lock_set(std::int32_t on);
std::int32_t view_lock_get();
// The groups that may be shown in the current view, and the copy of the view's own block.
void view_masks_get(std::uint32_t shown[DISPLAY_GROUP_WORDS],
                    std::uint32_t own[DISPLAY_GROUP_WORDS]);
void working_rotation_get(double out[9]);
// Builds the current view's working sets again from its slot's attribute block (after the block of
// the current slot changed).
void view_masks_refresh();

// ---- Slot bindings and open slots ---------------------------------------------------------------
// Per view slot 1 to 50: the binding word (the handle of the view entity the slot shows, 0 for
// none) and the open word (nonzero while the slot is open); and the slot count, the number of
// slots in use. A slot outside 1 to 50 reads 0 and is not stored.
std::int32_t view_binding_word_get(std::int32_t slot);
void view_binding_word_set(std::int32_t slot, std::int32_t binding);
// 0 also for a slot above the slot count.
std::int32_t view_slot_open_word(std::int32_t slot);
void view_slot_open_word_set(std::int32_t slot, std::int32_t word);
std::int32_t view_slot_count_get();
void view_slot_count_set(std::int32_t count);  // kept within 0 to 50
