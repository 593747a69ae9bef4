// The steps of the software viewing pipeline (viewing.cpp) that the drawing routines and their
// compute-only twins (display_compute.cpp) share inside the display room: both move the same
// current point and region code, so that a polyline may mix them.
#pragma once

#include <cstdint>

// The viewing steps of a move: the point goes through the viewing transform, the near and far
// tests and the perspective divide, and becomes the current point with its region code. True
// when it lies inside the window (region code 0); nothing is sent.
bool viewing_move_point(const double point[3]);
// The viewing steps of a line from the current point to the point: depth clipping and window
// clipping. Answers the clipper's status (1 the current run goes on, 2 a new run starts at the
// clipped start, 3 nothing is visible); for 1 and 2 the clipped segment is in `clipped` (six
// doubles) and its end is the current point. Nothing is sent.
std::int32_t viewing_line_segment(const double point[3], double clipped[6]);
// A point as device viewing sends it: through the placements only while one is active.
void viewing_device_point(const double point[3], double out[3]);
// The perspective divide of a view-space point (its depth by the keep-depth switch).
void viewing_perspective_divide(const double point[3], double out[3]);
// The next segment's start gets its region code afresh.
void viewing_region_reset();
// A device that drew an arc itself leaves the current point at the arc's end (window
// coordinates).
void viewing_current_point_set(const double point[3]);
