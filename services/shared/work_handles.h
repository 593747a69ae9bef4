// Work handles: a model curve opened by number while a step reads it, its two parameters and its
// positions at any two of them, and the arc and line records behind it (an arc's centre, axes,
// radius and angles; a line's ends, direction and length), all in model coordinates.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Opens a work handle on a model curve: *handle its number (from 1). -1 (nothing opened) when
// the entity is no curve.
std::int32_t work_handle_open(entity_tag entity, std::int32_t* handle);
// The curve's first and last parameter. -1 for a handle that is not open.
std::int32_t work_handle_read(std::int32_t handle, double* first, double* second);
// Mode 0: the positions at the parameters a and b. -1 for another mode or a handle not open.
constexpr std::int32_t WORK_QUERY_POSITIONS = 0;
std::int32_t work_handle_query(std::int32_t handle, std::int32_t mode, double a, double b,
                               double point_a[3], double point_b[3]);
// Closes the handle; its number may be given out again. A handle not open is left alone.
void work_handle_close(std::int32_t handle);

// A circular arc: centre, its first and second axis (unit vectors in its plane: the arc runs
// from the first towards the second), radius, and start and end angle (radians) from the first
// axis.
struct work_arc {
    double centre[3];
    double first_axis[3];
    double second_axis[3];
    double radius;
    double start_angle;
    double end_angle;
};
// A line: its start and end point, the unit direction from start to end and its length.
struct work_line {
    double start[3];
    double end[3];
    double direction[3];
    double length;
};
// The record behind a handle; false when the handle is not open or its curve is of another kind
// (or a line of no length).
bool work_handle_arc(std::int32_t handle, work_arc* arc);
bool work_handle_line(std::int32_t handle, work_line* line);
