// The display side's activity for the picking entry points (display_activity.h).
#include "graphics/display/display_activity.h"

#include "graphics/display/viewing.h"

namespace {
// Backs the accessors below. saved_pair is one slot, not a stack: a second save overwrites the
// first, and a restore before any save brings back zeros.
struct activity_state {
    std::int16_t activity = 0;
    std::int32_t layout_drawing = 0;
    std::int32_t window_kind = 0;
    std::int32_t frame_pair[2] = {};
    std::int32_t saved_pair[2] = {};
    std::int32_t binding = 0;
};
// Initialised at compile time, so the zeros are in place before any dynamic initialiser can call
// an accessor.
constinit activity_state activity;
}  // namespace

void display_activity_set(std::int16_t word) {
    activity.activity = word;
}
std::int16_t display_activity_get() {
    return activity.activity;
}
std::int32_t layout_drawing_get() {
    return activity.layout_drawing;
}
void layout_drawing_set(std::int32_t on) {
    activity.layout_drawing = on;
}
std::int32_t window_kind_flag_get() {
    return activity.window_kind;
}
void window_kind_flag_set(std::int32_t on) {
    activity.window_kind = on;
}
void display_frame_pair_get(std::int32_t out[2]) {
    out[0] = activity.frame_pair[0];
    out[1] = activity.frame_pair[1];
}
void display_frame_pair_set(const std::int32_t pair[2]) {
    activity.frame_pair[0] = pair[0];
    activity.frame_pair[1] = pair[1];
}
void display_frame_pair_save() {
    activity.saved_pair[0] = activity.frame_pair[0];
    activity.saved_pair[1] = activity.frame_pair[1];
}
void display_frame_pair_restore() {
    // Copies without clearing the saved pair, so a repeated restore gives the same values until
    // the next save.
    display_frame_pair_set(activity.saved_pair);
}
void view_binding_current_set(std::int32_t value) {
    activity.binding = value;
}
std::int32_t view_binding_current_get() {
    return activity.binding;
}
// Reads the value once, after the view has become current; a later change to the caller's word
// does not reach the binding.
void view_enter(const std::int32_t* view, const std::int32_t* value) {
    view_set_current(view);
    view_binding_current_set(*value);
}
