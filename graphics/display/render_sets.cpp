// What the display side keeps for the render sessions of compound entities.
#include "graphics/display/render_sets.h"

#include <algorithm>
#include <array>

#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/device.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"

namespace {
// The session mode in which the display draws nothing.
constexpr std::int32_t SESSION_MODE_NO_GRAPHICS = 4;

// The four words have separate lifetimes: view_update_start clears only the update bytes,
// view_refresh_take clears only the refresh mark, and the device-render word and the binding pair
// stay until they are set again.
struct per_view {
    std::array<std::uint8_t, VIEW_UPDATE_BYTES> update{};
    std::int32_t device_render = 0;
    std::int32_t binding_pair[2] = {};
    std::int32_t refresh = 0;
};

struct render_state {
    std::array<render_set, RENDER_SET_COUNT> sets;
    std::vector<entity_tag> setup_marks;  // views marked for set-up, in the order marked
    std::array<std::uint8_t, DISPLAY_OPTION_FLAGS> option_flags{};
    // One element more than there are slots, so that a view number serves as the index unchanged;
    // element 0 stays unused because view_of refuses view 0.
    std::array<per_view, VIEW_SLOT_COUNT + 1> views{};
    std::int32_t definition_switch = 0;
    entity_tag current_definition = 0;
    std::int32_t record_changes = 0;
    view_list_callback callback_a = nullptr, callback_b = nullptr;
    display_group_record group;
};
// The state is built on the first call, so a call made while other static objects are still being
// initialised finds it ready.
render_state& state() {
    static render_state s;
    return s;
}

bool valid_set(std::int32_t set) {
    return set >= 0 && set < RENDER_SET_COUNT;
}
// Null for a number outside 1 to VIEW_SLOT_COUNT; because of it the setters below ignore such a
// view and the getters hand out zeros.
per_view* view_of(std::int32_t view) {
    return view >= 1 && view <= VIEW_SLOT_COUNT ? &state().views[static_cast<std::size_t>(view)]
                                                : nullptr;
}
}  // namespace

void render_set_create(std::int32_t set) {
    render_set_free(set);
}
// entities and owners grow in step, so index k of one belongs to index k of the other; an entity
// added twice is kept twice. Only definitions is free of repeats. Adding (10, 7), (11, 7), (12, 9)
// leaves owners 7, 7, 9 and definitions 7, 9.
void render_set_add(std::int32_t set, entity_tag entity, entity_tag owner) {
    if (!valid_set(set)) return;
    render_set& s = state().sets[static_cast<std::size_t>(set)];
    s.entities.push_back(entity);
    s.owners.push_back(owner);
    if (std::find(s.definitions.begin(), s.definitions.end(), owner) == s.definitions.end())
        s.definitions.push_back(owner);
}
void render_set_free(std::int32_t set) {
    if (!valid_set(set)) return;
    render_set& s = state().sets[static_cast<std::size_t>(set)];
    s.entities.clear();
    s.owners.clear();
    s.definitions.clear();
}
// The reference is to the live set, so a later add or free shows through it and may invalidate
// iterators taken from its vectors. A number out of range gives a shared set that stays empty.
const render_set& render_set_get(std::int32_t set) {
    static const render_set none;
    return valid_set(set) ? state().sets[static_cast<std::size_t>(set)] : none;
}
bool render_set_empty(std::int32_t set) {
    return render_set_get(set).entities.empty();
}

void display_option_flags_get(std::uint8_t out[DISPLAY_OPTION_FLAGS]) {
    std::copy(state().option_flags.begin(), state().option_flags.end(), out);
}
void display_option_flag_set(std::int32_t flag, std::uint8_t value) {
    // Flags count from 1 and the array from 0: flag 5 goes to element 4, and flags 0 and 6 are
    // ignored.
    if (flag >= 1 && flag <= DISPLAY_OPTION_FLAGS)
        state().option_flags[static_cast<std::size_t>(flag - 1)] = value;
}

