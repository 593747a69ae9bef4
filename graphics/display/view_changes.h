// View change counts and view lists: a count per view slot that only grows, raised whenever the
// slot's view changes, against which cached conversions are compared; and the list of view slots
// an operation works on, chosen by a selector. view_mark_changed_ref and view_slots_select are
// declared in display.h beside their callers' other services.
#pragma once

#include <cstdint>

constexpr std::int32_t VIEW_CHANGE_SLOTS = 50;
// Selectors of view_slots_select beyond a slot number (above 0) and the current view (0).
constexpr std::int32_t VIEWS_ALL = -1;          // every slot with a bound entity
constexpr std::int32_t VIEW_MARK_CURRENT = -2;  // view_mark_changed: the current view's slot
constexpr std::int32_t VIEWS_UNLAID = -3;       // bound slots without a bound layout
constexpr std::int32_t VIEWS_IN_LAYOUT = -4;    // bound slots of the current layout
constexpr std::int32_t VIEWS_SHOWN = -5;  // bound slots, and with device viewing any in a window
// The display operation under which a list keeps only the slots whose bound entity shows an
// extent (binding_class_test).
constexpr std::int32_t OPERATION_EXTENT_LISTS = 8;

// Raises the count of slot n (1 to 50) and answers n; -2 raises the current view's and answers
// its slot; -1 raises every count and answers 50; any other value raises nothing.
std::int32_t view_mark_changed(std::int32_t n);
// The slot's count, 0 outside 1 to 50.
std::int32_t view_change_count(std::int32_t n);
// Words 1 to 50 of the record take the counts.
void view_change_counts_copy(std::int32_t record[VIEW_CHANGE_SLOTS + 1]);
// The view list of the selector (view_slots_select). Answers 0.
std::int32_t view_list_select(const std::int32_t* selector, std::int32_t* count_out,
                              std::int32_t* slots_out);
// Whether the slot belongs to the layout shown (its in-layout flag, view_slots.h).
std::int32_t view_in_layout(const std::int32_t* slot);
