// View windows and device mapping (view_windows.h).
#include "graphics/display/view_windows.h"

#include <algorithm>
#include <cstdint>

#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "occurrence/coord_frames.h"
#include "runtime/hooks.h"

namespace {
// The secondary display mode in which the host's hooks are not asked and windows take the
// device's aspect.
constexpr std::int32_t SECONDARY_MODE_OWN_DEVICE = 2;
// A device whose height over width is above this is taller than wide.
constexpr double DEVICE_ASPECT_THRESHOLD = 1.0;

// The hooks, the stored sizes and the limits shared by the routines below. The stored size is kept
// apart from the size hook, so it is there again once the hook is removed or passed by.
struct view_windows_module {
    device_size_hook size_hook;
    device_pixel_mapping_hook mapping_hook;
    std::int32_t device_size[2];
    double device_extents[4];  // as the device set-up stores them
    double display_area[4];    // the display area limits of the view support
};
// Constant initialisation puts these values in place before any dynamic initialiser runs, so a
// hook or size set during start-up is not overwritten later.
constinit view_windows_module view_windows = {
    .size_hook = nullptr,
    .mapping_hook = nullptr,
    .device_size = {0, 0},
    .device_extents = {-3.0, 3.0, -2.0, 2.0},
    .display_area = {-DEVICE_RANGE_HALF, DEVICE_RANGE_HALF, -DEVICE_RANGE_HALF, DEVICE_RANGE_HALF},
};

bool hooks_apply() {
    return secondary_mode_get() != SECONDARY_MODE_OWN_DEVICE;
}

// Height over width of the device; a device without width or height counts as square.
double device_aspect() {
    std::int32_t size[2];
    device_size_get(size);
    // This also covers the stored size before any device_size_store, which is 0 by 0, and keeps
    // the division below from a zero width.
    if (size[0] <= 0 || size[1] <= 0) return 1.0;
    return static_cast<double>(size[1]) / static_cast<double>(size[0]);
}

// The 2D point (x, y) unscaled through the common view block.
void unscale(double x, double y, double out[3]) {
    const double in[3] = {x, y, 0.0};
    point_2d_unscale(in, out);
}
}  // namespace

void device_size_hook_set(device_size_hook hook) {
    view_windows.size_hook = hook;
}
// Independent of the size hook: with only a size hook set, device_pixel_mapping_get still computes
// the mapping itself, from the hook's size.
void device_pixel_mapping_hook_set(device_pixel_mapping_hook hook) {
    view_windows.mapping_hook = hook;
}
void device_size_store(const std::int32_t size[2]) {
    view_windows.device_size[0] = size[0];
    view_windows.device_size[1] = size[1];
}

void device_size_get(std::int32_t size_out[2]) {
    if (hooks_apply() && view_windows.size_hook != nullptr) {
        view_windows.size_hook(size_out);
        return;
    }
    size_out[0] = view_windows.device_size[0];
    size_out[1] = view_windows.device_size[1];
}
void device_size_get_ref(std::int32_t size_out[2]) {
    device_size_get(size_out);
}

// Fits the device range to the device's aspect, unscales its corners and stretches them over the
// pixels. For 1000 by 500 the half extents are 32000 and 16000; where unscaling changes nothing,
// the scales are 1000 / 64000 = 0.015625 and -0.015625 and the offsets 500 and 250.
void device_pixel_mapping_get(double mapping_out[4]) {
    if (hooks_apply() && view_windows.mapping_hook != nullptr) {
        view_windows.mapping_hook(mapping_out);
        return;
    }
    std::int32_t size[2];
    device_size_get(size);
    const double a = device_aspect();
    // The longer side keeps the full half range and the shorter one shrinks, so a view unit covers
    // as many pixels across as down before unscaling.
    const double hx = a > DEVICE_ASPECT_THRESHOLD ? DEVICE_RANGE_HALF / a : DEVICE_RANGE_HALF;
    const double hy = a > DEVICE_ASPECT_THRESHOLD ? DEVICE_RANGE_HALF : DEVICE_RANGE_HALF * a;
    double p[3], q[3];
    // p is the upper right corner and q the lower left one; the offsets below rely on this.
    unscale(hx, hy, p);
    unscale(-hx, -hy, q);
    // The unscaled device range has extent in both axes (hx and hy are never 0): no divisor is 0.
    const double x_scale = static_cast<double>(size[0]) / (p[0] - q[0]);
    // Negative because y grows upwards in view units while pixel rows grow downwards.
    const double y_scale = -(static_cast<double>(size[1]) / (p[1] - q[1]));
    mapping_out[0] = x_scale;
    mapping_out[1] = y_scale;
    // The offsets put the left edge q[0] on column 0 and the top edge p[1] on row 0.
    mapping_out[2] = -x_scale * q[0];
    mapping_out[3] = -y_scale * p[1];
}
void device_pixel_mapping_get_ref(double mapping_out[4]) {
    device_pixel_mapping_get(mapping_out);
}

