// The view module's part of the bookkeeping of view slots: freeing a slot's bookkeeping, the six
// display status bytes of each slot with the transitions between display pairs, the slot that is
// displayed, the snapshot of the device-viewing flag and the guarded kernel render calls of the
// display pipeline, the binding of a slot to a list entity, the display change of a slot, the
// bound slots and the group warnings. The pipeline's own words (bindings, open slots, the slot
// being edited) are in graphics/display/; this module reads and writes them there.
//
// Status bytes of a slot: B0, B1 and B2 say which of the three display channels the slot uses,
// B3, B4 and B5 are the matching channel flags. The display pair of a slot is the integer pair of
// the entity it shows: (0, 4) the plain display, second value 1 the first channel pair.
#include <cstring>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_tag.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t STATUS_ROWS = VIEW_SLOT_COUNT + 1;  // indexed by the slot 1 to 50
// The kernel's answer when the display side stopped a render: a guarded render takes it quietly.
constexpr std::int32_t RENDER_STOPPED = 967;

// The mode a slot is in while its depth limits wait to be settled from its contents.
constexpr std::int32_t MODE_DEPTH_UNSETTLED = 2;
// The display mode in which a display change reaches the device's view.
constexpr std::int32_t DISPLAY_MODE_DEVICE = 1;
// A binding whose list is empty is redrawn in full (its second word).
constexpr std::int32_t REDRAW_FULL = 2;
// Session modes that show no warnings of the view groups.
constexpr std::int32_t SESSION_BATCH = 1, SESSION_QUIET = 4;

struct ViewStatus {
    std::uint8_t bytes[STATUS_ROWS][VIEW_STATUS_BYTES] = {};
    std::int32_t device_viewing = 0;  // snapshot of the pipeline's device-viewing flag
    std::int32_t bound_set = -1;      // the key set bound slots are listed from; -1: every one
    std::int32_t pick_word = 0;       // handed to the pipeline's pick routine
    std::int32_t redraw_record = 0;   // the module record handed to a binding's redraw
};
constinit ViewStatus status;

bool status_slot(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}

// The display pair (s, k) of an entity: s its second value (0 when absent), k its first (4).
struct DisplayPair {
    std::int32_t s, k;
    bool plain() const { return s == 0 && k == 4; }
    // Shown through the third channel: a first value 6 with second 0, or second value 2.
    bool third() const { return (k == 6 && s == 0) || s == 2; }
};
DisplayPair pair_of(std::int32_t entity) {
    DisplayPair pair{0, 4};
    if (entity == 0) return pair;
    const auto tag = static_cast<entity_tag>(entity);
    entity_int_pair_get(&tag, &pair.s, &pair.k);
    return pair;
}

std::uint8_t* bytes_of(std::int32_t slot) {
    return status.bytes[slot];
}

void open_list_leave(std::int32_t slot) {
    view_slot_open_word_set(slot, 0);
    // The count of slots in use drops past the free slots at its end, so that no open slot above
    // a freed one falls out of the list.
    std::int32_t count = view_slot_count_get();
    while (count > 0 && view_slot_open_word(count) == 0) --count;
    view_slot_count_set(count);
}

// Runs a kernel render form under a jump guard with code 967 on the one-shot ignore list; the
// large pool serves the render when asked, and is given back also on the error path.
template <typename Call>
std::int32_t guarded_render(bool large_pool, Call&& call) {
    const std::int32_t codes[1] = {RENDER_STOPPED};
    kernel_ignore_set(1, codes);
    if (large_pool) (void)large_pool_choice_set(1);
    std::int32_t result = 0;
    const bool finished = guard_jump([&] { result = call(); });
    if (large_pool) (void)large_pool_choice_set(0);
    if (!finished) error_reraise();
    return result;
}

}  // namespace

void view_slot_forget(const std::int32_t* slot) {
    display_pipeline_words& words = display_pipeline_state();
    if (*slot == words.edited_slot) words.edited_slot = words.edited_companion = 0;
    open_list_leave(*slot);
    view_slot_id_set(*slot, 0);
    view_binding_word_set(*slot, 0);
    slot_release_hook(slot);
}

void view_slot_release(const std::int32_t* slot) {
    view_binding_word_set(*slot, 0);
    view_slot_id_set(*slot, 0);
    open_list_leave(*slot);
    view_slot_state_word_set(*slot, 0);
    slot_release_hook(slot);
}

