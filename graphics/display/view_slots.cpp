// View slot windows (view_slots.h). The slot arrays are indexed by the slot number 1 to 50;
// element 0 of the in-layout flags counts the slots flagged. Every slot number from a caller is
// checked before it indexes anything. The code-table references of the session records are
// pending_display.cpp's until the code tables are built.
#include "graphics/display/view_slots.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "access/access.h"
#include "curves/curves.h"
#include "graphics/display/code_tables.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/layout_views.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/fileunit.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {

constexpr std::int32_t WINDOW_SLOTS = VIEW_SLOT_COUNT;
// The session mode in which any slot without a bound entity may be taken.
constexpr std::int32_t SESSION_ANY_FREE_SLOT = 1;
// The frame size taken for an axis whose drawing-area size is 0.
constexpr double DISPLAY_DEFAULT_FRAME_SIZE = 1.0;
// The starting scale of a fit, above any ratio of a real drawing area.
constexpr double FIT_SCALE_START = 1e11;

// The viewport of a slot that was never given one: the device area's standard window.
constexpr std::array<double, 4> STANDARD_VIEWPORT = {-3, 3, -2, 2};
// Built at compile time because the constinit state below needs a constant initializer and the
// viewports do not start at zero. Element 0 is filled too, though no valid slot number reaches it.
constexpr std::array<std::array<double, 4>, WINDOW_SLOTS + 1> standard_viewports() {
    std::array<std::array<double, 4>, WINDOW_SLOTS + 1> all{};
    for (auto& viewport : all) viewport = STANDARD_VIEWPORT;
    return all;
}

// A slot keeps its entity on one of two sides, and the state says which side counts: shown and
// shown_layout in a windowed state, bound and bound_layout in a kept one. Both sides can be filled
// at once, so readers go through the state, as window_slot_entity does.
struct WindowSlotState {
    std::int32_t state[WINDOW_SLOTS + 1] = {};       // SLOT_FREE .. SLOT_KEPT_REBUILT
    entity_tag shown[WINDOW_SLOTS + 1] = {};         // view entity shown in the slot's window
    entity_tag shown_layout[WINDOW_SLOTS + 1] = {};  // its layout, 0 for none
    entity_tag bound[WINDOW_SLOTS + 1] = {};         // view entity the slot was given to
    entity_tag bound_layout[WINDOW_SLOTS + 1] = {};  // its layout
    // u min, u max, v min, v max in the device area
    std::array<std::array<double, 4>, WINDOW_SLOTS + 1> viewport = standard_viewports();
    std::int32_t in_layout[WINDOW_SLOTS + 1] = {};  // element 0: how many are set
    std::int32_t reuse_cursor = 0;                  // the last slot reused, 0 at start
    std::int32_t members_max = LAYOUT_MEMBERS_SHOWN_MAX;
    std::int32_t bind_state = SLOT_KEPT;  // where a binding in device mode moves its slot
    view_slot_hooks hooks = {nullptr, nullptr};
};
// Constant initialization means the slots are ready before any dynamic initializer runs, so code
// called that early already finds free slots and standard viewports.
constinit WindowSlotState slots;

bool window_slot_valid(std::int32_t slot) {
    return slot >= 1 && slot <= WINDOW_SLOTS;
}
// A range test: it relies on the windowed states having consecutive values from SLOT_SETTLED to
// SLOT_WAITING_REBUILD. A state added between them counts as windowed everywhere in this module.
bool state_windowed(std::int32_t state) {
    return state >= SLOT_SETTLED && state <= SLOT_WAITING_REBUILD;
}
bool state_kept(std::int32_t state) {
    return state == SLOT_KEPT || state == SLOT_KEPT_REBUILT;
}
// Clears the window side alone. The binding, its layout, the viewport and the in-layout flag stay,
// so a slot can lose its window and still be bound. The caller has checked the slot number.
void window_slot_free(std::int32_t slot) {
    slots.state[slot] = SLOT_FREE;
    slots.shown[slot] = 0;
    slots.shown_layout[slot] = 0;
}
// The entity the slot shows, whichever side keeps it in its state.
entity_tag window_slot_entity(std::int32_t slot) {
    if (state_windowed(slots.state[slot])) return slots.shown[slot];
    if (state_kept(slots.state[slot])) return slots.bound[slot];
    return 0;
}
// The count is kept elsewhere, so it is clamped here: the loops that use it index the slot arrays
// up to this value.
std::int32_t window_slots_in_use() {
    return std::clamp(view_slot_count_get(), 0, WINDOW_SLOTS);
}

