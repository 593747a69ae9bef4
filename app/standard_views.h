// The standard views and viewport layouts a new drawing session starts with
// (standard_views.cpp): eight named view entities (six axis views and two isometric views) and
// five layouts that place them in the viewport regions. standard_views_create and
// standard_layouts_create are declared with the start-up's routines in app/app.h. Included
// through app/app.h.
#pragma once

#include <cstdint>

constexpr std::int32_t STANDARD_VIEW_COUNT = 8;
constexpr std::int32_t STANDARD_LAYOUT_COUNT = 5;
// A standard view's factor record ends in this value.
constexpr double VIEW_FACTOR_LAST = 1.875;

// The fixed names of the standard views and layouts, in the order they are made.
const char* standard_view_name(std::int32_t view);      // 1 to 8; null outside
const char* standard_layout_name(std::int32_t layout);  // 1 to 5; null outside

// The window (x min, x max, y min, y max) and the drawing matrix of the last
// standard_views_create, and the two session flags standard_layouts_create sets.
void standard_view_window_get(double window_out[4]);
void session_drawing_matrix_get(double matrix_out[9]);
void standard_layout_flags_get(std::int32_t flags_out[2]);
