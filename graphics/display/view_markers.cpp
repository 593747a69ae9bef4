// What the display side keeps for view markers and anchored boxes (view_markers.h).
#include "graphics/display/view_markers.h"

#include "graphics/display/display.h"
#include "graphics/display/view_mapping.h"

namespace {
// Keeps one static record that the display side writes and the marker code reads. Writes through
// the reference from view_marker_state_get show at once in current_view_get, while the callbacks
// are reached only through their set and call functions. The view queries and the box builder
// leave the record untouched.
struct ViewMarkers {
    view_marker_state state = {};
    view_callback_fn callback_a = nullptr;
    view_callback_fn callback_b = nullptr;
};
constinit ViewMarkers view_markers;
}  // namespace

view_marker_state& view_marker_state_get() {
    return view_markers.state;
}

void current_view_get(std::int32_t* view_out) {
    *view_out = view_markers.state.current_view;
}

// A new callback replaces the earlier one, and null turns the call off again.
void view_callback_a_set(view_callback_fn callback) {
    view_markers.callback_a = callback;
}
void view_callback_b_set(view_callback_fn callback) {
    view_markers.callback_b = callback;
}
void view_callback_a_call(std::int32_t view) {
    if (view_markers.callback_a != nullptr) view_markers.callback_a(view);
}
void view_callback_b_call(std::int32_t view) {
    if (view_markers.callback_b != nullptr) view_markers.callback_b(view);
}

// Slot 0 answers 0 even while displayed_slot is 0.
std::int32_t view_shown_get(std::int32_t slot) {
    return slot != 0 && display_pipeline_state().displayed_slot == slot ? 1 : 0;
}

void view_scaled_length(const double* length, double* out) {
    (void)length_div_view_scale(length, out);
}

void box_corners_build(const double anchor[3], const double frame[9], const double* size,
                       double corners[24]) {
    const double half = 0.5 * *size;
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) {
            double v = anchor[c];
            // Bit axis of k picks the side along that frame row: with size 2, an identity frame
            // and anchor 0, k = 5 gives (1, -1, 1). Rows are not normalised, so their length
            // scales the edges.
            for (int axis = 0; axis < 3; ++axis)
                v += ((k >> axis) & 1 ? half : -half) * frame[3 * axis + c];
            corners[3 * k + c] = v;
        }
}
