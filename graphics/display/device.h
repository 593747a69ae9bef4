// The display side of the graphics device: the two state words that say whether a device is open
// and whether it applies the viewing itself, the capability words loaded with the device, and the
// forwarders through which every output call and inquiry reaches the device layer
// (services/gdevice/gdevice.h).
//
// An output forwarder calls its device routine, with the caller's arguments unchanged, only while
// a device is open (device_is_open nonzero); otherwise it does nothing, so that every drawer runs
// unchanged where no device exists (the batch program, picking without a screen). The inquiry
// forwarders reach the device layer always, also while the device is being set up. Every
// argument is passed by address.
#pragma once

#include <cstdint>

// ---- Device state -------------------------------------------------------------------------------
// 0 while no device is open; 1 means open with pens taken from the device attribute table (the
// pen routines of gcontext.h); any other value means open.
std::int32_t device_is_open();
void device_is_open_set(std::int32_t value);
// 1: the device applies the viewing transform and clipping itself, so points are sent after the
// modelling transforms only (viewing.h); 0: the display side views and clips in software. 1 at
// start, as after a device reset.
std::int32_t device_does_viewing();
void device_does_viewing_set(std::int32_t value);

// Capability words of the loaded device, set with the device options; all 0 at start (the null
// device's: no hardware arcs, no further options).
struct device_capability_words {
    std::int32_t arcs_supported;  // the device draws circular arcs (arc_draw)
    std::int32_t option_word;     // device_option_word_get
    std::int32_t option_word_b;   // device_option_word_b_get
    std::int32_t option_word_c;   // device_option_word_c_get: curves are dashed by the device
};
void device_capability_words_set(const device_capability_words& words);
std::int32_t device_arcs_supported();
std::int32_t device_option_word_get();
std::int32_t device_option_word_b_get();
std::int32_t device_option_word_c_get();

// ---- Output forwarders (nothing while no device is open) --------------------------------------
void device_polyline_begin();
void device_polyline_end();
void device_stroke_start();  // the next point starts a new stroke
void device_send_point(const double* point);
void device_arc(const double* centre, const double* radius, const double* start_angle,
                const double* end_angle, const std::int32_t* chords);
void device_colour_set(const std::int32_t* colour);
void device_marker_kind(const std::int32_t* marker_code);
void device_marker(const double* size, const double* point);
void device_curve_put(const void* curve_record, const std::int32_t* value);
void device_text_font(const std::int32_t* font);
void device_text_origin(const double* origin_and_direction);
void device_text_height(const double* heights);
void device_text_spacing(const double* spacing);
void device_text_mode(const std::int32_t* mode);
void device_text_string(const void* text_record);
void device_text_chars(const std::int32_t* count, const char* characters);
void device_entry_a();
void device_entry_b();
void device_entry_c(const std::int32_t* first, const std::int32_t* second);
void device_entry_d();
void device_entry_e(const std::int32_t* word);
void device_entry_f();
void device_entry_g(const std::int32_t* word);
void device_query_b(std::int32_t* first, std::int32_t* second);

// ---- Inquiry forwarders (always reach the device layer) ----------------------------------------
// Answer 0: the device has no hardware pattern for the style.
void device_style_query(const std::int32_t* style, std::int32_t* answer);
std::int32_t device_query_value(const std::int32_t* key);
void device_query_into(const std::int32_t* key, std::int32_t* out);
void device_query_a(std::int32_t* out);
void device_query_c(std::int32_t* first, std::int32_t* second);
void device_query_d(std::int32_t* first, std::int32_t* second);
void device_query_e(std::int32_t* out);
void device_query_f(std::int32_t* first, std::int32_t* second, std::int32_t* third);
void device_query_g(std::int32_t* first, std::int32_t* second);
void device_query_h(std::int32_t* out);
// The value of the key in `value`; `second` is 0 for every device of this system.
void device_query_i(const std::int32_t* key, std::int32_t* value, std::int32_t* second);
void device_entry_i(const std::int32_t* first, const std::int32_t* second);
void device_entry_j(const std::int32_t* first, const std::int32_t* second);
void device_entry_k();
void device_entry_l();
void device_entry_m(const std::int32_t* words);  // eleven words
void device_entry_n(const std::int32_t* word);
void device_entry_o();
