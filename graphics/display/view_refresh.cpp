// View refresh and device state (view_refresh.h). The stored view state is indexed by the slot
// number 1 to 50; every slot number from a caller is checked before it indexes anything. The view
// device query and the device request buffer answer from pending_display.cpp until their modules
// are built.
#include "graphics/display/view_refresh.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/compound.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/later_services.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_device_query.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t REFRESH_SLOTS = VIEW_SLOT_COUNT;
constexpr std::int32_t SESSION_NO_HIGHLIGHT = 1;
// The session length factor that stands for one at or below the lower limit.
constexpr double LENGTH_FACTOR_FLOOR = 0.01;
// Binding kinds and modes of a slot whose display attributes give options b and c.
constexpr std::int32_t BINDING_KIND_VIEW = 0, BINDING_KIND_ENTITY = 1, BINDING_KIND_LIST = 2;
constexpr std::int32_t BINDING_MODE_PLAIN = 4, BINDING_MODE_OVERRIDABLE = 6;
// Device state after a reset.
constexpr std::int32_t RESET_MODE_A = 2, RESET_MODE_B = 4;
// Refit modes that fit the slot's window around the entity.
constexpr std::int32_t REFIT_AROUND_ENTITY = 3, REFIT_AROUND_ENTITY_KEPT = 4;
// The word of a redraw decision (record word, option a or c) that asks for a later redraw.
constexpr std::int32_t REDRAW_RECORD_LATER = 2;
// The warning pair of a refresh asked for while a device is open.
constexpr std::int32_t REFRESH_WITH_DEVICE_OPEN[2] = {2, 111};

void redraw_later_ignored(std::int32_t) {}

struct StoredSlotView {
    double rotation[9] = {};     // the rotation last drawn
    double translation[3] = {};  // the translation last drawn
    double scale_first = 0.0;    // the scale last drawn
    double scale_second = 0.0;   // the scale last regenerated at; 0: never drawn
    std::int32_t changed = 0;    // the slot's view changed since it was drawn
};
struct RefreshState {
    display_refresh_settings settings = {1e-6, 2.0, 1e-6, 3, 2};
    std::int32_t state_bits = 0;       // display state bits
    std::int32_t refresh_pending = 0;  // a view device asked for a refresh
    std::int32_t view_changed = 0;     // fed by the pending refresh
    StoredSlotView views[REFRESH_SLOTS + 1];
    std::int32_t colour_block[DEVICE_COLOUR_BLOCK_WORDS] = {};
    std::int32_t overrides_kept = 0;  // nonzero: modes 6 and kind 2 give no options
    view_refresh_hooks hooks = {view_slot_redraw, redraw_later_ignored};
};
constinit RefreshState refresh;

bool refresh_slot_valid(std::int32_t slot) {
    return slot >= 1 && slot <= REFRESH_SLOTS;
}
bool view_moved(const double* a, const double* b, int count) {
    for (int k = 0; k < count; ++k)
        if (std::fabs(a[k] - b[k]) >= refresh.settings.change_tolerance) return true;
    return false;
}
bool redraws_by_step() {
    return (refresh.state_bits & refresh.settings.redraw_by_step_bit) != 0;
}
std::int32_t refresh_active_slot() {
    std::int32_t slot = 0;
    active_view_slot_get(&slot);
    return slot;
}
// The slot's view-dependent factor: its viewport scale over its plain scale where it has a scale of
// its own in the current viewing; 0 when it has none.
double view_factor(const std::int32_t* slot) {
    double plain = 0.0;
    view_scale_for_slot(slot, &plain);
    if (plain == 0.0) return 0.0;  // exact: no scale of its own, no factor
    double viewport[4];
    view_viewport_scale_get(slot, viewport);
    return viewport[0] / plain;
}
bool binding_keeps_options(std::int32_t kind, std::int32_t mode) {
    if ((kind == BINDING_KIND_VIEW && mode == BINDING_MODE_PLAIN) || kind == BINDING_KIND_ENTITY)
        return true;
    if (refresh.overrides_kept != 0) return false;
    return (kind == BINDING_KIND_VIEW && mode == BINDING_MODE_OVERRIDABLE) ||
           kind == BINDING_KIND_LIST;
}

}  // namespace

const display_refresh_settings& display_refresh_settings_get() {
    return refresh.settings;
}
void display_refresh_settings_set(const display_refresh_settings& settings) {
    refresh.settings = settings;
}
void view_options_override_set(std::int32_t on) {
    refresh.overrides_kept = on;
}
std::int32_t display_state_bits_get() {
    return refresh.state_bits;
}
void display_state_bits_set(std::int32_t bits) {
    refresh.state_bits = bits;
}

