// The ends of a cut annotation's section line: where the segment next to an end stroke meets it.
// Points are view coordinates (z 0) of the annotation's view; the runs are the edit state's.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Index in the arrow block of the shift of a trimmed segment end along the x axis in member
// mode 3.
constexpr std::int32_t ARROW_TRIM_SHIFT = 13;
// The member mode that puts the end strokes on the other side of the line.
constexpr std::int32_t MEMBER_MODE_STROKES_INSIDE = 3;

// The segment next to an end's stroke (end 1: places 0 and 1 of the run, end 2: the last two)
// trimmed onto the stroke's line at X, the crossing of their lines: for end 1 its start moves to
// X when it runs along the x axis, else its end; for end 2 the other way round. When the end
// that stays already lies on X, X is the crossing with the stroke at the run's other end
// instead. In mode 3 the moved end is then shifted by the arrow block's trim shift along the x
// axis, backwards for end 1 and forwards for end 2. The segment's line is stored; X comes back.
// Lines that do not meet report 730004. The count is the run's member count.
void segment_end_trim(const std::int32_t* count, const std::int32_t* run, const std::int32_t* end,
                      const double* arrow_block, const double x_axis[3], const std::int32_t* mode,
                      double point_out[3]);

// The arrow block's values that this file reads and writes (field 11 of the record).
constexpr std::int32_t ARROW_POINT_1 = 0;      // arrow point of end 1 (three reals)
constexpr std::int32_t ARROW_POINT_2 = 3;      // of end 2
constexpr std::int32_t ARROW_ANGLE_1 = 6;      // direction angle of the arrow of end 1
constexpr std::int32_t ARROW_ANGLE_2 = 7;      // of end 2
constexpr std::int32_t ARROW_BEYOND_VIEW = 8;  // how far end lines reach past the view's border
constexpr std::int32_t ARROW_STROKE = 9;       // length of an end stroke
// Added to the angle of an arrow's direction: the arrow is drawn along that direction.
constexpr double CUT_ARROW_ANGLE_OFFSET = 0.0;

// The line (start, end: six reals, view coordinates) of a member at one end of the run carried
// past the border of the view's window: the border point Q where the line leaves the window in
// its direction d (side 1: from the end towards the start; side 2: from the start towards the
// end), and the point placed beyond it by the distance: for a stepped annotation the end away
// from the anchor becomes Q + distance d and the other end the anchor; for an L cut's bend
// Q - distance y; otherwise Q minus (end 1) or plus (end 2) distance x, replacing the start
// (side 1) or the end (side 2). A line without direction reports 730005, one that misses the
// window 730029. The window is the binding's content box moved by its view's translation.
void line_extend_past_view(double line[6], const std::int32_t* end, const std::int32_t* side,
                           const double* distance, const std::int32_t* member_kind);

// One end of run 1 of the edit state given its end stroke and arrow: an end member there has its
// segment trimmed onto it and its stroke set from the crossing X across the y axis (towards +y,
// in mode 3 towards -y); a segment or bend there is carried past the view and a generated end
// member is made at its outer point P (at place 0 for end 1, after the last member for end 2).
// The arrow point is X (or P) in mode 3, else the stroke's other end; its angle that of the y
// axis. The annotation's arrow block is stored.
void end_arrow_update(const entity_tag* annotation, const std::int32_t* end);

// One end of a run of a stepped annotation: the stroke runs from the end's point T along the
// direction (in mode 3 towards it), where T is where the end member's line along the direction
// meets the run's outer line, or without an end member the outer point (the anchor for end 1 of
// a single run, else the outer line's end carried past the view), a generated end member made
// there. The line member is stored inner end first.
void radial_end_update(const entity_tag* annotation, std::int32_t run, const double direction[3],
                       std::int32_t end);

// The end strokes and arrows of the edit state's annotation made again: both ends of run 1 for
// plain cuts; for a stepped cut the end the sense names along the radial arrow direction and the
// other along the y axis.
void arrows_update(const entity_tag* annotation, const std::int32_t* sense);
