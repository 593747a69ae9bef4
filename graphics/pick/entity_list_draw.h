// Drawing an entity list in a view and the current entity (entity_list_draw.cpp): each member is
// loaded into the pick state, filtered, drawn by its class and, while the display records what it
// draws, recorded in the view with its representative point (or its record removed when nothing
// of it showed). Lines and circular arcs take a direct path while recording. Included through
// graphics/pick/pick.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Loads the entity into the pick state: its class and subtype, and, for a class that is
// displayed, its filter index (display level), pen, blanked, range and flag properties;
// displayable 0 for a class that is not displayed. state is the entity's state. Answers 0.
std::int32_t pick_state_load(const entity_tag* tag, std::int32_t* displayable, std::int32_t* state);

// The entity state of a member that is drawn.
constexpr std::int32_t PICK_ENTITY_COMPLETE = 3;
// The poll kinds of a list walk: at its start, and after each member.
constexpr std::int32_t LIST_POLL_START = 1;
constexpr std::int32_t LIST_POLL_MEMBER = 2;

// Draws every member of the list in the view: a displayable, complete member whose display level
// is in the view's filter set and that is not blanked; a member with ranges is left out when a
// range exists for it under the list, and drawn per range when range descriptors exist. The
// view's sub-views follow. Answers 0.
std::int32_t pick_entity_list(const std::int32_t* view, const std::int32_t* list);

// Draws the current entity (the pick state's): nothing while graphics are off; a line or an arc
// takes the direct path while the display records what it draws and no device is open; any other
// entity the general path (current_entity_draw_dispatch).
void current_entity_draw();
void current_entity_entry();
std::int32_t current_entity_draw_dispatch();
// After drawing: a visible entity's record is stored in the current view with its point (without
// one for status 2); an invisible one's record is removed (and its display segment erased).
void current_entity_record(const std::int32_t* visible, const double point[3],
                           const std::int32_t* status);

// The pen flags handed to the line and arc paths: bit value 1 the width changed, 2 the pen flag.
struct pen_flags_record {
    std::int32_t flags;
    std::int32_t device_style;
    std::int32_t device_width;
    std::int32_t device_colour;
};
constexpr std::int32_t PEN_FLAG_WIDTH_CHANGED = 1;
constexpr std::int32_t PEN_FLAG_ENTITY = 2;

// Class 3 on the direct path: the line between ends[0..2] and ends[3..5] drawn (per parameter
// range in range mode); window_ends receives the window ends of what was drawn. Outside range mode
// the line counts as visible even when the clipper removed it. point is the middle of the window
// ends when visible.
void current_line_draw(const entity_tag* tag, double point[3], std::int32_t* status,
                       const double ends[6], double window_ends[6], std::int32_t segment_wanted,
                       const pen_flags_record* pen, std::int32_t* visible);
// Class 5 on the direct path: the arc block (start angle, end angle, centre, radius) drawn (per
// range in range mode). An arc whose centre or radius is beyond the coordinate limit, or not
// finite, is reported and not drawn.
void current_arc_draw(const entity_tag* tag, double arc[6], std::int32_t segment_wanted,
                      const pen_flags_record* pen, double point[3], std::int32_t* status,
                      std::int32_t* visible);
// The largest coordinate or radius an arc is drawn with.
constexpr double ARC_COORDINATE_LIMIT = 1.0e10;

// ---- Of the layout views and the curve tests -----------------------------------------------
// The sheet outline of a view's frame entity, or its recorded update (word 1).
void view_frame_draw(const std::int32_t* view, const entity_tag* frame, const std::int32_t* word);
// Sub-view i of the frame entity begins (started 1 when it is drawn) and ends; the outline of a
// sub-view's window.
void layout_view_start(const std::int32_t* view, const entity_tag* sub_view, const std::int32_t* i,
                       const entity_tag* frame, std::int32_t* started);
void layout_view_end();
void layout_frame_outline_draw();
