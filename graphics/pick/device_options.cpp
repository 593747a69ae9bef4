// Device options, display switches and user callbacks of picking (device_options.h).
#include "graphics/pick/device_options.h"

#include <algorithm>
#include <cmath>

#include "graphics/display/device.h"
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"

namespace {

// Styles 2 to 12 are reported in style_bits whatever the device answers, while style_list_bits
// holds only what the device itself lists.
constexpr std::int32_t STYLE_FIRST_ALWAYS = 2;
constexpr std::int32_t STYLE_LAST_ALWAYS = 12;
constexpr std::int32_t STYLES_PATTERN = 1;
constexpr std::int32_t STYLES_PATTERN_TABLE = 3;
constexpr std::int32_t STYLES_LISTED = 2;
constexpr std::int32_t STYLES_SOFTWARE = 4;
constexpr std::int32_t FILL_WITH_FIRST_WORD = 4;
constexpr std::int32_t FILL_WITHOUT_DEVICE = 3;
constexpr std::int32_t FILL_DEVICE = 2;
constexpr std::int32_t HATCH_PLAIN = 1;
constexpr std::int32_t HATCH_FINE = 2;

// The one state behind all functions here. Loading or resetting the options replaces only the
// options member, so the switches, the depth mode and the callbacks keep their values across a
// change of device.
struct pick_entry_state {
    device_options options{};
    std::uint8_t switch1 = 0;
    std::int32_t switch2 = 0;
    std::int32_t depth_mode = 0;
    entity_callback on_entity = nullptr;
    view_drawn_callback on_view_drawn = nullptr;
};
// Initialised at compile time, so code that runs during static initialisation elsewhere already
// finds the switches off and the callbacks null.
constinit pick_entry_state entry;

// The inquiry takes its key by address; this wrapper lets the constants be passed by value.
std::int32_t capability(std::int32_t key) {
    return device_query_value(&key);
}

// The order of the tests decides the mode. R or S is asked before Q alone, so a device with Q and
// R but not P gets mode 2, not 3. When the device does the viewing, none of the four capabilities
// is asked.
std::int32_t line_style_mode(std::int32_t viewing) {
    if (viewing != 0) return STYLES_SOFTWARE;
    const bool p = capability(GDEV_KEY_STYLES_P) != 0, q = capability(GDEV_KEY_STYLES_Q) != 0;
    if (p) return q ? STYLES_PATTERN_TABLE : STYLES_PATTERN;
    if (capability(GDEV_KEY_STYLES_R) != 0 || capability(GDEV_KEY_STYLES_S) != 0)
        return STYLES_LISTED;
    return q ? STYLES_PATTERN_TABLE : STYLES_SOFTWARE;
}

// Sets bits 2 to 12, which gives 8188 (0x1FFC).
std::int32_t style_bits_always() {
    std::int32_t bits = 0;
    for (std::int32_t style = STYLE_FIRST_ALWAYS; style <= STYLE_LAST_ALWAYS; ++style)
        bits |= 1 << style;
    return bits;
}

// With the rendering flag at 1, the fine level needs both the finer hatch and one of the two
// widths; a device with the finer hatch but neither width gets level 1.
std::int32_t hatch_level(std::int32_t first_word) {
    if (first_word != 0) return 0;
    if (capability(GDEV_KEY_STYLES_P) == 0 && capability(GDEV_KEY_STYLES_Q) == 0) return 0;
    if (capability(GDEV_KEY_RENDER_FLAG) == 1) {
        const bool width = capability(GDEV_KEY_WIDTH_A) != 0 || capability(GDEV_KEY_WIDTH_B) != 0;
        return capability(GDEV_KEY_HATCH_FINE) != 0 && width ? HATCH_FINE : HATCH_PLAIN;
    }
    // The two answers are added: 1 and 1 make 2 and give level 1, while 1 and 0 give level 0.
    return capability(GDEV_KEY_HATCH_FLAG_A) + capability(GDEV_KEY_HATCH_FLAG_B) == 2 ? HATCH_PLAIN
                                                                                      : 0;
}

}  // namespace

// The reference is to the live options, so a later load or reset changes what its holder sees;
// copy the struct to keep a snapshot.
const device_options& device_options_get() {
    return entry.options;
}

