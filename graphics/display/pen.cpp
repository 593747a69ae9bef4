// The pen: colour, line style and width as last requested and as last sent to the device, the
// caching that keeps equal values from being sent twice, and the bracket that makes a curve drawn
// as chords dash in software. With no device open the line style and width go to the host hooks
// (runtime/hooks.h), which an interactive host would take them from.
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/pen_resolve.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"

namespace {
struct PenState {
    pen_state pen = {1, 1, -1, -1, -1, 0, 0, 0, 0};
    pen_device_options options = {0, 16, 0, 0, {}, {}};
};
constinit PenState pen;

constexpr std::int32_t SOLID = 1;

// The attribute table word at `index`, sent to the device; an index outside the table sends
// nothing.
void attr_from_table(std::int32_t index) {
    if (index < 0 || index >= DEVICE_ATTR_TABLE_SIZE) return;
    gdev_attr_from_table(&pen.options.attr_table[index]);
}

void pen_colour_apply(std::int32_t colour) {
    if (device_is_open() == 1) {
        if (pen.options.table_mode == 2) attr_from_table(colour - 1);
        return;
    }
    if (pen.pen.colour_bypass != 0) return;
    const std::int32_t folded = colour_index_fold(&colour);
    if (pen.pen.caching != 0 && folded == pen.pen.sent_colour) return;
    device_colour_set(&folded);
    pen.pen.colour_sent = 1;
    if (pen.pen.caching != 0) pen.pen.sent_colour = folded;
}
}  // namespace

const pen_state& pen_state_get() {
    return pen.pen;
}
void pen_software_styles_set(std::int32_t on) {
    pen.pen.software_styles = on;
}
void pen_device_options_set(const pen_device_options& options) {
    pen.options = options;
}

std::int32_t colour_index_fold(const std::int32_t* colour) {
    const std::int32_t highest = pen.options.colour_count - 1;
    if (*colour <= highest) return *colour;
    return *colour - highest <= highest ? *colour - highest : highest;
}

std::int32_t line_style_is_software(const std::int32_t* style) {
    if (*style <= SOLID) return 0;
    if (*style < SOFTWARE_STYLE_TABLE_SIZE && pen.options.software_styles[*style] == 1) return 1;
    std::int32_t answer = 0;
    device_style_query(style, &answer);
    return answer == 0 ? 1 : 0;
}

void pen_set_colour(const std::int32_t* colour) {
    pen_colour_apply(*colour);
}

// Splits a style between the software dasher and the device: the style the device is to draw,
// with changed 1 (and the style noted as sent) when it must be sent.
static std::int32_t style_split(const std::int32_t* style, std::int32_t* changed) {
    std::int32_t for_device = *style;
    if (pen.pen.software_styles != 0 || line_style_is_software(style) != 0) {
        pen.pen.current_style = *style;
        for_device = SOLID;
    } else {
        pen.pen.current_style = SOLID;
    }
    *changed = 0;
    if (device_is_open() == 0 && for_device > 0 &&
        (for_device != pen.pen.sent_style || pen.pen.caching == 0)) {
        *changed = 1;
        pen.pen.sent_style = for_device;
    }
    pen.pen.requested_style = *style;
    return for_device;
}

void pen_set_line_style(const std::int32_t* style) {
    std::int32_t changed = 0;
    std::int32_t for_device = style_split(style, &changed);
    if (changed != 0) noop_hook_f(&for_device);
}

void pen_style_resolve(const std::int32_t* style, std::int32_t* device_style,
                       std::int32_t* changed) {
    std::int32_t known = *style;
    if (known < SOLID || known > PEN_STYLE_LAST) {
        report_warning(__FILE__, __LINE__, "line style %d is unknown; the line is drawn solid",
                       known);
        known = SOLID;
    }
    *device_style = style_split(&known, changed);
}

std::int32_t pen_width_switch() {
    return pen.options.notify_bits & 1;
}

void pen_sent_width_set(std::int32_t width) {
    pen.pen.sent_width = width;
}

void pen_set_width(const std::int32_t* width_class) {
    const std::int32_t width = *width_class >= 0 && *width_class <= 2 ? *width_class : 0;
    if (device_is_open() != 0) {
        if (pen.options.table_mode == 1) attr_from_table(width);
        return;
    }
    if (pen.options.notify_switch != 0 && (pen.options.notify_bits & 1) != 0 &&
        (width != pen.pen.sent_width || pen.pen.caching == 0)) {
        noop_hook_w(&width);
        pen.pen.sent_width = width;
    }
}

void pen_set_all(const std::int32_t* colour, const std::int32_t* style,
                 const std::int32_t* width_class) {
    pen_set_colour(colour);
    pen_set_line_style(style);
    pen_set_width(width_class);
}

void pen_cache_set(std::int32_t colour, std::int32_t style, std::int32_t width_class) {
    pen.pen.sent_colour = colour;
    pen.pen.sent_style = style;
    pen.pen.sent_width = width_class;
    pen.pen.caching = 1;
    pen.pen.colour_bypass = 0;
}
void pen_cache_set_ref(const std::int32_t* colour, const std::int32_t* style,
                       const std::int32_t* width_class) {
    pen_cache_set(*colour, *style, *width_class);
}
void pen_cache_off() {
    pen.pen.caching = 0;
    pen.pen.colour_bypass = 0;
}
void pen_cache_off_ref() {
    pen_cache_off();
}
void pen_colour_bypass_on() {
    pen.pen.colour_bypass = 1;
}
void pen_colour_bypass_off() {
    pen.pen.colour_bypass = 0;
}

void pen_style_check(std::int32_t* changed) {
    *changed = 0;
    const std::int32_t requested = pen.pen.requested_style;
    if (pen.pen.software_styles != 0 || requested <= SOLID ||
        line_style_is_software(&requested) != 0 || device_option_word_c_get() != 0)
        return;
    *changed = 1;
    if (device_is_open() == 0) noop_hook_f(&SOLID);
    pen.pen.current_style = requested;
}

void pen_style_reset(const std::int32_t* changed) {
    if (*changed == 0) return;
    pen.pen.current_style = SOLID;
    if (device_is_open() == 0) noop_hook_f(&pen.pen.requested_style);
}