// ---- Session record layout (little-endian on every host) -------------------------------------
//   bytes 0-3    state word
//   bytes 4-15   shown entity: three words of its code-table reference
//   bytes 16-27  shown layout: the same
void slot_word_put(std::uint8_t* bytes, std::int32_t word) {
    // Shifting the unsigned copy keeps a negative word's bits as they are. The low byte goes
    // first: 0x01020304 is stored as 04 03 02 01.
    const auto w = static_cast<std::uint32_t>(word);
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(w >> (8 * k));
}
std::int32_t slot_word_get(const std::uint8_t* bytes) {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
    return static_cast<std::int32_t>(w);
}
void slot_reference_put(std::uint8_t* bytes, entity_tag entity) {
    std::int32_t words[3] = {};
    // No entity is written as three zero words, which slot_reference_get reads back as a valid
    // empty reference.
    if (entity != 0) code_table_record_resolve(entity, words);
    for (int k = 0; k < 3; ++k) slot_word_put(bytes + 4 * k, words[k]);
}
// The entity of a stored reference; false when the reference names no entity.
bool slot_reference_get(const std::uint8_t* bytes, entity_tag* entity_out) {
    std::int32_t words[3];
    for (int k = 0; k < 3; ++k) words[k] = slot_word_get(bytes + 4 * k);
    *entity_out = 0;
    // An empty reference is a success with entity 0, so a slot without a layout loads normally.
    if (words[0] == 0 && words[1] == 0 && words[2] == 0) return true;
    *entity_out = code_table_record_object(words);
    // On failure the output may still hold the tag of an entity that no longer exists, so callers
    // must look at the result before using it.
    return *entity_out != 0 && entity_exists(entity_out) != 0;
}

}  // namespace

// ---- Slot state ---------------------------------------------------------------------------------

void view_slot_state_set(const std::int32_t* slot, const std::int32_t* state) {
    // An unknown slot or state is ignored without a warning. Otherwise the entity moves to the
    // side the new state reads, so that window_slot_entity still finds it after the change.
    const std::int32_t n = *slot, s = *state;
    if (!window_slot_valid(n) || s < SLOT_FREE || s > SLOT_KEPT_REBUILT) return;
    // Freeing a slot here also drops its binding, which window_slot_free leaves alone.
    if (s == SLOT_FREE) {
        window_slot_free(n);
        slots.bound[n] = 0;
        slots.bound_layout[n] = 0;
        return;
    }
    // From kept to windowed the entity moves over and the binding is emptied, so
    // view_slot_by_binding no longer finds the slot. A change within the same group of states
    // moves nothing.
    if (state_windowed(s) && state_kept(slots.state[n])) {
        slots.shown[n] = slots.bound[n];
        slots.shown_layout[n] = slots.bound_layout[n];
        slots.bound[n] = 0;
        slots.bound_layout[n] = 0;
    } else if (state_kept(s) && state_windowed(slots.state[n])) {
        // The entity that was in the window becomes the binding and replaces whatever was bound
        // before.
        slots.bound[n] = slots.shown[n];
        slots.bound_layout[n] = slots.shown_layout[n];
    }
    slots.state[n] = s;
}
std::int32_t view_slot_state_get(std::int32_t slot) {
    return window_slot_valid(slot) ? slots.state[slot] : SLOT_FREE;
}