void device_options_load() {
    device_options& o = entry.options;
    // Clearing first matters because some members are only added to or set conditionally below:
    // style_list_bits gathers bits with |=, style5_flag is only ever raised, and the first corner
    // of the extent stays at 0.
    o = device_options{};
    const std::int32_t open = device_is_open();
    // The first two flags are inverted, the third is not: an answer of 0 from all three gives 1,
    // 1, 0.
    o.answer_flags[0] = capability(GDEV_KEY_ANSWER_A) != 1 ? 1 : 0;
    o.answer_flags[1] = capability(GDEV_KEY_ANSWER_B) != 1 ? 1 : 0;
    o.answer_flags[2] = capability(GDEV_KEY_ANSWER_C) == 1 ? 1 : 0;
    o.curve_values[0] = capability(GDEV_KEY_CURVE_VALUE_A);
    o.curve_values[1] = capability(GDEV_KEY_CURVE_VALUE_B);
    o.colour_count = capability(GDEV_KEY_COLOUR_COUNT);
    o.multi_colour = o.colour_count > 1 ? 1 : 0;
    const bool shades = capability(GDEV_KEY_SHADING_A) != 0 || capability(GDEV_KEY_SHADING_B) != 0;
    o.shading = shades && o.colour_count >= DEVICE_SHADING_COLOURS ? 1 : 0;
    o.draws_arcs = capability(GDEV_KEY_ARCS);
    o.draws_circles = capability(GDEV_KEY_CIRCLES);
    o.fills_polygons = capability(GDEV_KEY_FILLS);
    o.mesh_mode = capability(GDEV_KEY_MESH_MODE);
    o.device_widths = capability(GDEV_KEY_WIDTHS);
    for (std::int32_t k = 0; k < 3; ++k) {
        // The keys of the pairs are consecutive: first and first + 1 for k = 0, then + 2 and + 3,
        // then + 4 and + 5.
        const std::int32_t first = GDEV_KEY_EITHER_FIRST + 2 * k;
        o.either_flags[k] = capability(first) != 0 || capability(first + 1) != 0 ? 1 : 0;
    }
    o.option_count = capability(GDEV_KEY_OPTION_COUNT);
    o.count_flags[0] = o.option_count != 0 ? 1 : 0;
    o.count_flags[1] = o.option_count >= 2 ? 1 : 0;
    o.style_bits = style_bits_always();
    // Must be stored before the line-style mode, which is chosen from it.
    o.does_viewing = device_does_viewing();
    o.line_style_mode = line_style_mode(o.does_viewing);
    for (std::int32_t style = 0; style <= DEVICE_STYLE_LIST_LAST; ++style) {
        std::int32_t listed = 0;
        device_style_query(&style, &listed);
        if (listed == 0) continue;
        // The shift is unsigned because style 31 reaches the top bit of the word.
        o.style_list_bits |= static_cast<std::int32_t>(1u << style);
        if (style == DEVICE_STYLE_FIVE) o.style5_flag = 1;
    }
    // A device that does not render leaves 0 here, so callers need to test only the count.
    o.render_count = capability(GDEV_KEY_RENDERS) != 0 ? capability(GDEV_KEY_RENDER_COUNT) : 0;
    o.no_device = open == 0 ? 1 : 0;
    o.plane_count = std::clamp(capability(GDEV_KEY_PLANE_COUNT), 0, DEVICE_PLANES_MAX);
    if (open == 0) {
        o.extent[3] = capability(GDEV_KEY_EXTENT_X);
        o.extent[4] = capability(GDEV_KEY_EXTENT_Y);
        const std::int32_t nx = capability(GDEV_KEY_PIXELS_X), ny = capability(GDEV_KEY_PIXELS_Y);
        // A device without a resolution has no pixel of its own: one unit of its surface.
        const double px = nx > 0 ? (o.extent[3] - o.extent[0]) / nx : 1.0;
        // The extent is held as doubles, so the division keeps fractions: 400 by 300 units over
        // 800 by 600 pixels gives 0.5 each way and a diagonal of about 0.707.
        const double py = ny > 0 ? (o.extent[4] - o.extent[1]) / ny : 1.0;
        o.pixel_diagonal = std::sqrt(px * px + py * py);
    } else {
        o.pixel_diagonal = 1.0;
    }
    o.fill_mode =
        o.first_word != 0 ? FILL_WITH_FIRST_WORD : (open == 0 ? FILL_WITHOUT_DEVICE : FILL_DEVICE);
    o.curve_capability =
        o.first_word != 0 && o.curve_values[0] != 0 && o.curve_values[1] != 0 ? 1 : 0;
    o.style3_flag = o.line_style_mode == STYLES_PATTERN_TABLE || o.first_word != 0 ? 1 : 0;
    if (o.first_word != 0) {
        o.rational_flags[0] = capability(GDEV_KEY_RATIONAL_CURVES) != 0 ? 1 : 0;
        o.rational_flags[1] = capability(GDEV_KEY_RATIONAL_CONICS) != 0 ? 1 : 0;
    }
    o.constant_flag = 1;
    const std::int32_t slots = capability(GDEV_KEY_SLOT_COUNT);
    // An answer of 0 or less means the full 50 slots, 12 stays 12, and 80 is cut to 50.
    o.slot_count = slots > 0 ? std::min(slots, DEVICE_SLOTS_MAX) : DEVICE_SLOTS_MAX;
    o.hatch_level = hatch_level(o.first_word);
    o.final_values[0] = capability(GDEV_KEY_FINAL_A);
    o.final_values[1] = capability(GDEV_KEY_FINAL_B);
    o.view_frame = capability(GDEV_KEY_VIEW_FRAME);
    o.option_words[0] = capability(GDEV_KEY_OPTION_WORD_A);
    o.option_words[1] = capability(GDEV_KEY_OPTION_WORD_B);
    o.option_words[2] = capability(GDEV_KEY_OPTION_WORD_C);
    device_capability_words_set(
        {o.draws_arcs, o.option_words[0], o.option_words[1], o.option_words[2]});
    // Runs after every option is stored, so the hook can read the finished set through
    // device_options_get.
    device_options_loaded_hook();
}

