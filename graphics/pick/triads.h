// Coordinate triads drawn for picking (triads.cpp): three axes from an origin along the rows of a
// frame, each with its letter, either through the display pipeline (pick_test_triad, hit when the
// origin projects inside the window) or handed to a device that views by itself
// (triad_device_draw, always hit at the origin).
#pragma once

#include <cstdint>

// The triad's fixed values: the axis length (view units), the line style of its axes, its label
// size (view units), and where a label stands: TRIAD_LABEL_OUT times the axis end plus
// TRIAD_LABEL_IN times the origin (just past the end).
constexpr double TRIAD_AXIS_LENGTH = 20.0;
constexpr std::int32_t TRIAD_LINE_STYLE = 1;
constexpr double TRIAD_LABEL_SIZE = 3.0;
constexpr double TRIAD_LABEL_OUT = 1.15;
constexpr double TRIAD_LABEL_IN = -0.15;
// The axis letters and the separator put between a device label's record and its letter.
inline constexpr char TRIAD_LETTERS[3] = {'X', 'Y', 'Z'};
constexpr char TRIAD_SEPARATOR = '-';
constexpr std::int32_t TRIAD_RECORD_MAX = 10;  // characters of a device label's record

// out = size / the view scale times the unit factor (length_div_view_scale).
void triad_label_size(const double* size, double* out);
// The axis ends and label positions (three points each, nine doubles) of the triad at the origin
// along the frame's rows with the axis length (view units), and the label size.
void triad_label_layout(const double origin[3], const double frame[9], double ends_out[9],
                        double labels_out[9], double* label_size_out, const double* axis_length);
void triad_label_layout_ref(const double origin[3], const double frame[9], double ends_out[9],
                            double labels_out[9], double* label_size_out);
// Tests the three labels (strings of one character each at the positions) with pick_test_text:
// hit_out 1 when any is hit; with a device that views, 1 at once.
void triad_label_test(const double labels[9], const double* label_size, const char letters[3],
                      std::int32_t* hit_out);
void pick_test_triad_labels(const double labels[9], const double* label_size,
                            std::int32_t* hit_out);
// The triad through the display pipeline (nothing with a device that views): hit_out is whether
// the origin projects inside the window and point_out its window position; outside, nothing is
// drawn. Each axis is a polyline from the origin; a visible axis has its letter tested at its
// label (which does not change the hit). axes_out: the frame's rows as drawn.
void pick_test_triad(const double origin[3], const double frame[9], const double* axis_length,
                     double axes_out[9], double point_out[3], std::int32_t* hit_out);
// The triad handed to a device that views (nothing otherwise): the axes as device points in one
// polyline, each axis's label (the record's first TRIAD_RECORD_MAX characters, the separator and
// the axis letter) as device text; point_out the origin, hit 1.
void triad_device_draw(const double origin[3], const double frame[9], const double* axis_length,
                       const char* record, std::int32_t record_length, double point_out[3],
                       std::int32_t* hit_out);
