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
    std::int32_t answer_flags[3];  // a and b: their inquiry does not answer 1; c: it answers 1
    std::int32_t curve_values[2];  // the two values the curve capability needs
    std::int32_t draws_arcs;       // the device's own arcs, circles, polygon fills, surface
    std::int32_t draws_circles;    // meshes and line widths, copied from its inquiries
    std::int32_t fills_polygons;
    std::int32_t mesh_mode;
    std::int32_t device_widths;
    std::int32_t either_flags[3];    // each 1 when either inquiry of its pair is not 0
    std::int32_t option_count;       // the count inquiry's answer, with its two flags:
    std::int32_t count_flags[2];     // the count is not 0; the count is 2 or more
    std::int32_t style_list_bits;    // bit n for each style n the device lists (style_query)
    std::int32_t style5_flag;        // the device lists style 5
    std::int32_t curve_capability;   // the first word and both curve values are not 0
    std::int32_t style3_flag;        // line-style mode 3, or the first word set
    std::int32_t rational_flags[2];  // curves and conics, asked only with the first word set
    std::int32_t hatch_level;        // 0, 1 or 2 (see device_options_load)
    std::int32_t final_values[2];    // the last two values of the load
    std::int32_t view_frame;         // the device's frame option: 1 draws view frames wide
    std::int32_t option_words[3];    // the display side's three device option words
};
// The style numbers the line-style list inquiry asks about (0 to 31, one bit each).
constexpr std::int32_t DEVICE_STYLE_LIST_LAST = 31;
constexpr std::int32_t DEVICE_STYLE_FIVE = 5;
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
// diagonal, the fill mode and the slot count; the answer flags, the listed line styles, the copied
// values and either-of-two and count flags, the curve capability, the style-3 and rational-curve
// flags, and the hatch level: 0 with the first word set or without capability P or Q; else 1 with
// the rendering flag (2 with the finer hatch and either width option too), or, without it, 1 when
// both hatch flags answer 1. The display side's capability words (graphics/display/device.h) take
// the device's own arcs and the three option words. The options hook (device_options_loaded_hook)
// runs last.
void device_options_load();
// Options and the display side's capability words cleared, the device applying the viewing,
// line-style mode 4, DEVICE_SLOTS_MAX slots, and no device open.
void device_options_defaults();
// Run by device_options_load after the options are filled: the layout views take what they keep
// (the view-frame option becomes 1 when the device's frame option is 1, else 0).
void device_options_loaded_hook();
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

// The depth-keeping pick mode (off at start): when on, bodies and surfaces are handed to a device
// that renders them as meshes and facets instead of being drawn as wireframes.
std::int32_t pick_depth_mode_get();
void pick_depth_mode_set(std::int32_t on);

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
