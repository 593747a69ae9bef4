// Projection and scale services of the viewing side that display, picking and text share:
// projecting a model point into window coordinates with the inside test, the perspective values
// of a view slot, model lengths as display lengths, the dash lengths of a line style at the
// current scale, and small accessors of the view state. The viewing values they read (the current
// display_matrix, window, near and far limits, perspective values, eye distance) are those of the
// viewing transform (viewing.h).
//
// The display settings these services read and that no view sets form one table,
// display_constants, below.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Display settings ---------------------------------------------------------------------------
struct display_constants_table {
    double line_factors[3];      // display line factors: the dash scale candidates' numerators
    double model_length;         // model lengths are divided by it on the way to display lengths
    double width_factors[8];     // dash length factor of a pen width class 0 to 7, device closed
    double row4_minimum;         // the least length of a perspective row four (1 / eye distance)
    double default_scale;        // a viewport scale within tolerance of 0 is replaced by it
    double divisor_tolerance;    // a perspective divisor closer to 0 projects nothing
    double far_eye_distance;     // the eye distance of a view without perspective
    double chord_factor;         // a render's chord tolerance: the view scale times this
    double stream_chord_factor;  // a stream render's tolerance: the render's times this
    double view_chord_factor;    // an active view object's tolerance: the view's times this
};
inline constexpr display_constants_table display_constants = {
    {1.0, 1.0, 1.0},
    1.0,
    {1.0, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0},
    1.0e-10,
    1.0,
    1.0e-12,
    1.0e10,
    1.0e-3,
    0.5,
    1.0};

// ---- Device state -------------------------------------------------------------------------------
// device_does_viewing, device_is_open and device_option_word_c_get are in device.h.

// ---- Projection ---------------------------------------------------------------------------------
// The point in window coordinates: copied as it is with device viewing (inside); otherwise mapped
// by the display matrix, tested against the near and far limits, divided for perspective (depth
// 0 then) and tested against the window, borders included. A perspective divisor within
// tolerance of 0 leaves the point undivided and outside. Answers 0.
std::int32_t display_project_point(const double point[3], double out[3], std::int32_t* inside);
// A model length at the point as a display length: divided by the model length setting, times
// the window scale and the view scale, and with perspective by E / (E - z) of the mapped point
// (left so when that divisor is within tolerance of 0). Answers 0.
std::int32_t model_to_display_length(const double* length, const double point[3], double* out);

// ---- Perspective of a view slot ----------------------------------------------------------------
// Loads the slot's perspective into the viewing state and the kernel transform record: without
// the full-matrix flag perspective is off with eye distance 1e10 and row four (0, 0, 0, 1); with
// it the eye distance comes from row four (its length raised to the least setting), the window's
// centre is taken off the translation while no device is open, and row four is rewritten from the
// scaled translation.
void view_perspective_setup(std::int32_t slot);
void view_perspective_setup_ref(const std::int32_t* slot);
// The kernel transform record of the render batch: the view matrix of the last set-up,
// transposed (16 doubles, the kernel's column order).
struct render_transform_record {
    double matrix[16];
};
const render_transform_record& render_batch_transform();
void render_transform_record_set(const render_transform_record& record);

// ---- Scales -------------------------------------------------------------------------------------
// The slot's viewport scale and offsets (scale, x offset, y offset, unused); a scale within
// tolerance of 0 becomes the default setting. Answers 0.
std::int32_t view_viewport_scale_get(const std::int32_t* slot, double out[4]);
// With device viewing the current scale for the current slot and 0 for others; otherwise the
// slot's stored scale. Answers 0.
std::int32_t view_scale_for_slot(const std::int32_t* slot, double* out);

// ---- Dash lengths -------------------------------------------------------------------------------
// At most this many elements make one line style's pattern.
constexpr std::int32_t DASH_ELEMENTS_MAX = 132;
// Unit kinds of a pattern element.
constexpr std::int32_t DASH_UNIT_SECOND = 1;  // scaled by the second scale candidate
constexpr std::int32_t DASH_UNIT_FIRST = 2;   // scaled by the first
constexpr std::int32_t DASH_UNIT_DEVICE = 3;  // scaled by the device state's length factor
constexpr std::int32_t DASH_UNIT_THIRD = 4;   // the third candidate (times the length: unit switch)
// The pattern table of the display side: style 1 to 15, each its elements' lengths and unit
// kinds. A count above DASH_ELEMENTS_MAX or a style outside the table is refused (internal error).
constexpr std::int32_t DASH_STYLES = 15;
void dash_style_pattern_set(std::int32_t style, std::int32_t count, const double* lengths,
                            const std::int32_t* kinds);
// The unit switch: kind-4 elements take the third candidate times their length.
void dash_unit_switch_set(std::int32_t on);
// The pattern of the style at the scale: its element count, each element's length (elements_out
// holds DASH_ELEMENTS_MAX) and their sum. A scale within tolerance of 0 is the default setting.
void dash_pattern_lengths(const std::int32_t* style, const double* scale, std::int32_t* count_out,
                          double* total_out, double* elements_out);

// ---- View entity and display list
// ---------------------------------------------------------------- With a view object active: fits
// the active slot and writes its binding word, translation, scale and window into the view object.
// Answers 0.
std::int32_t view_store_into_entity();
// Records the entity's references as the one row of the display settings list (nothing when the
// model has no such list). Answers 0.
std::int32_t display_list_add_entity(const entity_tag* entity);
// The display word that the entity display and the view module read.
void display_word_set(const std::int32_t* value);
std::int32_t display_word_value();