void view_update_bytes_get(std::int32_t view, std::uint8_t out[VIEW_UPDATE_BYTES]) {
    // Zeros go in first, so that an unknown view yields six defined bytes instead of whatever the
    // caller's array held.
    std::fill(out, out + VIEW_UPDATE_BYTES, 0);
    if (const per_view* v = view_of(view)) std::copy(v->update.begin(), v->update.end(), out);
}
void view_update_byte_set(std::int32_t view, std::int32_t byte, std::uint8_t value) {
    if (per_view* v = view_of(view); v != nullptr && byte >= 1 && byte <= VIEW_UPDATE_BYTES)
        v->update[static_cast<std::size_t>(byte - 1)] = value;
}
void view_update_start(std::int32_t view) {
    if (per_view* v = view_of(view)) v->update.fill(0);
}
std::int32_t view_device_render_get(std::int32_t view) {
    const per_view* v = view_of(view);
    return v != nullptr ? v->device_render : 0;
}
void view_device_render_set(std::int32_t view, std::int32_t word) {
    if (per_view* v = view_of(view)) v->device_render = word;
}
void view_binding_pair_get(std::int32_t view, std::int32_t pair_out[2]) {
    const per_view* v = view_of(view);
    pair_out[0] = v != nullptr ? v->binding_pair[0] : 0;
    pair_out[1] = v != nullptr ? v->binding_pair[1] : 0;
}
void view_binding_pair_set(std::int32_t view, const std::int32_t pair[2]) {
    if (per_view* v = view_of(view)) {
        v->binding_pair[0] = pair[0];
        v->binding_pair[1] = pair[1];
    }
}
void view_refresh_request(std::int32_t view) {
    if (per_view* v = view_of(view)) v->refresh = 1;
}
// Reading the mark also clears it: several requests before one take count as one, and a second
// take returns 0 until a new request.
std::int32_t view_refresh_take(std::int32_t view) {
    per_view* v = view_of(view);
    if (v == nullptr) return 0;
    const std::int32_t marked = v->refresh;
    v->refresh = 0;
    return marked;
}

void definition_pass_switch_set(std::int32_t on) {
    state().definition_switch = on;
}
std::int32_t definition_pass_switch_get() {
    return state().definition_switch;
}
void current_definition_set(entity_tag definition) {
    state().current_definition = definition;
}
entity_tag current_definition_get() {
    return state().current_definition;
}

std::int32_t display_list_recording() {
    if (device_is_open() != 0) return 0;
    std::int32_t view = 0;
    view_get_current(&view);
    return view >= 1 && view <= VIEW_SLOT_COUNT && display_record_table_size_get(view).capacity > 0
               ? 1
               : 0;
}
void record_changes_open() {
    ++state().record_changes;
}
void record_changes_close() {
    // A close without an open leaves the depth at 0, so it cannot cancel out a later open.
    if (state().record_changes > 0) --state().record_changes;
}
std::int32_t record_changes_depth() {
    return state().record_changes;
}
void view_record_refresh(std::int32_t view, entity_tag entity) {
    display_record record = {};
    if (display_record_find(view, entity, &record) == 0) return;
    std::int32_t result = 0;
    display_record_update_entity({view, &record, record.value, &result});
}
std::int32_t graphics_output_active() {
    return get_session_mode() != SESSION_MODE_NO_GRAPHICS ? 1 : 0;
}
void kernel_segment_erase(std::int32_t segment) {
    display_segment_erase(&segment);
}

void view_list_callbacks_set(view_list_callback a, view_list_callback b) {
    state().callback_a = a;
    state().callback_b = b;
}
void view_list_callback_a_call(std::int32_t view, const std::int32_t* entities,
                               std::int32_t count) {
    if (state().callback_a != nullptr) state().callback_a(view, entities, count);
}
void view_list_callback_b_call(std::int32_t view, const std::int32_t* entities,
                               std::int32_t count) {
    if (state().callback_b != nullptr) state().callback_b(view, entities, count);
}

void display_list_group_record(const entity_tag* entities, std::int32_t n, std::int32_t device,
                               std::int32_t own_list) {
    display_group_record& group = state().group;
    // The list replaces that of the last session, and max turns a negative count into an empty
    // list. The session is counted even when its list is empty.
    group.entities.assign(entities, entities + std::max(n, 0));
    group.device = device;
    group.own_list = own_list;
    ++group.count;
}
const display_group_record& display_group_record_get() {
    return state().group;
}

namespace {
constinit std::int32_t device_draws = 0;
}  // namespace
std::int32_t render_batch_device_draw(std::int32_t form_a, std::int32_t form_b,
                                      std::int32_t form_c) {
    // Counted before the run, so the count covers a draw whatever result the run returns.
    ++device_draws;
    return render_batch_run(nullptr, 0, PASS_DRAW, form_a, form_b, form_c, 0);
}
std::int32_t render_batch_device_draws() {
    return device_draws;
}

void view_setup_mark(entity_tag view) {
    // 0 and a tag already marked are left out, so each view stands in the list at most once.
    if (view != 0 && view_setup_marked(view) == 0) state().setup_marks.push_back(view);
}
std::int32_t view_setup_marked(entity_tag view) {
    const std::vector<entity_tag>& marks = state().setup_marks;
    return std::find(marks.begin(), marks.end(), view) != marks.end() ? 1 : 0;
}
void view_setup_mark_clear(entity_tag view) {
    std::vector<entity_tag>& marks = state().setup_marks;
    // remove moves the kept marks forward in their order and erase cuts off the rest; without a
    // mark for the view nothing changes.
    marks.erase(std::remove(marks.begin(), marks.end(), view), marks.end());
}