std::int32_t view_slot_state_below_two(const std::int32_t* slot) {
    return view_slot_state_word_get(*slot) < 2 ? 1 : 0;
}

std::int32_t view_slot_display_kind(std::int32_t slot) {
    std::int32_t id = 0;
    view_slot_id_get(slot, &id);
    if (id != 0) return 2;
    return view_slot_open_word(slot) != 0 ? 1 : 3;
}
std::int32_t view_slot_display_kind_ref(const std::int32_t* slot) {
    return view_slot_display_kind(*slot);
}

std::int32_t display_slot_current() {
    const std::int32_t displayed = display_pipeline_state().displayed_slot;
    if (status_slot(displayed) && view_binding_word_get(displayed) != 0) return displayed;
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}

std::int32_t view_device_viewing_snapshot() {
    status.device_viewing = device_does_viewing() != 0 ? 1 : 0;
    return status.device_viewing;
}
void view_device_viewing_get(std::int32_t* out) {
    *out = status.device_viewing;
}

void view_status_get(const std::int32_t* slot, std::uint8_t out[VIEW_STATUS_BYTES]) {
    std::memcpy(out, bytes_of(*slot), VIEW_STATUS_BYTES);
}
void view_status_set(const std::uint8_t bytes[VIEW_STATUS_BYTES], const std::int32_t* slot) {
    std::memcpy(bytes_of(*slot), bytes, VIEW_STATUS_BYTES);
}

void view_status_reset(const std::int32_t* slot) {
    if (display_pipeline_state().status_suppress == 1 || *slot == 0) return;
    const std::int32_t id = view_get_id_by_kind(slot);
    std::uint8_t* b = bytes_of(*slot);
    std::memset(b, 0, VIEW_STATUS_BYTES);
    if (id == 0) return;
    const DisplayPair pair = pair_of(id);
    if (pair.plain()) {
        b[0] = b[3] = 1;
    } else if (pair.s == 1) {
        b[0] = b[1] = b[3] = b[4] = 1;
    } else {
        b[2] = b[5] = 1;
    }
}

void view_status_establish(const std::int32_t* slot) {
    const std::uint8_t* b = bytes_of(*slot);
    if (b[0] == 0 && b[1] == 0 && b[2] == 0) view_status_reset(slot);
}

void view_status_clear_flags(const std::int32_t* slot) {
    if (display_pipeline_state().status_suppress == 1 || *slot == 0) return;
    std::uint8_t* b = bytes_of(*slot);
    const DisplayPair pair = pair_of(view_get_id_by_kind(slot));
    if (pair.plain()) {
        b[4] = b[5] = 0;
    } else if (pair.s == 1) {
        b[5] = 0;
    } else {
        b[3] = b[4] = 0;
    }
}
void view_status_clear_b3(const std::int32_t* slot) {
    bytes_of(*slot)[3] = 0;
}
void view_status_clear_b4(const std::int32_t* slot) {
    bytes_of(*slot)[4] = 0;
}
void view_status_clear_b5(const std::int32_t* slot) {
    bytes_of(*slot)[5] = 0;
}
void view_status_clear(const std::int32_t* slot) {
    std::memset(bytes_of(*slot), 0, VIEW_STATUS_BYTES);
}

void view_channel_open(std::int32_t binding, std::int32_t slot, std::uint8_t flag) {
    channel_open(slot, binding, 0, 1);
    if (flag == 0) return;
    channel_notice(&slot, &binding);
    channel_mark(slot, 1);
    channel_close();
}

void view_channel_change(std::int32_t slot, std::int32_t binding) {
    const bool finished = guard_jump([&] {
        view_channel_open(binding, slot, 0);
        channel_change(binding, slot);
        channel_mark(slot, 1);
        channel_close();
    });
    if (!finished) {
        channel_close();
        error_reraise();
    }
    std::uint8_t* b = bytes_of(slot);
    b[2] = b[5] = 1;
    if (b[1] != 0 && b[3] != 0) b[4] = 1;
}