// ---- Refresh ------------------------------------------------------------------------------------

std::int32_t view_device_ok() {
    const std::int32_t answer = view_device_query();
    return answer == 1 || answer == -1 ? 1 : 0;
}

void view_sync_current() {
    if (view_device_ok() == 0) return;
    refresh.refresh_pending = 1;
    if (device_does_viewing() == 0) refresh.view_changed = 0;
}

void view_refresh_mark() {
    if (refresh.refresh_pending == 0) return;
    refresh.view_changed = 1;
    refresh.refresh_pending = 0;
}
std::int32_t view_changed_word_get() {
    return refresh.view_changed;
}

void display_refresh_choice() {
    if (device_is_open() != 0) {
        report_warning_pair(REFRESH_WITH_DEVICE_OPEN);
        return;
    }
    if (session_view_change_pending() != 0) {
        view_sync_current();
        return;
    }
    if (view_device_ok() == 0) return;
    if (device_does_viewing() != 0) {
        session_view_hand_over();
        return;
    }
    const std::int32_t highlight = 1;
    if (redraws_by_step()) view_highlight_refresh(&highlight);
}

void view_refresh(std::int32_t n) {
    if (graphics_enabled() == 0) return;
    const std::int32_t slot = n < 0 ? -n : n;
    view_mark_changed_ref(&slot);
    display_refresh_choice();
    session_view_refresh();
    view_refresh_mark();
    if (n <= 0) {
        refresh.hooks.redraw_later(slot);
    } else if (graphics_live() != 0 && refresh_slot_valid(slot)) {
        refresh.hooks.redraw(slot);
        if (slot == refresh_active_slot())
            for (std::int32_t other = 1; other <= REFRESH_SLOTS; ++other)
                if (other != slot && view_slot_open_word(other) != 0) refresh.hooks.redraw(other);
    }
    view_table_save_current();
}

void view_redisplay_by_ref(const std::int32_t* reference) {
    if (graphics_live() == 0 || *reference == 0) return;
    std::int32_t last = 0;
    for (std::int32_t slot = 1; slot <= REFRESH_SLOTS; ++slot) {
        if (view_slot_open_word(slot) == 0 || view_binding_word_get(slot) != *reference) continue;
        if (device_does_viewing() != 0) refresh.hooks.redraw(slot);
        last = slot;
    }
    if (device_does_viewing() != 0 || last == 0) return;
    if (redraws_by_step()) {
        step_done_hook();
        return;
    }
    if (view_in_layout(&last) == 0 && view_get_id_by_kind(&last) != 0) refresh.hooks.redraw(last);
}

void view_window_refit(const std::int32_t* mode, const std::int32_t* slot,
                       const entity_tag* entity) {
    const std::int32_t n = *slot < 0 ? -*slot : *slot;
    if (*mode == REFIT_AROUND_ENTITY || *mode == REFIT_AROUND_ENTITY_KEPT) {
        if (refresh_slot_valid(n) && view_slot_open_word(n) != 0) {
            entity_tag object = 0;
            active_view_object_get(&object);
            active_view_set(n, object);
            view_fit_around_entity(n, *entity, /*negated=*/*slot < 0 ? 1 : 0);
        }
    } else if (*slot > 0) {
        std::int32_t current = 0;
        view_get_current(&current);
        if (*slot == current) view_sync_current();
        view_refresh(*slot);
    }
    view_entity_propagate(*entity);
}

void view_redraw_decide(const std::int32_t* slot, const void*, const std::int32_t* a,
                        const entity_tag* b, const std::int32_t* c, const std::int32_t* record) {
    const std::int32_t n = *slot;
    if (!refresh_slot_valid(n) || view_slot_open_word(n) == 0) return;
    std::int32_t current = 0;
    view_get_current(&current);
    std::uint8_t flag = 0;
    if (*b != 0) display_attrs_flag_get({*b, &flag});
    const bool later = record[0] == REDRAW_RECORD_LATER || *b == 0 ||
                       (entity_list_count_b(b) > 0 && *c == REDRAW_RECORD_LATER) ||
                       (flag != 0 && *a != REDRAW_RECORD_LATER);
    if (later) {
        refresh.hooks.redraw_later(n);
        if (view_in_layout(&n) != 0) refresh.hooks.redraw(n);
    } else {
        refresh.hooks.redraw(n);
        const display_pipeline_words& words = display_pipeline_state();
        if (n == current && view_lock_get() == 0) {
            if (words.view_state == 1) {
                step_done_hook();
                step_done_hook();
            } else if (words.second_flag == 1) {
                step_done_hook();
            }
        }
    }
    if (n == current) noop_hook_f(&n);
}