void view_slot_bind_member(const std::int32_t* slot, const entity_tag* member,
                           const std::int32_t* device_mode) {
    const std::int32_t n = *slot;
    if (!window_slot_valid(n)) return;
    // The state must change before the member is stored. If a slot showing A is given member B and
    // the bind state is a kept one, view_slot_state_set first copies A into the binding; run
    // afterwards, it would overwrite B with A.
    if (*device_mode != 0) view_slot_state_set(&n, &slots.bind_state);
    slots.bound[n] = *member;
    entity_tag layout = 0;
    entity_ref_attr_get(member, &layout);
    slots.bound_layout[n] = layout;
    // A member without a layout leaves the slot's active view object as it was.
    if (layout != 0) active_view_set(n, layout);
    // Told last, so that the hook sees the new binding and layout.
    view_slot_table_changed(n);
}

std::int32_t view_slot_bind_state_get() {
    return slots.bind_state;
}
void view_slot_bind_state_set(std::int32_t state) {
    // SLOT_FREE is refused as well: a slot bound in that state would report no entity, since
    // window_slot_entity gives 0 for a free slot.
    if (state < SLOT_SETTLED || state > SLOT_KEPT_REBUILT) {
        report_warning(__FILE__, __LINE__, "bind state %d refused", state);
        return;
    }
    slots.bind_state = state;
}

std::int32_t view_kind_is_window(const std::int32_t* slot) {
    return window_slot_valid(*slot) && state_windowed(slots.state[*slot]) ? 1 : 0;
}
std::int32_t view_slot_has_flag(const std::int32_t* slot) {
    // Looks at the window side whatever the state, whereas view_get_flag_by_kind chooses the side
    // by state.
    return window_slot_valid(*slot) && slots.shown_layout[*slot] != 0 ? 1 : 0;
}
std::int32_t view_get_id_by_kind(const std::int32_t* slot) {
    if (!window_slot_valid(*slot)) return 0;
    return static_cast<std::int32_t>(window_slot_entity(*slot));
}
std::int32_t view_get_flag_by_kind(const std::int32_t* slot) {
    if (!window_slot_valid(*slot)) return 0;
    if (state_windowed(slots.state[*slot]))
        return static_cast<std::int32_t>(slots.shown_layout[*slot]);
    if (state_kept(slots.state[*slot])) return static_cast<std::int32_t>(slots.bound_layout[*slot]);
    return 0;
}

// Several slots can hold the same entity, so list_out needs room for WINDOW_SLOTS entries. Slots
// are listed in ascending order, counting both windowed and kept ones.
void view_slots_by_window(entity_tag key, std::int32_t* list_out, std::int32_t* count_out) {
    *count_out = 0;
    // Key 0 has to be excluded because a free slot's entity is also 0 and would match.
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot)
        if (key != 0 && window_slot_entity(slot) == key) list_out[(*count_out)++] = slot;
}
// The lowest matching slot, windowed or kept, or 0 when there is none.
std::int32_t view_slot_by_window(entity_tag key) {
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot)
        if (key != 0 && window_slot_entity(slot) == key) return slot;
    return 0;
}
void view_slot_find_window(entity_tag key, std::int32_t* slot_out, std::int32_t* state_out) {
    *slot_out = 0;
    *state_out = 0;
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot) {
        // Kept slots are passed over here, unlike in view_slot_by_window, so an entity that is
        // merely bound gives slot 0 and state 0.
        if (key == 0 || !state_windowed(slots.state[slot]) || slots.shown[slot] != key) continue;
        *slot_out = slot;
        *state_out = slots.state[slot];
        return;
    }
}
void view_slot_by_binding(const entity_tag* entity, std::int32_t* slot_out) {
    *slot_out = 0;
    // Compares the binding in any state, so a windowed slot that is also bound is found. Entity 0
    // ends the loop at once, as it would match the first unbound slot.
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS && *entity != 0; ++slot)
        if (slots.bound[slot] == *entity) {
            *slot_out = slot;
            return;
        }
}
entity_tag view_slot_bound_entity(std::int32_t slot) {
    return window_slot_valid(slot) ? slots.bound[slot] : 0;
}
entity_tag view_slot_bound_layout(std::int32_t slot) {
    return window_slot_valid(slot) ? slots.bound_layout[slot] : 0;
}
std::int32_t view_slot_in_layout(std::int32_t slot) {
    // The range check also keeps slot 0 from returning the count held in element 0.
    return window_slot_valid(slot) ? slots.in_layout[slot] : 0;
}
void view_slot_in_layout_set(std::int32_t slot, std::int32_t on) {
    if (!window_slot_valid(slot)) return;
    const std::int32_t flag = on != 0 ? 1 : 0;
    // The count changes by the difference between new and old flag: setting a set flag adds 0,
    // clearing it adds -1. This works because flags are stored as 0 or 1, and the count must be
    // updated before the old flag is overwritten.
    slots.in_layout[0] += flag - slots.in_layout[slot];
    slots.in_layout[slot] = flag;
}
std::int32_t view_slots_in_layout_count() {
    return slots.in_layout[0];
}

