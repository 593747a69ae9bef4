// View slot records (view_slot_records.cpp): a slot's view saved into a view entity, and the
// per-slot lock that keeps a saved view's translation and window. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A stored window narrower than this on both axes is degenerate: a locked slot still writes its
// translation and window over it.
constexpr double VIEW_WINDOW_DEGENERATE = 1.0e-6;

// The slot's view into the view entity: its rotation (not into one of the standard views, whose
// orientation is fixed), translation (the slot's own with the full-matrix flag, else its effective
// origin) and window unless the slot is locked over a valid stored window, scale with its factor,
// fourth row, triple, factor, mode, attribute block (cleared when the slot has none of its own),
// the mode parameters of the words that are set (cleared otherwise) and the binding pair. A slot
// outside 1 to 50 is refused with a warning.
void view_slot_save_to_entity(const std::int32_t* slot, const entity_tag* view);
// The same into the slot's own view entity (its binding word); nothing without one.
void view_slot_save_own(const std::int32_t* slot);
// The lock flag of a slot (0 outside 1 to 50).
void view_slot_lock_set(std::int32_t slot, std::int32_t locked);
std::int32_t view_slot_lock_get(std::int32_t slot);
// The display attribute word of the slot's binding entity, set from the three words (status 0;
// nothing for a slot without one).
void view_display_attrs_set(const std::int32_t* slot, const std::int32_t* a, const std::int32_t* b,
                            const std::int32_t* level, std::int32_t* status_out);
// In the member list of the active view object, the old member replaced by the new one with the
// old one's placement (the new row goes at the end); only while the slot is open, and nothing
// when the old member is not in the list.
void view_member_replace(const std::int32_t* slot, const entity_tag* old_member,
                         const entity_tag* new_member);