// Also resets the display side's own state, including its open flag, so a caller that wants a
// device in use must call this before opening it.
void device_options_defaults() {
    entry.options = device_options{};
    entry.options.does_viewing = 1;
    entry.options.line_style_mode = STYLES_SOFTWARE;
    entry.options.slot_count = DEVICE_SLOTS_MAX;
    device_capability_words_set({});
    device_does_viewing_set(1);
    device_is_open_set(0);
}

void display_options_restore() {
    const std::int32_t mode = get_session_mode();
    if (mode == SESSION_MODE_BATCH || mode == SESSION_MODE_NO_VIEWING)
        device_options_defaults();
    else
        device_options_load();
}

std::int32_t device_render_count_get() {
    return entry.options.render_count;
}

void display_switch_on(std::int32_t k) {
    if (k == 1)
        entry.switch1 = 1;
    else if (k == 2)
        entry.switch2 = 1;
    else
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "There is no display switch %d to turn on.", k);
}
void display_switch_off(std::int32_t k) {
    if (k != 1 && k != 2 && k != -1)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "There is no display switch %d to turn off.", k);
    // Each test excludes only the other switch's number, so -1 passes both and clears both, while
    // 1 leaves the second switch alone.
    if (k != 2) entry.switch1 = 0;
    if (k != 1) entry.switch2 = 0;
}
void display_switch_on_ref(const std::int32_t* k) {
    display_switch_on(*k);
}
void display_switch_off_ref(const std::int32_t* k) {
    display_switch_off(*k);
}
std::uint8_t display_switch1_get() {
    return entry.switch1;
}
void display_switch1_get_ref(std::uint8_t* out) {
    *out = entry.switch1 != 0 ? 1 : 0;
}
std::int32_t display_switch2_get() {
    return entry.switch2;
}
std::int32_t pick_depth_mode_get() {
    return entry.depth_mode;
}
void pick_depth_mode_set(std::int32_t on) {
    // Any value other than 0 is stored as 1.
    entry.depth_mode = on != 0 ? 1 : 0;
}
void display_switch2_get_ref(std::int32_t* out) {
    *out = entry.switch2;
}

// Both callbacks are replaced together; passing null for one turns it off, so a caller changing a
// single callback must pass the other again.
void user_callbacks_set(entity_callback on_entity, view_drawn_callback on_view_drawn) {
    entry.on_entity = on_entity;
    entry.on_view_drawn = on_view_drawn;
}
void entity_callback_call(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (entry.on_entity != nullptr) entry.on_entity(a, b, c);
}
void view_drawn_callback_call(std::int32_t view, std::int32_t count) {
    if (entry.on_view_drawn != nullptr) entry.on_view_drawn(view, count);
}

// The caller sets smallest before the first call and passes the same variable for each value, so
// it gathers the least margin over the series.
void clamp_small_tolerance(double* value, double* smallest, std::int32_t* clamped_out,
                           std::int32_t* lowered_out) {
    *clamped_out = 0;
    *lowered_out = 0;
    if (*value < DEPTH_VALUE_MINIMUM) {
        *value = DEPTH_VALUE_CLAMPED;
        *clamped_out = 1;
    }
    // Taken after the clamp, so a clamped value counts with its new margin: 0.00005 becomes 0.001
    // and gives about 0.0009. A value of exactly 0.0001 is not clamped and gives 0. An equal
    // margin does not count as lowered.
    const double d = *value - DEPTH_VALUE_MINIMUM;
    if (d < *smallest) {
        *smallest = d;
        *lowered_out = 1;
    }
}
void clamp_small_tolerance_ref(double* value, double* smallest, std::int32_t* clamped_out,
                               std::int32_t* lowered_out) {
    clamp_small_tolerance(value, smallest, clamped_out, lowered_out);
}
