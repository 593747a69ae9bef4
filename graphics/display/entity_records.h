// What the list walks of picking ask of the display side around the drawing of one entity: its
// display segment, the record option and its exceptions, the erase notice, the pending-update word
// and the marker entities a view shows, and the pen sent to the device as one piece.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Opens the display segment of the current entity in the current view (class, device colour,
// filter index, device style, device width, pen flag, a spare word); the segment's number in
// *segment_out (1234 in session mode 4, where no segment is kept). An entity drawn again in a view
// replaces its segment there. The segment stays open until display_segment_end; erasing a segment
// takes the entity's drawing off the view.
void display_segment_begin(std::int32_t entity_class, std::int32_t colour, std::int32_t filter,
                           std::int32_t style, std::int32_t width, std::int32_t pen_flag,
                           std::int32_t spare, std::int32_t* segment_out);
void display_segment_end();
void display_segment_erase(const std::int32_t* segment);
// What a segment holds: the view and entity it was opened for, the pen it was opened with, and
// whether it is still open.
struct display_segment_info {
    std::int32_t view;
    entity_tag entity;
    std::int32_t entity_class;
    std::int32_t colour, filter, style, width, pen_flag;
    std::int32_t open;
};
// 1 with the segment's record when it is kept.
std::int32_t display_segment_get(std::int32_t segment, display_segment_info* out);
// The segment of the entity in the view, 0 when none.
std::int32_t display_segment_of(std::int32_t view, entity_tag entity);
// The entity's drawing in the view takes the colour (its segment's pen): 1 when it has one there.
std::int32_t display_record_recolour(std::int32_t view, entity_tag entity, std::int32_t colour);
// The display's default colour (7 at start): what the layout outlines are drawn with.
std::int32_t display_default_colour_get();
void display_default_colour_set(std::int32_t colour);
// Forgets every segment (a complete redisplay starts over).
void display_segments_clear();
// The display-list record option (bit value 1: the exceptions below are asked). 0 at start.
std::int32_t display_record_option_get();
void display_record_option_set(std::int32_t option);
// The kinds of exception an entity can be: a line or arc that leaves the direct path for the
// general one, and an entity whose display record is kept even when nothing of it was visible.
constexpr std::int32_t DISPLAY_EXCEPTION_GENERAL_PATH = 1;
constexpr std::int32_t DISPLAY_EXCEPTION_RECORD_KEPT = 2;
// 1 when the entity leaves the direct path of lines and arcs; an entity whose record must be kept
// sets *flag (it is left alone otherwise).
std::int32_t entity_display_exception(const entity_tag* tag);
void entity_display_exception_point(const entity_tag* tag, const double point[3],
                                    std::int32_t* flag);
// Makes the entity an exception of the kinds (bit values above; 0: none any more).
void entity_display_exception_set(entity_tag tag, std::int32_t kinds);
// An entity not drawn visible while erasing is taken off the view: its segment there is erased.
void view_erase_notify(std::int32_t view, entity_tag entity);
// ORs bits into the pending-update word.
void display_pending_add(std::int32_t bits);
std::int32_t display_pending_get();
// The marker entities a view shows beside its list, with their switches (three each, 0 for
// none): switch 1 shows the first and second entity, else switch 2 the second; switch 3 shows the
// third in the current view.
void display_marker_entities_get(std::int32_t switches_out[3], entity_tag entities_out[3]);
void display_marker_entities_set(const std::int32_t switches[3], const entity_tag entities[3]);
// The pen sent as one piece: colour (-1 sends none), style and width become the last sent and the
// pen cache valid.
void device_pen_set(std::int32_t colour, std::int32_t style, std::int32_t width);
