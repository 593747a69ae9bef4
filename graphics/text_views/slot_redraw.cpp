// The redraw of a slot's recorded entities (slot_redraw.h). The requests are counted per slot
// and mode; the flush redraws the slot through the view slot table's redraw, once, however many
// entities were asked.
#include "graphics/text_views/slot_redraw.h"

#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// The two redraw modes: after a rebuild, and when a slot settles in its window.
constexpr std::int32_t REDRAW_MODES = 2;

struct SlotRedrawState {
    // Entities asked since the slot's last flush, by slot 1 to 50 and mode 1 to 2.
    std::int32_t waiting[VIEW_SLOT_COUNT + 1][REDRAW_MODES] = {};
};
constinit SlotRedrawState redraws;

bool redraw_slot_valid(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}
bool redraw_mode_valid(std::int32_t mode) {
    return mode >= 1 && mode <= REDRAW_MODES;
}

}  // namespace

void view_entity_redraw(std::int32_t slot, entity_tag entity, std::int32_t mode) {
    if (!redraw_slot_valid(slot) || !redraw_mode_valid(mode)) {
        report_warning(__FILE__, __LINE__, "redraw of entity %u in view slot %d, mode %d refused",
                       entity, slot, mode);
        return;
    }
    ++redraws.waiting[slot][mode - 1];
}

std::int32_t view_entity_redraw_flush(std::int32_t slot) {
    if (!redraw_slot_valid(slot)) return 0;
    std::int32_t asked = 0;
    for (std::int32_t& waiting : redraws.waiting[slot]) {
        asked += waiting;
        waiting = 0;
    }
    if (asked != 0) view_slot_redraw(slot);
    return asked;
}

std::int32_t view_entity_redraw_waiting(std::int32_t slot, std::int32_t mode) {
    if (!redraw_slot_valid(slot) || !redraw_mode_valid(mode)) return 0;
    return redraws.waiting[slot][mode - 1];
}
