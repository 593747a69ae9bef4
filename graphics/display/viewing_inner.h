// The steps of the software viewing pipeline (viewing.cpp) that the drawing routines and their
// compute-only twins (display_compute.cpp) share inside the display room: both move the same
// current point and region code, so that a polyline may mix them.
#pragma once

#include <cstdint>

#include "graphics/display/display.h"
#include "graphics/display/viewing.h"

// The viewing steps of a move: the point goes through the viewing transform, the near and far
// tests and the perspective divide, and becomes the current point with its region code. True
// when it lies inside the window (region code 0); nothing is sent.
bool viewing_move_point(const double point[3]);
// The viewing steps of a line from the current point to the point: depth clipping and window
// clipping. Answers the clipper's status (1 the current run goes on, 2 a new run starts at the
// clipped start, 3 nothing is visible); for 1 and 2 the clipped segment is in `clipped` (six
// doubles) and its end is the current point. Nothing is sent.
std::int32_t viewing_line_segment(const double point[3], double clipped[6]);
// The same with the clipped ends written to the two outputs (which hold no result for status 3).
std::int32_t viewing_line_segment_ends(const double point[3], double start_out[3],
                                       double end_out[3]);
// The window clip of segment_clip_window with the two ends of the result apart.
void segment_clip_ends(const double segment_in[6], std::int32_t* status, double start[3],
                       double end[3]);
// A point as device viewing sends it: through the placements only while one is active.
void viewing_device_point(const double point[3], double out[3]);
// The perspective divide of a view-space point (its depth by the keep-depth switch).
void viewing_perspective_divide(const double point[3], double out[3]);
// The next segment's start gets its region code afresh.
void viewing_region_reset();
// A device that drew an arc itself leaves the current point at the arc's end (window
// coordinates).
void viewing_current_point_set(const double point[3]);

// The walk of a software line style along one curve, carried from chord to chord by dash_line_to.
struct dash_walk {
    std::int32_t element = 1;  // the pattern element under way, from 1
    double remaining = 0.0;    // its length still to go
    std::int32_t symbol = 0;   // a symbol element continues into the next chord
    double running[3] = {};    // where that symbol began
};

// The chords of an arc whose first point (at cos_a, sin_a) was moved to: the angle advances
// `chords` times by a fixed rotation (step_cos, step_sin), each new point going to
// display_line_to, or with a walk to dash_line_to; chord_drawn() is called after each chord that
// drew something. The window point and end of the last chord in window_out and end_out.
template <typename ChordDrawn>
void arc_chords_send(const double centre[3], double radius, double cos_a, double sin_a,
                     double step_cos, double step_sin, std::int32_t chords, dash_walk* walk,
                     double window_out[3], double end_out[3], ChordDrawn chord_drawn) {
    double point[3] = {radius * cos_a + centre[0], radius * sin_a + centre[1], centre[2]};
    double start[3];
    std::int32_t visible = 0;
    for (std::int32_t k = 1; k <= chords; ++k) {
        const double next_cos = cos_a * step_cos - sin_a * step_sin;
        sin_a = sin_a * step_cos + cos_a * step_sin;
        cos_a = next_cos;
        const double previous[3] = {point[0], point[1], point[2]};
        point[0] = radius * cos_a + centre[0];
        point[1] = radius * sin_a + centre[1];
        std::int32_t drawn = 0;
        if (walk == nullptr)
            display_line_to(point, start, &visible, end_out, &drawn);
        else
            dash_line_to(previous, point, window_out, &visible, &walk->element, &walk->remaining,
                         end_out, &drawn, &walk->symbol, walk->running);
        if (drawn != 0) chord_drawn();
    }
}