// The fit comes before the unscaling, since the common view block may scale x and y differently
// and the aspect belongs to the viewport as set.
void view_window_world(std::int32_t slot, double window_out[4]) {
    double v[4];
    view_get_viewport(&slot, v);
    if (secondary_mode_get() == SECONDARY_MODE_OWN_DEVICE) {
        const double a = device_aspect();
        if (a > DEVICE_ASPECT_THRESHOLD) {
            // A tall device narrows x: at 500 by 1000 the aspect is 2, so -100 to 100 becomes -50
            // to 50 about the same centre.
            const double mid = 0.5 * (v[0] + v[1]), half = 0.5 * (v[1] - v[0]) / a;
            v[0] = mid - half;
            v[1] = mid + half;
        } else {
            // A wide device narrows y instead: at 1000 by 500 the aspect is 0.5 and -100 to 100
            // becomes -50 to 50. An aspect of exactly 1 also comes here and changes nothing.
            const double mid = 0.5 * (v[2] + v[3]), half = 0.5 * (v[3] - v[2]) * a;
            v[2] = mid - half;
            v[3] = mid + half;
        }
    }
    double low[3], high[3];
    // Two opposite corners are enough, as each unscaled point supplies one x and one y side.
    unscale(v[0], v[2], low);
    unscale(v[1], v[3], high);
    window_out[0] = low[0];
    window_out[1] = high[0];
    window_out[2] = low[1];
    window_out[3] = high[1];
}
void view_window_world_ref(const std::int32_t* slot, double window_out[4]) {
    view_window_world(*slot, window_out);
}
void view_window_world_ref_b(const std::int32_t* slot, double window_out[4]) {
    view_window_world(*slot, window_out);
}

void window_centre(const double window[4], double point_out[3]) {
    point_out[0] = 0.5 * (window[0] + window[1]);
    point_out[1] = 0.5 * (window[2] + window[3]);
    point_out[2] = 0.0;
}
void box_centre(const double box[6], double point_out[3]) {
    for (int axis = 0; axis < 3; ++axis)
        point_out[axis] = 0.5 * (box[2 * axis] + box[2 * axis + 1]);
}
void window_copy(const double window[4], double window_out[4]) {
    std::copy(window, window + 4, window_out);
}
void window_to_box(const double window[4], double box_out[6]) {
    std::copy(window, window + 4, box_out);
    // The depth is symmetric about 0, so box_centre of this box gives the same point as
    // window_centre of the window.
    box_out[4] = -WINDOW_BOX_DEPTH;
    box_out[5] = WINDOW_BOX_DEPTH;
}

// Each side is tested on its own, and a 1 is set only over a 0, so a 2 is never lowered. With a
// clip of 0 to 10 on both axes, (-5, 4, 12, 14) gives 1 in the x pass, then 2 in the y pass, and
// ends as (0, 4, 10, 10).
std::int32_t window_clip(const double clip[4], double window[4]) {
    std::int32_t result = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int low = 2 * axis, high = low + 1;
        if (window[low] < clip[low]) {
            window[low] = clip[low];
            if (result == 0) result = 1;
        } else if (window[low] >= clip[high]) {
            window[low] = clip[high];
            result = 2;
        }
        if (window[high] > clip[high]) {
            window[high] = clip[high];
            if (result == 0) result = 1;
        } else if (window[high] <= clip[low]) {
            // A window wholly below the clip first had its low side raised with result 1; this
            // turns that into 2 and collapses it, as -4 to -2 against 0 to 10 becomes 0 to 0.
            window[high] = clip[low];
            result = 2;
        }
    }
    return result;
}
std::int32_t window_clip_ref(const double clip[4], double window[4]) {
    return window_clip(clip, window);
}

void device_extents_get(double out[4]) {
    std::copy(view_windows.device_extents, view_windows.device_extents + 4, out);
}
void device_extents_set(const double extents[4]) {
    std::copy(extents, extents + 4, view_windows.device_extents);
}
void display_area_limits_get(double out[4]) {
    std::copy(view_windows.display_area, view_windows.display_area + 4, out);
}
// Takes effect from the next window_map_clipped, which reads these limits on each call.
void display_area_limits_set(const double limits[4]) {
    std::copy(limits, limits + 4, view_windows.display_area);
}

// mapped_out must not share storage with target: the high side is computed from target[low] after
// mapped_out[low] may have been written.
void window_map_clipped(const double limits[4], const double source[4], const double target[4],
                        std::int32_t* status_out, double mapped_out[4]) {
    // The limits no wider than the display area.
    const double* area = view_windows.display_area;
    const double l[4] = {std::max(limits[0], area[0]), std::min(limits[1], area[1]),
                         std::max(limits[2], area[2]), std::min(limits[3], area[3])};
    // Copied first, so sides within the limits keep the target's values and a source outside
    // leaves the whole target as the answer.
    std::copy(target, target + 4, mapped_out);
    // The comparisons are strict, so a source that merely touches a limit is outside.
    const bool overlaps =
        source[1] > l[0] && source[0] < l[1] && source[3] > l[2] && source[2] < l[3];
    if (!overlaps) {
        *status_out = 2;
        return;
    }
    *status_out = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int low = 2 * axis, high = low + 1;
        // The source overlaps the limits, so it has extent on this axis.
        const double width = source[high] - source[low], span = target[high] - target[low];
        if (source[low] < l[low]) {
            // The part cut off, as a share of the source's width, is taken off the target. A
            // source of -2 to 0 cut at -1 loses 1 / 2, so a target of 0 to 10 starts at 5.
            mapped_out[low] = target[low] + (l[low] - source[low]) / width * span;
            *status_out = 1;
        }
        if (source[high] > l[high]) {
            // Measured from the low side of the uncut source, so a cut there does not shift this
            // one: -4 to 4 cut at 3 gives 7 / 8 of a span of 10, which is 8.75.
            mapped_out[high] = target[low] + (l[high] - source[low]) / width * span;
            *status_out = 1;
        }
    }
}
