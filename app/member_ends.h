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
