// The windows of a view slot by type (view_window_types.h).
#include "graphics/display/view_window_types.h"

#include <cmath>
#include <cstring>

#include "graphics/display/device.h"
#include "graphics/display/view_windows.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {

// The state that the setters below write and the window routines read. The slot arrays have one
// element more than there are slots, so a slot number counted from 1 indexes them directly and
// element 0 stays unused.
struct view_window_state {
    double display_window[4] = {-DEVICE_RANGE_HALF, DEVICE_RANGE_HALF, -DEVICE_RANGE_HALF,
                                DEVICE_RANGE_HALF};
    double aperture[4] = {};
    std::int32_t display_switch = 0;
    std::int32_t shown[VIEW_SLOT_COUNT + 1] = {};
    std::int32_t state_bits[VIEW_SLOT_COUNT + 1] = {};
    std::int32_t state_code[VIEW_SLOT_COUNT + 1] = {};
};
view_window_state state;

// Guards the slot arrays: the getters answer 0 for a slot outside the table and the setters drop
// the write, so a bad slot number neither fails nor reaches past the arrays.
bool in_table(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}

// The ratio of two extents; an empty source extent gives 0 (no scale of its own).
double extent_ratio(double target, double source) {
    return source == 0.0 ? 0.0 : std::fabs(target) / std::fabs(source);
}

}  // namespace

void display_window_stored_get(double out[4]) {
    std::memcpy(out, state.display_window, sizeof state.display_window);
}
void display_window_stored_set(const double window[4]) {
    std::memcpy(state.display_window, window, sizeof state.display_window);
}
void pick_aperture_window_set(const double corners[4]) {
    std::memcpy(state.aperture, corners, sizeof state.aperture);
}
// The pick mode is read anew at each call. Since view_window_scale_get takes its target from here,
// a slot's mapping changes as soon as a pick starts or ends.
void display_window_get(double out[4]) {
    if (pick_mode_word_get() == 0) {
        display_window_stored_get(out);
        return;
    }
    // The aperture is kept as x0, x1, y0, y1 but point_2d_unscale takes points, so the values are
    // regrouped: 1, 3, 2, 6 becomes (1, 2) and (3, 6).
    const double lower[3] = {state.aperture[0], state.aperture[2], 0.0};
    const double upper[3] = {state.aperture[1], state.aperture[3], 0.0};
    double a[3], b[3];
    point_2d_unscale(lower, a);
    point_2d_unscale(upper, b);
    out[0] = a[0];
    out[1] = b[0];
    out[2] = a[1];
    out[3] = b[1];
}

std::int32_t view_display_switch_get() {
    return state.display_switch;
}
void view_display_switch_set(std::int32_t on) {
    state.display_switch = on;
}
std::int32_t view_slot_shown_get(std::int32_t slot) {
    return in_table(slot) ? state.shown[slot] : 0;
}
void view_slot_shown_set(std::int32_t slot, std::int32_t shown) {
    if (in_table(slot)) state.shown[slot] = shown;
}
std::int32_t view_state_bits(std::int32_t slot) {
    return in_table(slot) ? state.state_bits[slot] : 0;
}
void view_state_bits_set(std::int32_t slot, std::int32_t bits) {
    if (in_table(slot)) state.state_bits[slot] = bits;
}
std::int32_t view_state_code(std::int32_t slot) {
    return in_table(slot) ? state.state_code[slot] : 0;
}
void view_state_code_set(std::int32_t slot, std::int32_t code) {
    if (in_table(slot)) state.state_code[slot] = code;
}

