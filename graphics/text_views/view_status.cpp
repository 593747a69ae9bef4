// The view module's part of the bookkeeping of view slots: freeing a slot's bookkeeping, the six
// display status bytes of each slot with the transitions between display pairs, the slot that is
// displayed, the snapshot of the device-viewing flag and the guarded kernel render calls of the
// display pipeline. The pipeline's own words (bindings, open slots, the slot being edited) are in
// graphics/display/; this module reads and writes them there.
//
// Status bytes of a slot: B0, B1 and B2 say which of the three display channels the slot uses,
// B3, B4 and B5 are the matching channel flags. The display pair of a slot is the integer pair of
// the entity it shows: (0, 4) the plain display, second value 1 the first channel pair.
#include <cstring>

#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {

constexpr std::int32_t N = VIEW_SLOT_COUNT + 1;  // indexed by the slot 1 to 50
// The kernel's answer when the display side stopped a render: a guarded render takes it quietly.
constexpr std::int32_t RENDER_STOPPED = 967;

struct ViewStatus {
    std::uint8_t bytes[N][VIEW_STATUS_BYTES] = {};
    std::int32_t device_viewing = 0;  // snapshot of the pipeline's device-viewing flag
};
constinit ViewStatus status;

bool is_slot(std::int32_t slot) {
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
    if (is_slot(displayed) && view_binding_word_get(displayed) != 0) return displayed;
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
