// The geometry of a cut annotation's members as they are drawn in its view: the line strokes
// of segment members fitted to each other where they meet. Points are view coordinates (z 0).
// Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Line 1 and line 2 meet at the crossing X of their lines: the end of line 2 with the larger y
// moves to X (the end point on a tie), and the end of line 1 nearer to X (the end point on a
// tie). Parallel lines are left as they are.
void two_lines_meet(const entity_tag* line_1, const entity_tag* line_2);
// Line 2 runs between its crossings with line 1 (X1) and line 3 (X2): the end of line 1 with
// the larger projection on the axis moves to X1, the end of line 3 with the smaller one to X2
// (the end point on a tie in both). Nothing changes when line 2 is parallel to either.
void corner_fit(const entity_tag* line_1, const entity_tag* line_2, const entity_tag* line_3,
                const double axis[3]);

// Two directions count as on one side of the reference direction only when their dot product
// exceeds this.
constexpr double CUT_SIDE_TOLERANCE = 1.0e-6;
// The frame axes of the edit state's annotation from a direction d in its view: x = d and
// y = normal x d, both turned round (x = -d) when y does not point along the annotation's
// reference direction; stored as its x axis and y axis fields.
void frame_axes_from_direction(const double direction[3]);
