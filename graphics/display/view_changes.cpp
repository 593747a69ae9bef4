// View change counts and view lists (view_changes.h).
#include "graphics/display/view_changes.h"

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "graphics/display/primitive.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"

namespace {

// Keeps a change count for each view slot and, separately, builds lists of view slots. Marking
// writes the counts here and the readers hand them out, so a holder of an older count sees a
// change by comparing. A list is filled from its selector first and may then be thinned in place,
// depending on the display operation. Element 0 is unused, so a slot number indexes directly.
constinit std::int32_t change_counts[VIEW_CHANGE_SLOTS + 1] = {};  // by the slot 1 to 50

bool counted_slot(std::int32_t n) {
    return n >= 1 && n <= VIEW_CHANGE_SLOTS;
}

// Window states of a slot shown in a window.
constexpr std::int32_t WINDOW_STATE_FIRST = 1;
constexpr std::int32_t WINDOW_STATE_LAST = 3;

bool slot_has_bound_layout(std::int32_t slot) {
    return view_slot_bound_layout(slot) != 0;
}
bool slot_in_current_layout(std::int32_t slot) {
    return view_slot_in_layout(slot) != 0;
}

// VIEWS_ALL has no case of its own and takes the default, which asks only for a nonzero binding
// word.
bool listed(std::int32_t selector, std::int32_t slot) {
    const bool bound = view_binding_word_get(slot) != 0;
    switch (selector) {
        case VIEWS_UNLAID:
            return bound && !slot_has_bound_layout(slot);
        case VIEWS_IN_LAYOUT:
            return bound && slot_in_current_layout(slot);
        case VIEWS_SHOWN: {
            if (bound) return true;
            const std::int32_t state = view_slot_state_word_get(slot);
            // An unbound slot gets in only here: with device viewing on, a state of 2 lists it,
            // while 0 or 4 does not.
            return device_does_viewing() != 0 && state >= WINDOW_STATE_FIRST &&
                   state <= WINDOW_STATE_LAST;
        }
        default:
            return bound;
    }
}

}  // namespace

std::int32_t view_mark_changed(std::int32_t n) {
    if (counted_slot(n)) {
        ++change_counts[n];
        return n;
    }
    // Means the current view only when marking; view_list_select takes the same -2 as the last
    // view. A current slot outside 1 to 50 is still answered, though no count rises.
    if (n == VIEW_MARK_CURRENT) {
        std::int32_t slot = 0;
        view_get_current(&slot);
        if (counted_slot(slot)) ++change_counts[slot];
        return slot;
    }
    if (n == VIEWS_ALL) {
        for (std::int32_t slot = 1; slot <= VIEW_CHANGE_SLOTS; ++slot) ++change_counts[slot];
        return VIEW_CHANGE_SLOTS;
    }
    return n;
}
void view_mark_changed_ref(const std::int32_t* slot) {
    (void)view_mark_changed(*slot);
}

std::int32_t view_change_count(std::int32_t n) {
    return counted_slot(n) ? change_counts[n] : 0;
}
// Word 0 of the record is left as the caller had it.
void view_change_counts_copy(std::int32_t record[VIEW_CHANGE_SLOTS + 1]) {
    for (std::int32_t slot = 1; slot <= VIEW_CHANGE_SLOTS; ++slot)
        record[slot] = change_counts[slot];
}

// The caller's array must hold every slot the selector can give, up to the slot count in use,
// because no size is passed.
std::int32_t view_list_select(const std::int32_t* selector, std::int32_t* count_out,
                              std::int32_t* slots_out) {
    const std::int32_t s = *selector;
    std::int32_t count = 0;
    if (s == VIEWS_ALL || s == VIEWS_UNLAID || s == VIEWS_IN_LAYOUT || s == VIEWS_SHOWN) {
        const std::int32_t used = view_slot_count_get();
        for (std::int32_t slot = 1; slot <= used; ++slot)
            if (listed(s, slot)) slots_out[count++] = slot;
    } else if (s > 0) {
        // A slot number is taken as given, bound or not.
        slots_out[count++] = s;
    } else if (s == 0) {
        view_get_current(&slots_out[count++]);
    } else {
        // Negative values that are no list selector, such as -2 or -8, end here.
        slots_out[count++] = last_view_get();
    }
    if (display_operation_code_get() == OPERATION_EXTENT_LISTS) {
        std::int32_t kept = 0;
        // Compacts in place: kept never runs ahead of k, so no entry is overwritten before it is
        // read. If 3 fails in 1, 3, 5, the 5 moves to the second place and the count becomes 2.
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t binding = view_binding_word_get(slots_out[k]);
            if (binding_class_test(&binding) != 0) slots_out[kept++] = slots_out[k];
        }
        count = kept;
    }
    *count_out = count;
    return 0;
}
void view_slots_select(std::int32_t selector, std::int32_t* count_out, std::int32_t* slots_out) {
    (void)view_list_select(&selector, count_out, slots_out);
}

std::int32_t view_in_layout(const std::int32_t* slot) {
    return slot_in_current_layout(*slot) ? 1 : 0;
}