void view_channel_switch_on(std::int32_t slot, std::int32_t binding, std::uint8_t flag) {
    std::uint8_t* b = bytes_of(slot);
    bool notice = false;
    const bool finished = guard_jump([&] {
        if (flag != 0) {
            if (b[0] != 0 && b[3] != 0)
                view_channel_open(binding, slot, 1);
            else
                notice = true;
        } else if (b[1] != 0) {
            if (b[4] != 0)
                view_channel_open(binding, slot, 1);
            else if (b[0] != 0 && b[3] != 0) {
                b[4] = 1;
                view_channel_open(binding, slot, 1);
            } else {
                notice = true;
            }
        } else if (b[0] == 0) {
            notice = true;
        } else if (b[3] != 0) {
            channel_routine_b(slot);
            b[1] = b[4] = 1;
            view_channel_open(binding, slot, 1);
        } else {
            notice = true;
        }
    });
    if (!finished) {
        channel_close();
        error_reraise();
    }
    if (!notice) return;
    std::int32_t cleared = 0;
    item_flag_query_hook(&slot, &cleared);
}

void view_channel_activate(std::int32_t slot) {
    std::uint8_t* b = bytes_of(slot);
    if (b[1] == 0) {
        if (b[2] == 0)
            channel_routine_a(slot);
        else if (b[5] != 0)
            channel_routine_b(slot);
        else
            channel_routine_c(slot);
    } else if (b[4] == 0) {
        channel_routine_c(slot);
    }
    b[1] = b[4] = 1;
}

void view_display_transition(std::int32_t slot, std::int32_t binding, std::int32_t s,
                             std::int32_t k, std::int32_t new_s, std::int32_t new_k) {
    const DisplayPair from{s, k}, to{new_s, new_k};
    if (from.s == 1 && to.plain()) {
        view_channel_activate(slot);
    } else if (!(from.plain() && to.s == 1)) {
        if (from.third() && (to.s == 1 || to.plain())) view_channel_change(slot, binding);
        if (to.third() && (from.s == 1 || from.plain()))
            view_channel_switch_on(slot, binding, from.plain() ? 1 : 0);
    }
    slot_pair_changed(slot, s, k);
}

std::int32_t view_kernel_call_217(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms, const double* view) {
    return guarded_render(true, [&] {
        return kernel_wrapper_217(option_count, codes, values, bodies, transforms, view);
    });
}
std::int32_t view_kernel_call_219(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms, const double* view) {
    return guarded_render(true, [&] {
        return kernel_wrapper_219(option_count, codes, values, bodies, transforms, view);
    });
}
std::int32_t view_kernel_call_220(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms) {
    return guarded_render(
        false, [&] { return kernel_wrapper_220(option_count, codes, values, bodies, transforms); });
}
std::int32_t view_kernel_call_216(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t transforms,
                                  std::int32_t bodies) {
    return guarded_render(
        true, [&] { return kernel_wrapper_216(option_count, codes, values, transforms, bodies); });
}

void view_slot_edit_relation(const std::int32_t* slot, std::int32_t* out) {
    const display_pipeline_words& words = display_pipeline_state();
    *out = 0;
    if (*slot == words.special_slot) {
        *out = 1;
        return;
    }
    if (*slot != words.edited_slot) return;
    std::int32_t id = 0;
    view_slot_id_get(*slot, &id);
    const auto owner = static_cast<entity_tag>(id);
    for (std::int32_t row = 1, rows = entity_list_count_d(&owner); row <= rows; ++row) {
        entity_tag ref = 0;
        (void)entity_list_ref_at_get_d(&owner, &row, &ref);
        const auto key = static_cast<std::int32_t>(ref);
        std::int32_t shown_in = 0;
        (void)view_find_by_binding(&key, &shown_in);
        if (shown_in != 0 && shown_in == words.special_slot) {
            *out = 2;
            return;
        }
    }
}