// ---- Clears -------------------------------------------------------------------------------------

void view_slot_states_clear() {
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot) window_slot_free(slot);
    // With the cursor at 0, the next view_slot_reuse begins its search at slot 1.
    slots.reuse_cursor = 0;
}
void view_slots_release_windows() {
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot)
        if (state_windowed(slots.state[slot])) window_slot_free(slot);
}
void view_slots_keep_all() {
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot) {
        slots.shown[slot] = 0;
        slots.shown_layout[slot] = 0;
        // A bound slot ends up kept whatever its state was, and an unbound one becomes free, so no
        // slot is left windowed.
        slots.state[slot] = slots.bound[slot] != 0 ? SLOT_KEPT_REBUILT : SLOT_FREE;
    }
}
// Slot states and bound layouts are not touched here; layout_slots_reset clears the layouts.
void view_slot_bindings_clear() {
    for (std::int32_t slot = 1; slot <= WINDOW_SLOTS; ++slot) {
        slots.bound[slot] = 0;
        slots.viewport[slot] = STANDARD_VIEWPORT;
    }
}
void layout_slots_reset(std::int32_t mode) {
    // The fill covers element 0, so the count returns to 0 together with the flags.
    std::fill(std::begin(slots.in_layout), std::end(slots.in_layout), 0);
    std::fill(std::begin(slots.bound_layout), std::end(slots.bound_layout), 0);
    slots.members_max = LAYOUT_MEMBERS_SHOWN_MAX;
    // From here view_slot_table_changed does nothing until view_slot_hooks_set installs a hook
    // again. The window_close hook stays in place.
    slots.hooks.view_table_changed = nullptr;
    view_sheet_clear();
    if (mode != 0) view_slots_reset_all();
}

void layout_slot_window_switch(const std::int32_t* slot, const std::int32_t* on) {
    const std::int32_t n = *slot;
    if (!window_slot_valid(n)) return;
    // In the any-free-slot session mode a request to switch on also takes the closing path below.
    if (*on != 0 && get_session_mode() != SESSION_ANY_FREE_SLOT) {
        slots.state[n] = SLOT_SETTLED;
        // The binding is copied, not moved as in view_slot_state_set. Switching off later frees
        // the window side alone, so the same entity can be switched on again.
        slots.shown[n] = slots.bound[n];
        slots.shown_layout[n] = slots.bound_layout[n];
        layout_view_module_tell(n);
        std::int32_t current = 0;
        view_get_current(&current);
        if (current == n) layout_slot_device_window_note(n);
        view_slot_redraw_entities(n, /*mode=*/2);
        return;
    }
    std::int32_t status = 0;
    // The state decides how the slot is let go, so it is tested before window_slot_free resets it.
    // The status of the close is not passed on.
    if (state_windowed(slots.state[n]))
        view_slot_close(&n, &status);
    else
        slot_release_hook(&n);
    window_slot_free(n);
    layout_view_module_tell(n);
}

// ---- Session records ----------------------------------------------------------------------------

