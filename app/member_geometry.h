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

// A squared length: a line end this close to the anchor already lies on it.
constexpr double CUT_TRIM_MARGIN = 1.0e-10;
// The line stroke of a member pulled onto the edit state's anchor (A): nothing changes while an
// end lies on A; otherwise the end nearer to A moves onto it, where, when A lies between the
// ends, the end's distance is measured from the member's label point instead.
void end_line_trim(const entity_tag* partner, const entity_tag* member);
// The line strokes of run 1 of the edit state fitted at their corners: for kinds other than 4
// each triple of partners from place 1 on in steps of two (runs longer than four) along the x
// axis; for kind 4 the first three by the member mode and the first member's kind.
void corner_lines_trim(const entity_tag* annotation);

// The unit direction from the edit state's anchor to the member's label point in the view (the
// annotation's frame origin taken as a direction when they coincide) and how far it runs along
// that origin direction: the absolute dot product.
void member_line_direction(const entity_tag* member, double direction[3], double* value);
// The side the arrows of the edit state's annotation point to: 2 when the direction of the
// second line member runs clearly further along the frame origin direction than the first's,
// else 1 (the first and last line members of run 1, or the last of each run with two runs).
// A changed side is stored as the annotation's member index, and the frame axes follow the
// direction of that side's member.
void arrow_side_choose(std::int32_t* side_out);

// The turn at which a bend's arc runs the other way round, and a full turn.
constexpr double CUT_BEND_TURN_LIMIT = 3.14159265358979323846;
constexpr double CUT_FULL_TURN = 2.0 * 3.14159265358979323846;
// A bend's arc joined to the segment lines on either side of it, about the edit state's anchor
// A: each line ends on the arc's circle in the direction of its end farther from A (line 1 keeps
// its near end, or starts at A when it draws the first member of a run of two runs; line 2 keeps
// its far end), and the arc runs between those two directions the shorter way, its end angle a
// full turn on when it would not lie above its start.
void bend_arc_fit(const entity_tag* line_1, const entity_tag* line_2, const entity_tag* arc);

// The strokes of the edit state's runs fitted to each other: every bend arc joined to the
// segment lines on either side (run 1 from place 1 with one run, from place 0 with two; run 2
// from place 0), and with two runs a run of fewer than four members has its first line pulled
// onto the anchor.
void segment_pairs_trim();

// Consecutive segments of a stepped cut may turn at most this far from each other either way.
constexpr double CUT_BEND_LIMIT = 0.75 * 3.14159265358979323846;
// The segment members among the count members of a run, in order: from the second on, a
// direction from the anchor to its label point that turns further than the bend limit from the
// previous one both ways round is reported as 730025.
void bend_angles_check(const entity_tag* annotation, const std::int32_t* count,
                       const entity_tag* members, const entity_tag* partners);

// The direction of a stepped cut's arrows: the edit state's y axis turned by the angle from the
// second line member's direction to the first's (as seen from the anchor; sense other than 2
// swaps them), negated with two runs, as a unit vector. A member on the anchor takes the frame
// origin direction, or with two runs the crossing of the second member's line with the first
// end member of its run.
void radial_arrow_direction(const std::int32_t* sense, double direction_out[3]);
