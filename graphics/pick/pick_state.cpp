// The current entity of the display side and the interrupt poll of the drawing walks.
#include "graphics/pick/pick_state.h"

#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "runtime/hooks.h"

namespace {
constexpr std::int32_t QUIET_KIND_FIRST = 16;
constexpr std::int32_t QUIET_KIND_LAST = 26;
constexpr std::int32_t WEIGHT_COMPOUND = 125;
constexpr std::int32_t WEIGHT_NESTED = 25;
constexpr std::int32_t WEIGHT_OTHER = 1;
constexpr std::int32_t WEIGHT_LIMIT = 250;

// One shared instance, handed out by reference: what a caller writes here decides the poll's
// weights, the segment recording answer and the range key.
constinit pick_state_words current = {};
constinit std::int32_t drawing_kind = 0;
constinit std::int32_t weight = 0;
}  // namespace

pick_state_words& pick_state_get() {
    return current;
}

void drawing_kind_set(std::int32_t kind) {
    drawing_kind = kind;
}
std::int32_t drawing_kind_get() {
    return drawing_kind;
}

std::int32_t draw_interrupt_weight() {
    return weight;
}

std::int32_t draw_interrupt_poll(const std::int32_t* kind) {
    // Tested before the kind is looked at, so even a reset is ignored while a quiet kind is set
    // and the weight survives.
    if (drawing_kind >= QUIET_KIND_FIRST && drawing_kind <= QUIET_KIND_LAST) return 0;
    if (*kind == POLL_RESET) {
        weight = 0;
        post_slot_call_hook();
        return 0;
    }
    if (*kind != POLL_SLOT && *kind != POLL_INTERRUPT) return 0;
    if (current.entity_class == CLASS_COMPOUND.value) {
        weight += WEIGHT_COMPOUND;
    } else if (current.entity_class == CLASS_NESTED.value) {
        weight += WEIGHT_NESTED;
    } else {
        weight += WEIGHT_OTHER;
    }
    // Two compounds, ten nested blocks or 250 other entities reach the limit.
    if (weight < WEIGHT_LIMIT) return 0;
    // Any excess is dropped instead of carried over: 249 plus a compound makes 374, and counting
    // restarts at 0.
    weight = 0;
    if (*kind == POLL_SLOT) {
        post_slot_call_hook();
        return 0;
    }
    // The only path that can answer other than 0.
    return interrupt_pending();
}

std::int32_t pick_segment_recording() {
    return current.segment != 0 ? 1 : 0;
}
std::uint32_t pick_range_key_get() {
    return current.current_list;
}
void pick_view_slot_get(std::int32_t* slot_out) {
    view_get_current(slot_out);
}
