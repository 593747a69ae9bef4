// The export layout with the answer that the exporter does not need: whether the wanted segment
// was found on the line or the line ended before it (both answer 0 to the exporter).
#pragma once

#include <cstdint>

#include "graphics/text_views/text_layout.h"

// text_segment_extract, answering 1 when the segment was found and 0 when the line ended first.
std::int32_t text_segment_find(std::int32_t segment, std::int32_t* kind, std::int32_t* length,
                               char* text, double start[2], double attributes[6]);
// text_layout_main by value; *found tells a found segment from a line that ended before it.
std::int32_t text_layout_segment(std::int32_t line, const text_item_record* record,
                                 std::int32_t segment, std::int32_t* kind_out,
                                 std::int32_t* length_out, char* text_out, double* start_out,
                                 double* layout_out, bool* found);
