// Arcs drawn into an entity's display segment (arc_segments.cpp): the arc path of the list walk,
// which opens the entity's segment in the pen its flags record resolved, draws the arc (whole or
// piece by piece in the pens of its ranges) and closes the segment again.
#pragma once

#include <cstdint>

#include "graphics/pick/entity_list_draw.h"

// Opens the entity's display segment in the pen of the flags record when a segment is wanted (and
// a record is given), so that what is drawn until arc_draw_end lands in one segment; closed again
// by arc_draw_end with the same wish.
void arc_draw_begin(const pen_flags_record* pen, std::int32_t segment_wanted);
void arc_draw_end(std::int32_t segment_wanted);
// Draws the arc (start angle, end angle, centre (3), radius) through the arc path: inside a
// segment of the entity's own when one is wanted, else plainly. end_out receives the window end
// of the last visible piece, *visible 1 when something of the arc was drawn. The fifth word is
// reserved and passed as 0.
void arc_draw_segmented(const double arc[6], double end_out[3], std::int32_t* visible,
                        std::int32_t segment_wanted, std::int32_t reserved,
                        const pen_flags_record* pen);
