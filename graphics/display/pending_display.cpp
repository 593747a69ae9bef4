// The display modules still to come: no graphics context carries an anchor entity yet, the
// display switch and the refresh status are plain words that their setters store, no view is
// set up or redisplayed, and no entity has a box in a view's 2D terms yet.
#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/render_batch.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/kernel/kernel.h"

static constinit struct {
    std::int32_t switch_word = 0;     // the display switch
    std::int32_t refresh_status = 0;  // what every refresh reports
} display_pending;

void model_anchor_find(std::uint32_t* tag_out) {
    *tag_out = 0;
}

void display_refresh_status(std::int32_t* status_out) {
    *status_out = display_pending.refresh_status;
}
void display_refresh_status_set(std::int32_t status) {
    display_pending.refresh_status = status;
}

std::int32_t display_switch_get() {
    return display_pending.switch_word;
}
void display_switch_set(std::int32_t word) {
    display_pending.switch_word = word;
}

void entity_views_redisplay(entity_tag, std::int32_t, std::int32_t) {}
// Boxes of member groups are not drawn until the box display is built.
void display_member_box(const entity_tag*, const std::int32_t*, const std::int32_t*) {}

// ---- For the accessor layers: no display keeps a default set yet ---------------------------
void class53_display_setup(const std::uint32_t*, const double*, const std::int32_t*) {}
// No view is refreshed or scaled (scale 1) and no instance counts as named.
// The pipeline's words start at a unit 2D map, unit lengths and no pending check; no slot has
// displayed contents or an identifier of its own, and redraws do nothing.
static constinit display_pipeline_words pipeline_words = {
    {1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0};
display_pipeline_words& display_pipeline_state() {
    return pipeline_words;
}
void slot_depth_extent_get(std::int32_t, double* front_out, double* back_out) {
    *front_out = 0.0;
    *back_out = 0.0;
}
// Identifier and state words are kept as stored; no display channel exists, so opening,
// marking and changing channels has nothing to do.
static constinit std::int32_t slot_ids[51] = {};     // by the slot 1 to 50
static constinit std::int32_t slot_states[51] = {};  // by the slot 1 to 50
static bool slot_in_table(std::int32_t slot) {
    return slot >= 1 && slot <= 50;
}
void view_slot_id_get(std::int32_t slot, std::int32_t* out) {
    *out = slot_in_table(slot) ? slot_ids[slot] : 0;
}
void view_slot_id_set(std::int32_t slot, std::int32_t id) {
    if (slot_in_table(slot)) slot_ids[slot] = id;
}
std::int32_t view_slot_state_word_get(std::int32_t slot) {
    return slot_in_table(slot) ? slot_states[slot] : 0;
}
void view_slot_state_word_set(std::int32_t slot, std::int32_t word) {
    if (slot_in_table(slot)) slot_states[slot] = word;
}
void channel_open(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void channel_notice(const std::int32_t*, const std::int32_t*) {}
void channel_mark(std::int32_t, std::int32_t) {}
void channel_change(std::int32_t, std::int32_t) {}
void channel_close() {}
void channel_routine_a(std::int32_t) {}
void channel_routine_b(std::int32_t) {}
void channel_routine_c(std::int32_t) {}
void slot_pair_changed(std::int32_t, std::int32_t, std::int32_t) {}
// Closing a slot forgets its binding.
void view_slot_of_binding_first(const std::int32_t* binding, std::int32_t* slot_out) {
    *slot_out = 0;
    for (std::int32_t slot = 1; slot <= 50 && *slot_out == 0; ++slot)
        if (view_binding_word_get(slot) == *binding) *slot_out = slot;
}
void view_slot_close(const std::int32_t* slot, std::int32_t* status_out) {
    view_binding_word_set(*slot, 0);
    *status_out = 0;
}
// A slot's device viewport is its viewport; no slot has device attributes; every entity shows at
// level 1; the switches are off and the device has no front margin.
void slot_device_viewport_get(std::int32_t slot, double out[4]) {
    view_get_viewport(&slot, out);
}
void slot_device_attributes_get(std::int32_t, std::int32_t* word_out, std::uint8_t set_out[64]) {
    *word_out = 0;
    for (int k = 0; k < 64; ++k) set_out[k] = 0;
}
void slot_display_level_get(std::int32_t, std::int32_t* level_out) {
    *level_out = 1;
}
std::int32_t display_level_switch_get() {
    return 0;
}
std::int32_t display_switch_a_get() {
    return 0;
}
std::int32_t display_switch_b_get() {
    return 0;
}
void device_front_margin_query(const std::int32_t*, std::int32_t* answer_out, double* margin_out) {
    *answer_out = 0;
    *margin_out = 0.0;
}
void slot_redraw_a(std::int32_t) {}
void slot_redraw_b(std::int32_t, std::int32_t, std::int32_t, double) {}
void display_reference_point_get(const std::int32_t*, const std::int32_t*, double* point_out) {
    point_out[0] = point_out[1] = 0.0;
}
void display_view_scale_get(const std::int32_t*, double* scale_out) {
    *scale_out = 1.0;
}
void display_init_hook() {}
std::uint8_t instance_name_query(const std::uint32_t*) {
    return 0;
}

// ---- For the text layout: no instance scale is kept ------------------------------------------
void display_instance_scale_set(double) {}

// ---- For the view module: no slot shows a window, no slot belongs to a group, no entity has a
// stored box; bindings, redraws, brackets, passes and activity hooks have nothing to do. A slot
// keeps the list entity it was last bound to, so that its binding can be read back.
std::uint8_t graphics_device_is_open() {
    return device_is_open() != 0 ? 1 : 0;
}
void refresh_bracket_begin() {}
void refresh_bracket_end() {}
void display_change_finish() {}
void slot_display_finish(std::int32_t) {}
void binding_refresh_begin() {}
void binding_refresh_end() {}
static constinit entity_tag slot_lists[51] = {};  // by the slot 1 to 50
void slot_unbind(const std::int32_t* slot) {
    if (slot_in_table(*slot)) slot_lists[*slot] = 0;
}
void slot_bind_list(const std::int32_t* slot, const entity_tag* list) {
    if (slot_in_table(*slot)) slot_lists[*slot] = *list;
}
void slot_list_attach(const std::int32_t*, const entity_tag*) {}
entity_tag slot_bound_list_get(std::int32_t slot) {
    return slot_in_table(slot) ? slot_lists[slot] : 0;
}
void binding_record_update(const std::int32_t*, const entity_tag*, const std::int32_t*,
                           const std::int32_t*, const std::int32_t*, std::int32_t* word_out) {
    *word_out = 0;
}
void slot_binding_update(const std::int32_t*, const std::int32_t*, const entity_tag*) {}
void slot_redraw(const std::int32_t*) {}
void binding_redraw(const std::int32_t*, const entity_tag*, const std::int32_t*,
                    const std::int32_t*, const std::int32_t*, const void*) {}
void binding_follow_up(const std::int32_t*) {}
std::int32_t slot_group_test(std::int32_t, std::int32_t) {
    return 0;
}
void slot_pick_mark(void*, void*, void*, const std::int32_t*) {}
void activity_tag_hook(std::int32_t, std::uint32_t) {}
void status_text_with_entity_name(const char*, std::uint32_t) {}
std::uint8_t box_attr_present(std::uint32_t) {
    return 0;
}
std::uint8_t box_attr_get(box_attr_request) {
    return 0;
}
std::uint8_t box_attr_get_placed(box_attr_request) {
    return 0;
}
void display_scratch_unit_open() {}
void display_transform_load(const double*) {}
void display_pass_a_set(std::uint8_t) {}
void display_pass_b_set(std::uint8_t) {}
void display_pass_c_set(std::uint8_t) {}
std::uint8_t display_pass_d_get() {
    return 0;
}
void interrupted_view_set(const std::int32_t*) {}
void device_view_reset() {}
void view_entity_register(const entity_tag*) {}
void list_entity_display_defaults_set(const entity_tag*) {}
void views_redraw_request() {}
void current_view_store() {}

namespace {
struct RecordingState {
    std::int32_t binding_flag = 0;     // the current display's binding flag
    std::int32_t slot_modes[50] = {};  // the mode query's answer for slots 1 to 50
    std::int32_t recording = 0;        // the recording switch
};
constinit RecordingState recording_state;
}  // namespace
std::int32_t display_binding_flag_get() {
    return recording_state.binding_flag;
}
void display_binding_flag_set(std::int32_t flag) {
    recording_state.binding_flag = flag;
}
std::int32_t view_slot_mode_query(std::int32_t slot) {
    return slot >= 1 && slot <= 50 ? recording_state.slot_modes[slot - 1] : 0;
}
void view_slot_mode_set(std::int32_t slot, std::int32_t mode) {
    if (slot >= 1 && slot <= 50) recording_state.slot_modes[slot - 1] = mode;
}
std::int32_t display_recording_switch_get() {
    return recording_state.recording;
}
void display_recording_switch_set(std::int32_t on) {
    recording_state.recording = on;
}

// ---- For the view refresh: no session view change, and nothing to hand over or save.
std::int32_t session_view_change_pending() {
    return 0;
}
void session_view_hand_over() {}
void view_table_save_current() {}

// ---- For the layout member views ---------------------------------------------------------------
void view_fit_around_entity(std::int32_t, entity_tag, std::int32_t) {}
// Until the pick layer keeps a view state of its own, a slot's view shows in the display state of
// the entity the slot is bound to.
void pick_view_state_words_get(std::int32_t slot, std::int32_t words_out[3]) {
    const auto bound = static_cast<entity_tag>(view_binding_word_get(slot));
    display_attrs_get({bound, &words_out[0], &words_out[1], &words_out[2]});
}