void view_binding_redraw(const std::int32_t* slot) {
    if (refresh_slot_valid(*slot))
        view_entity_propagate(static_cast<entity_tag>(view_binding_word_get(*slot)));
}

void view_highlight_refresh(const std::int32_t* mode) {
    if (get_session_mode() == SESSION_NO_HIGHLIGHT || graphics_live() == 0) return;
    if (*mode == 1 && device_does_viewing() == 0) {
        const std::int32_t colour = colour_index_fold(&refresh.settings.highlight_colour);
        const std::int32_t bit = redraws_by_step() ? 1 : 0;
        noop_hook_f(&colour, &bit);
    } else if (*mode == 2 && device_does_viewing() == 0) {
        step_done_hook();
    }
    display_update_hook();
}

// ---- Stored view state and the change test ------------------------------------------------------

std::int32_t view_scale_with_factor_get(const std::int32_t* slot, double* scale_out) {
    view_get_scale(slot, scale_out);
    const double factor = view_factor(slot);
    if (factor != 0.0) *scale_out *= factor;  // exact: no factor of its own
    return 0;
}

void view_origin_effective(const std::int32_t* slot, double origin_out[3]) {
    view_get_translation(slot, origin_out);
    if (view_factor(slot) == 0.0) return;  // exact: no view-dependent scale
    // The translation is held in the slot's frame at the active slot's scale: taken into the
    // view with the frame, scaled by the active slot's factor and brought back through it.
    const std::int32_t active = refresh_active_slot();
    const double factor = refresh_slot_valid(active) ? view_factor(&active) : 0.0;
    if (factor == 0.0) return;  // exact: the active slot has no factor to correct by
    double frame[9];
    view_get_rotation(slot, frame);
    double in_view[3];
    for (int row = 0; row < 3; ++row)
        in_view[row] =
            factor * (frame[3 * row] * origin_out[0] + frame[3 * row + 1] * origin_out[1] +
                      frame[3 * row + 2] * origin_out[2]);
    for (int column = 0; column < 3; ++column)
        origin_out[column] = frame[column] * in_view[0] + frame[3 + column] * in_view[1] +
                             frame[6 + column] * in_view[2];
}

void view_options_get(std::int32_t slot, std::int32_t* a_out, std::int32_t* b_out,
                      std::int32_t* c_out) {
    *a_out = redraws_by_step() ? 1 : 0;
    *b_out = *c_out = 0;
    if (!refresh_slot_valid(slot)) return;
    std::int32_t kind = 0, mode = 0;
    view_binding_pair_get(slot, &kind, &mode);
    if (!binding_keeps_options(kind, mode)) return;
    std::int32_t a = 0, b = 0, level = 0;
    display_attrs_get({static_cast<entity_tag>(view_binding_word_get(slot)), &a, &b, &level});
    *b_out = level == 2 || level == 3 ? 1 : 0;
    *c_out = a == 1 ? 1 : 0;
}

void view_change_test(std::int32_t slot, std::int32_t update, std::int32_t* redraw_out,
                      std::int32_t* scale_changed_out, std::int32_t* regenerate_out,
                      std::int32_t* second_redraw_out) {
    *redraw_out = *scale_changed_out = *regenerate_out = *second_redraw_out = 0;
    if (!refresh_slot_valid(slot)) return;
    StoredSlotView& stored = refresh.views[slot];
    std::int32_t a = 0, b = 0, c = 0;
    view_options_get(slot, &a, &b, &c);
    double rotation[9];
    view_get_rotation(&slot, rotation);
    const bool rotated = view_moved(rotation, stored.rotation, 9);
    double scale = 0.0;
    view_scale_with_factor_get(&slot, &scale);
    *scale_changed_out =
        std::fabs(scale - stored.scale_first) >= refresh.settings.change_tolerance ? 1 : 0;
    if (stored.scale_second < scale) {
        double factor = display_pipeline_state().length_factor;
        if (factor <= refresh.settings.length_lower_limit) factor = LENGTH_FACTOR_FLOOR;
        // A slot never drawn has no second scale to divide by: it regenerates.
        const bool never_drawn = stored.scale_second == 0.0;  // exact: never stored
        if (never_drawn ||
            scale / stored.scale_second * factor >= refresh.settings.regenerate_bound) {
            *regenerate_out = 1;
            if (update != 0) stored.scale_second = scale;
        }
    }
    if (b != 0) {
        if (rotated || (stored.changed != 0 && a != 0)) {
            *redraw_out = 1;
            if (update != 0) stored.changed = 0;
        } else if (view_has_two_members(slot) != 0) {
            *redraw_out = 1;
        } else if (*regenerate_out != 0) {
            *redraw_out = 1;
            if (update != 0) stored.changed = 0;
        }
    }
    if (c != 0 && rotated) *second_redraw_out = 1;
    if (b != 0 || c != 0) {
        std::int32_t full_matrix = 0;
        view_get_full_matrix_flag(&slot, &full_matrix);
        double translation[3];
        view_get_translation(&slot, translation);
        if (full_matrix == 1 && view_moved(translation, stored.translation, 3)) {
            if (b != 0) *redraw_out = 1;
            if (c != 0) *second_redraw_out = 1;
        }
    }
    if (update == 0) return;
    std::copy(rotation, rotation + 9, stored.rotation);
    stored.scale_first = scale;
}

