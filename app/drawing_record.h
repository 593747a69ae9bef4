// The drawing record and the common view block (drawing_record.cpp): the records that map a
// drawing onto the device. The drawing record's routines are declared with the start-up's in
// app/app.h (drawing_record_init, init_view_scale_record); this header holds the module's data.
// Included through app/app.h.
#pragma once

#include <cstdint>

// Stored lengths of the drawing record are multiplied by DRAWING_LENGTH_SCALE; the drawing's
// scale (position 7) divides the box width by the first size times DRAWING_WIDTH_SCALE.
constexpr double DRAWING_LENGTH_SCALE = 1.0;
constexpr double DRAWING_WIDTH_SCALE = 1.0;
// The device spans 64000 units on x and y (the viewport square -32000 to 32000) and as many in
// depth.
constexpr double DEVICE_SPAN_XY = 64000.0;
constexpr double DEVICE_SPAN_DEPTH = 64000.0;
// A divisor within this of zero is no divisor: it is reported and 1.0 is used.
constexpr double DRAWING_DIVISOR_TOLERANCE = 1.0e-9;
constexpr std::int32_t DRAWING_RECORD_LENGTH = 14;
constexpr std::int32_t DRAWING_FRAME_BLOCK_LENGTH = 16;

// The box the module keeps for the drawing (lower and upper bound per axis: x0, x1, y0, y1, z0,
// z1), the drawing scale of the last drawing record, and the frame block made from the layout
// frame in the secondary display mode 2.
void drawing_box_set(const double box[6]);
void drawing_box_get(double box_out[6]);
double current_drawing_scale();
void drawing_frame_block_get(double block_out[DRAWING_FRAME_BLOCK_LENGTH]);
// A divisor that comes from model data; one within DRAWING_DIVISOR_TOLERANCE of zero is reported
// as a warning (naming what it is) and 1.0 is answered in its place.
double drawing_divisor_checked(double divisor, const char* what);