// One scale serves both axes, so the slot's shape is kept and the tighter axis decides. A world
// window 200 wide and 100 high on a display of 400 by 100 gives 2 and 1, so the scale is 1.
void view_window_scale_get(std::int32_t slot, double out[3]) {
    double v[4], d[4];
    view_window_world(slot, v);
    display_window_get(d);
    double sx = extent_ratio(d[1] - d[0], v[1] - v[0]);
    double sy = extent_ratio(d[3] - d[2], v[3] - v[2]);
    // A window without width or height takes the other axis' scale rather than dividing by zero.
    if (sx == 0.0) sx = sy;
    if (sy == 0.0) sy = sx;
    double s = sx < sy ? sx : sy;
    // Still 0 only when neither axis gave a ratio; 1 then keeps the mapping from collapsing the
    // window to a point.
    if (s == 0.0) s = 1.0;
    out[0] = s;
    out[1] = ((d[0] + d[1]) / 2.0 - (v[0] + v[1]) / 2.0) * s;
    out[2] = ((d[2] + d[3]) / 2.0 - (v[2] + v[3]) / 2.0) * s;
}

std::int32_t view_slot_is_current_shown(std::int32_t slot) {
    std::int32_t current = 0;
    view_get_current(&current);
    return (slot == current && state.display_switch != 0 && view_slot_shown_get(slot) != 0) ? 1 : 0;
}
// With the view-display switch off, even the current view needs the clip once it is shown. A slot
// that is not shown never does.
std::int32_t view_slot_needs_clip(std::int32_t slot) {
    return (view_slot_shown_get(slot) != 0 && view_slot_is_current_shown(slot) == 0) ? 1 : 0;
}

void view_window_mapped(std::int32_t slot, std::int32_t mapped, double out[4]) {
    view_window_world(slot, out);
    if (!mapped) return;
    double scale[3];
    view_window_scale_get(slot, scale);
    out[0] = out[0] * scale[0] + scale[1];
    out[1] = out[1] * scale[0] + scale[1];
    out[2] = out[2] * scale[0] + scale[2];
    out[3] = out[3] * scale[0] + scale[2];
}

// The active slot's display mapping is its window-to-viewport map (x scale, x offset, y offset).
std::int32_t view_window_clip_active(std::int32_t slot, double window[4]) {
    if (view_slot_needs_clip(slot) == 0) return 0;
    // This 1 says only that a clip is due: the window stays as it came, unlike after a 1 from
    // window_clip.
    if (device_does_viewing()) return 1;
    std::int32_t active = 0;
    active_view_slot_get(&active);
    // The identity mapping, which stands when the active slot lies outside the table and has no
    // block to read.
    double block[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
    if (in_table(active)) view_get_block_a(&active, block);
    const double f = block[0], e0 = block[1], e1 = block[3];
    window[0] = window[0] * f + e0;
    window[1] = window[1] * f + e0;
    window[2] = window[2] * f + e1;
    window[3] = window[3] * f + e1;
    // The window must go through the active slot's mapping before this clip, because the clip
    // bounds are the active slot's own world window.
    double clip[4];
    view_window_world(active, clip);
    return window_clip(clip, window);
}

// The type only sets two flags, and no type sets both: a window is plain, mapped or clipped. The
// work is then done in place on out by view_window_mapped and view_window_clip_active.
void view_window_get(std::int32_t slot, std::int32_t type, double out[4]) {
    bool mapped = false, clipped = false;
    switch (type) {
        case 0:
            break;
        case 1: {
            const std::int32_t both = VIEW_STATE_CURRENT | VIEW_STATE_MAPPED;
            // Both bits are required; a slot with only one of them set is clipped.
            mapped = (view_state_bits(slot) & both) == both;
            clipped = !mapped;
            break;
        }
        case 2:
            clipped = view_state_code(slot) <= 0;
            mapped = !clipped;
            break;
        case VIEW_WINDOW_MAPPED_TYPE:
            mapped = true;
            break;
        default:
            clipped = true;
            break;
    }
    view_window_mapped(slot, mapped ? 1 : 0, out);
    // The status is dropped, so a caller cannot tell a narrowed window from one lying outside,
    // which arrives collapsed onto the clip edge.
    if (clipped) (void)view_window_clip_active(slot, out);
}
void view_device_window_get(std::int32_t slot, double out[4]) {
    view_window_get(slot, 0, out);
}
void view_window_get_1(std::int32_t slot, double out[4]) {
    view_window_get(slot, 1, out);
}
void view_window_get_3(std::int32_t slot, double out[4]) {
    view_window_get(slot, 3, out);
}
