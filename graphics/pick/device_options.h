// The device options every drawing routine of picking consults: read from the installed graphics
// device when one is in use, the defaults otherwise; the two display switches and the two user
// callbacks of the display entry points, and the depth value check of the depth-plane reader.
// Included through graphics/pick/pick.h.
#pragma once

#include <cstdint>

// The options the load fills from the device's inquiries.
struct device_options {
    std::int32_t first_word;       // cleared by the load (set by the piecewise-curve test)
    std::int32_t second_word;      // cleared by the load
    std::int32_t colour_count;     // the device's colours
    std::int32_t multi_colour;     // 1 with more than one colour
    std::int32_t shading;          // 1 when the device shades and shows at least 128 colours
    std::int32_t does_viewing;     // the display side's device_does_viewing
    std::int32_t line_style_mode;  // 1 to 4 (see device_options_load)
    std::int32_t render_count;     // bodies the device renders at once (0: none)
    std::int32_t no_device;        // 1 while no device is open
    std::int32_t plane_count;      // clipping planes, at most DEVICE_PLANES_MAX
    double extent[6];              // x0, y0, z0, x1, y1, z1; zeros while a device is open
    double pixel_diagonal;         // a pixel's diagonal on the surface; 1 while a device is open
    std::int32_t fill_mode;        // 4 with the first word, 3 without a device, else 2
    std::int32_t style_bits;       // style numbers 2 to 12 always set (bit n for style n)
    std::int32_t constant_flag;    // always 1
    std::int32_t slot_count;       // view slots, 1 to DEVICE_SLOTS_MAX (default DEVICE_SLOTS_MAX)
};
constexpr std::int32_t DEVICE_PLANES_MAX = 8;
constexpr std::int32_t DEVICE_SLOTS_MAX = 50;
constexpr std::int32_t DEVICE_SHADING_COLOURS = 128;
// The session modes whose restore takes the defaults even with a device attached.
constexpr std::int32_t SESSION_MODE_BATCH = 1;
constexpr std::int32_t SESSION_MODE_NO_VIEWING = 4;

const device_options& device_options_get();
// Every option from the device's inquiries: colours, shading (either shading capability with at
// least DEVICE_SHADING_COLOURS colours), the viewing, the line-style mode (4 when the device views;
// else 1 with capability P (3 with Q as well), else 2 with R or S, else 3 with Q, else 4), the
// render count (when the device renders), the plane count, the surface extent and a pixel's
// diagonal, the fill mode and the slot count.
void device_options_load();
// Options cleared, the device applying the viewing, line-style mode 4, DEVICE_SLOTS_MAX slots, and
// no device open.
void device_options_defaults();
// After an error: the defaults in session modes SESSION_MODE_BATCH and SESSION_MODE_NO_VIEWING,
// else the options loaded from the device.
void display_options_restore();
std::int32_t device_render_count_get();

// The two display switches (0 at start): on for 1 or 2, off for 1, 2 or -1 (both); any other
// number is the generic error.
void display_switch_on(std::int32_t k);
void display_switch_off(std::int32_t k);
void display_switch_on_ref(const std::int32_t* k);
void display_switch_off_ref(const std::int32_t* k);
std::uint8_t display_switch1_get();
void display_switch1_get_ref(std::uint8_t* out);
std::int32_t display_switch2_get();
void display_switch2_get_ref(std::int32_t* out);

// The user callbacks (null allowed): the entity callback with three words, the view-drawn callback
// with the view and a count; each is called only when set.
using entity_callback = void (*)(std::int32_t a, std::int32_t b, std::int32_t c);
using view_drawn_callback = void (*)(std::int32_t view, std::int32_t count);
void user_callbacks_set(entity_callback on_entity, view_drawn_callback on_view_drawn);
void entity_callback_call(std::int32_t a, std::int32_t b, std::int32_t c);
void view_drawn_callback_call(std::int32_t view, std::int32_t count);

// The depth value check: a value below DEPTH_VALUE_MINIMUM becomes DEPTH_VALUE_CLAMPED (clamped
// 1); smallest keeps the least difference between a value and the minimum (lowered 1 when this
// value lowered it).
constexpr double DEPTH_VALUE_MINIMUM = 1.0e-4;
constexpr double DEPTH_VALUE_CLAMPED = 0.001;
void clamp_small_tolerance(double* value, double* smallest, std::int32_t* clamped_out,
                           std::int32_t* lowered_out);
void clamp_small_tolerance_ref(double* value, double* smallest, std::int32_t* clamped_out,
                               std::int32_t* lowered_out);