void view_slot_save(const std::int32_t* unit, const std::int32_t* slot, std::int32_t* status) {
    *status = 0;
    // Nothing is written for a refused slot, and the status stays 0.
    if (!window_slot_valid(*slot)) {
        report_warning(__FILE__, __LINE__, "view slot %d is not saved: no such slot", *slot);
        return;
    }
    std::uint8_t record[VIEW_SLOT_RECORD_BYTES];
    slot_word_put(record, slots.state[*slot]);
    // The record holds the window side; the binding and its layout are not part of it.
    slot_reference_put(record + 4, slots.shown[*slot]);
    slot_reference_put(record + 16, slots.shown_layout[*slot]);
    const std::int32_t length = VIEW_SLOT_RECORD_BYTES;
    file_unit_write_bytes(unit, &length, record, status);
}

void view_slot_load(const std::int32_t* unit, const std::int32_t* slot, std::int32_t* status) {
    *status = 0;
    std::uint8_t record[VIEW_SLOT_RECORD_BYTES];
    const std::int32_t length = VIEW_SLOT_RECORD_BYTES;
    file_unit_read_bytes(unit, &length, record, status);
    // The slot is checked after the read, so the unit has moved past the record even when the slot
    // number is refused.
    if (*status != 0 || !window_slot_valid(*slot)) return;
    const std::int32_t n = *slot;
    // Freed before the record is judged: a refused state or reference leaves the slot free with a
    // warning and status 0. The binding is not changed.
    window_slot_free(n);
    const std::int32_t state = slot_word_get(record);
    entity_tag shown = 0, layout = 0;
    if (state < SLOT_FREE || state > SLOT_KEPT_REBUILT) {
        report_warning(__FILE__, __LINE__, "view slot %d: stored state %d refused", n, state);
        return;
    }
    // Both references are resolved before anything is stored, so a slot is never left with a state
    // but without its entities.
    if (!slot_reference_get(record + 4, &shown) || !slot_reference_get(record + 16, &layout)) {
        report_warning(__FILE__, __LINE__, "view slot %d: a stored entity reference names nothing",
                       n);
        return;
    }
    slots.state[n] = state;
    slots.shown[n] = shown;
    slots.shown_layout[n] = layout;
}

// ---- Allocation ---------------------------------------------------------------------------------

void view_slot_allocate(std::int32_t* slot_out) {
    // Takes the lowest unbound slot in use; outside the any-free-slot session mode it must also be
    // free. When none qualifies, view_slot_reuse gives up an open window, and the result is 0 if
    // that fails too.
    const bool any_state = get_session_mode() == SESSION_ANY_FREE_SLOT;
    for (std::int32_t slot = 1; slot <= window_slots_in_use(); ++slot) {
        if (slots.bound[slot] != 0 || (!any_state && slots.state[slot] != SLOT_FREE)) continue;
        views_reset(slot);
        *slot_out = slot;
        return;
    }
    *slot_out = view_slot_reuse();
}

// Takes windows in turn, starting after the last one reused, so that the same slot is not given up
// each time. Returns 0 when no slot in use qualifies.
std::int32_t view_slot_reuse() {
    const std::int32_t count = window_slots_in_use();
    if (count == 0) return 0;
    std::int32_t slot = slots.reuse_cursor;
    for (std::int32_t step = 0; step < count; ++step) {
        // With 4 slots in use and the cursor at 2 the order is 3, 4, 1, 2. A cursor beyond a count
        // that has since shrunk also wraps to 1.
        slot = slot >= count ? 1 : slot + 1;
        // A window that belongs to a layout is not given up.
        if (!state_windowed(slots.state[slot]) || slots.shown_layout[slot] != 0) continue;
        slots.reuse_cursor = slot;
        // The hook runs before views_reset, while the slot still has its view to close.
        if (slots.hooks.window_close != nullptr) slots.hooks.window_close(slot);
        views_reset(slot);
        return slot;
    }
    return 0;
}

void view_slot_first_unbound(std::int32_t* slot_out) {
    *slot_out = 0;
    for (std::int32_t slot = 1; slot <= window_slots_in_use(); ++slot) {
        std::int32_t binding = 0;
        // Unbound here means that the slot's binding word is 0, not that its entry in slots.bound
        // is empty.
        view_get_binding(&slot, &binding);
        if (binding != 0) continue;
        *slot_out = slot;
        return;
    }
}

