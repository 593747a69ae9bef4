// The fit of one view's window into the device's extents (a scale and a 2D offset, for a device
// that applies the viewing itself), and the display state of a slot: not current, current and
// shown as it stands, current with a redraw due, and so on. The display pipeline and the device
// output of the views ask these before they send a view.
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

// Centres are halfway between the ends.
constexpr double HALF = 0.5;

struct ViewFit {
    double scale = 1.0;
    double offset[2] = {0.0, 0.0};
    double spare[2] = {0.0, 0.0};  // cleared with the fit, read by no one here
    std::int32_t valid = 1;
    std::int32_t fitted_slot = 0;  // 0: no slot is fitted
    std::int32_t enabled = 0;      // set only by the enable routines
    std::int32_t extra_flag = 0;   // set only by view_fit_extra_flag_set
};
constinit ViewFit fit;

constexpr std::int32_t FLAG_SHOWN = 1;    // the slot is the current view
constexpr std::int32_t FLAG_AS_IS = 2;    // shown as it stands (or fitted)
constexpr std::int32_t FLAG_REDRAW = 4;   // a redraw is due
constexpr std::int32_t FLAG_FURTHER = 8;  // a further redraw reason

// The scale that fits a span of the window into the matching span of the extents; an empty span
// gives none (0), so that the other axis decides.
double span_ratio(double extent_span, double window_span) {
    return window_span == 0.0 ? 0.0 : extent_span / window_span;  // exact: an empty window axis
}

}  // namespace

void view_fit_compute(std::int32_t, const double window[4], double rectangle_out[4],
                      double* scale_out, double offset_out[2]) {
    double e[4];
    device_extents_get(e);
    const double sx = span_ratio(e[1] - e[0], window[1] - window[0]);
    const double sy = span_ratio(e[3] - e[2], window[3] - window[2]);
    // The smaller ratio fits both axes (y on a tie); a window empty on one axis fits the other,
    // one empty on both keeps scale 1.
    double m = sy <= sx ? sy : sx;
    if (sx == 0.0 || sy == 0.0) m = sx == 0.0 ? sy : sx;  // exact: the empty axes above
    if (m == 0.0) m = 1.0;                                // exact: both axes empty
    const double cx = HALF * (e[0] + e[1]), cy = HALF * (e[2] + e[3]);
    rectangle_out[0] = cx - m * HALF * (window[1] - window[0]);
    rectangle_out[1] = cx + m * HALF * (window[1] - window[0]);
    rectangle_out[2] = cy - m * HALF * (window[3] - window[2]);
    rectangle_out[3] = cy + m * HALF * (window[3] - window[2]);
    *scale_out = m;
    offset_out[0] = cx - m * HALF * (window[0] + window[1]);
    offset_out[1] = cy - m * HALF * (window[2] + window[3]);
}

void view_fit_set(std::int32_t slot, const double window[4], double rectangle_out[4]) {
    view_fit_compute(slot, window, rectangle_out, &fit.scale, fit.offset);
    fit.fitted_slot = slot;
    fit.valid = 1;
}

void view_fit_enable(std::int32_t flag) {
    fit.enabled = flag != 0;
    if (flag == 0) {
        view_fit_reset();
        return;
    }
    std::int32_t current = 0;
    view_get_current(&current);
    double window[4], rectangle[4];
    view_device_window_get(current, window);
    view_fit_set(current, window, rectangle);
}
void view_fit_enable_ref(const std::int32_t* flag) {
    view_fit_enable(*flag);
}

void view_fit_reset() {
    fit.scale = 1.0;
    fit.offset[0] = fit.offset[1] = 0.0;
    fit.spare[0] = fit.spare[1] = 0.0;
    fit.valid = 1;
    fit.fitted_slot = 0;
}

void view_fit_follow_current() {
    if (device_does_viewing() == 0 || fit.fitted_slot == 0) return;
    view_get_current(&fit.fitted_slot);
}
void view_fit_follow_current_b() {
    view_fit_follow_current();
}

void view_fit_scale_get(const void*, double* scale_out) {
    *scale_out = fit.scale;
}

void view_fit_get(const std::int32_t* slot, double out[3]) {
    const bool fitted = view_display_state(*slot) != 0;
    out[0] = fitted ? fit.scale : 1.0;
    out[1] = fitted ? fit.offset[0] : 0.0;
    out[2] = fitted ? fit.offset[1] : 0.0;
}

std::int32_t view_fit_enable_set(std::int32_t flag) {
    fit.enabled = flag != 0;
    return fit.enabled;
}
std::int32_t view_fit_enable_set_ref(const std::int32_t* flag) {
    return view_fit_enable_set(*flag);
}
std::int32_t view_fit_enable_set_ref_b(const std::int32_t* flag) {
    return view_fit_enable_set(*flag);
}
std::int32_t view_fit_enable_set_ref_c(const std::int32_t* flag) {
    return view_fit_enable_set(*flag);
}
std::int32_t view_fit_disable() {
    return view_fit_enable_set(0);
}
void view_fit_extra_flag_set(std::int32_t value) {
    fit.extra_flag = value;
}

std::int32_t view_display_flags(std::int32_t slot) {
    std::int32_t current = 0;
    view_get_current(&current);
    std::int32_t flags = slot == current || slot == -2 ? FLAG_SHOWN : 0;
    const display_pipeline_words& words = display_pipeline_state();
    if (graphics_enabled() == 0) return flags | (words.view_state == 1 ? FLAG_AS_IS : 0);
    std::int32_t device_viewing = 0;
    view_device_viewing_get(&device_viewing);
    if (device_viewing != 0) {
        const bool redraw =
            words.pending_redraw != 0 && (fit.enabled != 0 || words.view_state == 1);
        if (redraw) flags |= FLAG_REDRAW;
        if (fit.enabled != 0 && !redraw) flags |= FLAG_AS_IS;
        return flags;
    }
    if (words.view_state == 1) flags |= FLAG_AS_IS;
    if (words.pending_redraw != 0) flags |= FLAG_REDRAW;
    if (words.second_flag != 0 || fit.extra_flag != 0) flags |= FLAG_FURTHER;
    return flags;
}

std::int32_t view_display_state(std::int32_t slot) {
    const std::int32_t flags = view_display_flags(slot);
    if ((flags & FLAG_SHOWN) == 0) return 0;
    if ((flags & FLAG_AS_IS) != 0) return (flags & FLAG_FURTHER) != 0 ? -1 : 1;
    return (flags & FLAG_REDRAW) != 0 ? -2 : 0;
}
std::int32_t view_display_state_ref(const std::int32_t* slot) {
    return view_display_state(*slot);
}
std::int32_t view_display_state_current() {
    return view_display_state(-2) != 0 ? 1 : 0;
}
void view_display_state_current_out(std::int32_t* out) {
    *out = view_display_state_current();
}