void view_display_change(view_display_change_request request) {
    std::int32_t slot = request.slot;
    if (graphics_device_is_open() == 0 || slot == 0 || request.kind == 0) return;
    std::int32_t binding = 0;
    view_get_binding(&slot, &binding);
    if (binding == 0 && view_kind_is_window(&slot) != 0) {
        const std::int32_t flag = 0;
        window_slot_hook(&slot, &flag);
        return;
    }
    const DisplayPair pair = pair_of(binding);
    const bool device_view = display_mode_get() == DISPLAY_MODE_DEVICE;
    if (request.kind == 1) {
        std::int32_t a = 0, b = 0, level = 0;
        display_attrs_get({static_cast<entity_tag>(binding), &a, &b, &level});
        static const std::int32_t level_items[2] = {0, 1};
        (void)return_first_arg(&level_items[level > 1 ? 1 : 0], nullptr);
        if (device_view) device_view_style_update(slot);
        std::int32_t cleared = 0;
        item_flag_query_hook(&slot, &cleared);
    } else if (request.kind == 2 && device_view) {
        device_view_style_update(slot);
        std::int32_t mode = 0;
        view_get_mode(&slot, &mode);
        if (mode == MODE_DEPTH_UNSETTLED) {
            view_depth_limits_settle(&slot);
            refresh_bracket_begin();
            view_refresh(-slot);
            refresh_bracket_end();
        } else {
            view_display_transition(slot, binding, pair.s, pair.k, request.y, request.x);
        }
    }
    display_change_finish();
    slot_display_finish(slot);
    debug_leave_hook();
}
void view_display_change_ref(const std::int32_t* slot, const std::int32_t* x, const std::int32_t* y,
                             const std::int32_t* kind) {
    view_display_change({*slot, *x, *y, *kind});
}

void view_slots_bound_list(std::int32_t* slots_out, std::int32_t* count_out) {
    *count_out = 0;
    const std::int32_t used = view_slot_used_count();
    for (std::int32_t slot = 1; slot <= used && slot <= VIEW_SLOT_COUNT; ++slot) {
        const std::int32_t binding = view_binding_word_get(slot);
        if (binding != 0 && binding_in_set(status.bound_set, binding) != 0)
            slots_out[(*count_out)++] = slot;
    }
}

std::int32_t view_binding_update(const std::int32_t* slot, const std::int32_t* name_length,
                                 const char* name, const std::int32_t* w1, const std::int32_t* w2,
                                 const std::int32_t* refresh, const std::int32_t* keep) {
    const std::int32_t first_word = *w1;
    std::int32_t second_word = *w2;
    binding_refresh_begin();
    if (*name_length == 0) {
        slot_unbind(slot);
        binding_refresh_end();
        if (*refresh == 1) slot_redraw(slot);
        return 0;
    }
    std::int32_t binding = 0;
    view_get_binding(slot, &binding);
    const auto bound = static_cast<entity_tag>(binding);
    if (*keep == 0 && entity_list_count_d(&bound) == 0) second_word = REDRAW_FULL;
    entity_tag list = 0;
    (void)list_entity_create(&list);
    entity_name_set_ref(&list, name, name_length);
    if (*keep != 0) {
        slot_list_attach(slot, &list);
        slot_unbind(slot);
    } else {
        slot_bind_list(slot, &list);
        slot_list_attach(slot, &list);
    }
    std::int32_t record_word = 0;
    binding_record_update(&binding, &list, &first_word, &second_word, keep, &record_word);
    slot_binding_update(slot, &binding, &list);
    binding_refresh_end();
    if (*refresh != 1) return 0;
    binding_redraw(slot, &list, &record_word, &binding, &second_word, &status.redraw_record);
    if (second_word == 1) {
        binding_follow_hook(&binding);
        binding_follow_up(&binding);
    }
    return 0;
}

std::uint8_t view_slot_group_test(std::int32_t slot, std::int32_t value) {
    return slot_group_test(slot, value) == 1 ? 1 : 0;
}

// The group warnings speak of the current view.
static void group_warn(std::int32_t flags, std::int32_t value, bool when_in) {
    const std::int32_t mode = get_session_mode();
    if (mode == SESSION_QUIET || mode == SESSION_BATCH) return;
    std::int32_t slot = 0;
    view_get_current(&slot);
    if ((view_slot_group_test(slot, value) != 0) != when_in) return;
    msg_printf("View %d %s group %d.\n", slot, when_in ? "shows" : "does not show", value);
    msg_printf("The view's contents may not be what is being worked on.\n");
    report_warning(__FILE__, __LINE__, "View group check (flags %d).", flags);
}
void view_slot_group_warn_in(std::int32_t flags, std::int32_t value) {
    group_warn(flags, value, true);
}
void view_slot_group_warn_out(std::int32_t flags, std::int32_t value) {
    group_warn(flags, value, false);
}

void view_slot_mark_pick(void* first, void* second, void* third) {
    slot_pick_mark(first, second, third, &status.pick_word);
}