// ---- Viewports and fitting ----------------------------------------------------------------------

void view_get_viewport(const std::int32_t* slot, double out[4]) {
    // A slot number out of range reads the standard viewport, whereas view_set_viewport ignores
    // such a slot.
    const auto& viewport = window_slot_valid(*slot) ? slots.viewport[*slot] : STANDARD_VIEWPORT;
    std::copy(viewport.begin(), viewport.end(), out);
}
void view_set_viewport(const std::int32_t* slot, const double viewport[4]) {
    if (!window_slot_valid(*slot)) return;
    std::copy(viewport, viewport + 4, slots.viewport[*slot].begin());
    view_mark_changed(*slot);
}

// Widens the box in place to the drawing area's proportions and gives the scale that fits it. For
// an area of 6 by 4 by 4 and a box of 0..3, 0..1, 0..2 the ratios are 2, 4 and 2, so the scale is
// 2; x stays 0..3 and y becomes -0.5..1.5, which is 4 / 2 high.
void view_window_fit_box(double box[6], double* scale_out) {
    const std::int32_t frame_type = 0;
    std::int32_t frame_box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_frame_get_ref(&frame_type, frame_box, frame);
    // The drawing area's width, height and depth are the frame's first three values.
    double size[3];
    for (int axis = 0; axis < 3; ++axis) {
        size[axis] = std::fabs(frame[axis]);
        // A size of 0 would make the axis ratio 0, then the scale 0, and the widening below would
        // divide by it.
        if (size[axis] == 0.0) size[axis] = DISPLAY_DEFAULT_FRAME_SIZE;  // exact: no frame
    }
    const double tolerance = tolerance_length_get();
    bool degenerate[3];
    double ratio[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        double& low = box[2 * axis];
        double& high = box[2 * axis + 1];
        if (low > high) std::swap(low, high);
        // An axis no longer than the length tolerance has no usable ratio. It takes the drawing
        // area's size about its centre and has no say in the scale.
        degenerate[axis] = high - low <= tolerance;
        if (degenerate[axis]) {
            const double centre = 0.5 * (low + high);
            low = centre - 0.5 * size[axis];
            high = centre + 0.5 * size[axis];
        } else {
            ratio[axis] = size[axis] / (high - low);
        }
    }
    // For a point the box already has the drawing area's size, so scale 1 fits it.
    if (degenerate[0] && degenerate[1] && degenerate[2]) {
        *scale_out = 1.0;
        return;
    }
    // When the device does the viewing, depth does not limit the scale.
    const int axes_scaled = device_does_viewing() != 0 ? 2 : 3;
    double scale = FIT_SCALE_START;
    for (int axis = 0; axis < axes_scaled; ++axis)
        if (!degenerate[axis]) scale = std::min(scale, ratio[axis]);
    for (int axis = 0; axis < 3; ++axis) {
        // A real depth range stays as given; a degenerate one is still resized to the scale.
        if (axis == 2 && !degenerate[2]) break;
        double& low = box[2 * axis];
        double& high = box[2 * axis + 1];
        const double axis_ratio = degenerate[axis] ? 1.0 : ratio[axis];
        const double centre = 0.5 * (low + high);
        // The new length is the axis size over the scale. A flat axis at 5 with size 4 was set to
        // 3..7 above; at scale 2 its half length is 1, giving 4..6.
        const double half = 0.5 * (high - low) * axis_ratio / scale;
        low = centre - half;
        high = centre + half;
    }
    *scale_out = scale;
}

void view_slot_hooks_set(const view_slot_hooks& hooks) {
    // Replaces both hooks together, so a caller that wants to keep one has to pass it again.
    slots.hooks = hooks;
}
void view_slot_table_changed(std::int32_t slot) {
    if (slots.hooks.view_table_changed != nullptr) slots.hooks.view_table_changed(slot);
}
