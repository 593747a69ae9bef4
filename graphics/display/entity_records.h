// What the list walks of picking ask of the display side around the drawing of one entity: its
// display segment, the record option and its exceptions, the erase notice, the pending-update word
// and the marker entities a view shows, and the pen sent to the device as one piece.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Opens the entity's display segment (class, device colour, filter index, device style, device
// width, pen flag, a spare word); the segment in *segment_out, 0 when none is kept. Erasing a
// segment takes its drawing off the device.
void display_segment_begin(std::int32_t entity_class, std::int32_t colour, std::int32_t filter,
                           std::int32_t style, std::int32_t width, std::int32_t pen_flag,
                           std::int32_t spare, std::int32_t* segment_out);
void display_segment_erase(const std::int32_t* segment);
// The display-list record option (bit value 1: the exceptions below are asked).
std::int32_t display_record_option_get();
// 1 when the entity leaves the direct path of lines and arcs; an entity whose record must be kept
// sets *flag.
std::int32_t entity_display_exception(const entity_tag* tag);
void entity_display_exception_point(const entity_tag* tag, const double point[3],
                                    std::int32_t* flag);
// An entity not drawn visible while erasing is taken off the view.
void view_erase_notify(std::int32_t view, entity_tag entity);
// ORs bits into the pending-update word.
void display_pending_add(std::int32_t bits);
std::int32_t display_pending_get();
// The marker entities a view shows with their switches (three each, 0 for none).
void display_marker_entities_get(std::int32_t switches_out[3], entity_tag entities_out[3]);
// The pen sent as one piece: colour (-1 sends none), style and width become the last sent and the
// pen cache valid.
void device_pen_set(std::int32_t colour, std::int32_t style, std::int32_t width);