void view_state_store(const std::int32_t* slot) {
    if (!refresh_slot_valid(*slot)) return;
    StoredSlotView& stored = refresh.views[*slot];
    double scale = 0.0;
    view_scale_with_factor_get(slot, &scale);
    stored.scale_first = stored.scale_second = scale;
    view_get_rotation(slot, stored.rotation);
    view_get_translation(slot, stored.translation);
    stored.changed = 0;
}
void view_changed_set(std::int32_t slot) {
    if (refresh_slot_valid(slot)) refresh.views[slot].changed = 1;
}
double view_stored_scale_get(std::int32_t slot) {
    return refresh_slot_valid(slot) ? refresh.views[slot].scale_first : 0.0;
}
double view_stored_scale_get_ref(const std::int32_t* slot) {
    return view_stored_scale_get(*slot);
}

// ---- Device state -------------------------------------------------------------------------------

void device_colour_block_get(std::int32_t out[DEVICE_COLOUR_BLOCK_WORDS]) {
    std::copy(std::begin(refresh.colour_block), std::end(refresh.colour_block), out);
}

void display_device_reset() {
    device_capability_words_set({});
    std::fill(std::begin(refresh.colour_block), std::end(refresh.colour_block), 0);
    device_does_viewing_set(1);
    refresh.colour_block[DEVICE_COLOUR_MODE_A] = RESET_MODE_A;
    refresh.colour_block[DEVICE_COLOUR_MODE_B] = RESET_MODE_B;
    refresh.colour_block[DEVICE_COLOUR_SLOTS] = REFRESH_SLOTS;
    view_slot_count_set(REFRESH_SLOTS);
    // The device starts on the first default layout frame; nothing here keeps it.
    std::int32_t frame_box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_default_get(LAYOUT_FRAME_FIRST, frame_box, frame);
    device_is_open_set(0);
}

void view_refresh_hooks_set(const view_refresh_hooks& hooks) {
    refresh.hooks = hooks;
}

void view_refresh_viewport(const std::int32_t* slot) {
    if (*slot == -1 || device_does_viewing() != 0) request_buffer_stop_ref(slot);
    display_update_hook();
}

void view_refresh_viewport_scaled(const double* record, const std::int32_t* slot) {
    if (*slot != -1 && device_does_viewing() == 0) return;
    const double value = *record == -1.0 ? -1.0 : *record * display_pipeline_state().length_factor;
    request_buffer_start_ref(&value);
}

std::uint8_t view_has_two_members(std::int32_t slot) {
    // Without a second container there are no members to count.
    if (!refresh_slot_valid(slot) || current_second() == 0) return 0;
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    view_get_attr_block(&slot, block);
    const std::int32_t compound = CLASS_COMPOUND.value;
    std::int32_t found = 0;
    entity_tag cursor = 0;
    for (;;) {
        class_iter_next_second(&compound, &cursor);
        if (cursor == 0) return 0;
        if (!class70_is_member_class(cursor)) continue;
        const std::int32_t bit = class70_status_code(&cursor);
        if (bit < 0 || bit >= DISPLAY_GROUP_WORDS * 32) continue;
        const auto word = static_cast<std::uint32_t>(block[bit / 32]);
        if ((word >> (bit % 32) & 1U) != 0 && ++found == 2) return 1;
    }
}
