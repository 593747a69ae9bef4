// View slot records (view_slot_records.cpp): a slot's view saved into a view entity, and the
// per-slot lock that keeps a saved view's translation and window. Included through
// graphics/display/display.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The unit word of a binding entity that keeps display lengths (the word of an entity without one).
constexpr std::int32_t BINDING_UNIT_WORD_DISPLAY = 1;
// The two bits of a slot's attribute block that drawing reads, set in the block it is given: the
// first two bits past the display groups.
constexpr std::int32_t VIEW_ATTR_DRAWING_BIT_A = 256;
constexpr std::int32_t VIEW_ATTR_DRAWING_BIT_B = 257;
// A slot's label: at most this many characters, ended by VIEW_LABEL_END (which also ends the
// name of the view entity where it occurs in it).
constexpr std::int32_t VIEW_LABEL_CAPACITY = 132;
constexpr char VIEW_LABEL_END = '$';
// A window rebuilt from the viewport mapping spans its extent over the mapping's scale times this.
constexpr double VIEW_WINDOW_REBUILD_DIVISOR = 2.0;

// A stored window narrower than this on both axes is degenerate: a locked slot still writes its
// translation and window over it.
constexpr double VIEW_WINDOW_DEGENERATE = 1.0e-6;

// The slot's view into the view entity: its rotation (not into one of the standard views, whose
// orientation is fixed), translation (the slot's own with the full-matrix flag, else its effective
// origin) and window unless the slot is locked over a valid stored window (a slot drawn at scale 1
// stores the window its viewport mapping spans: about the effective origin less the translation
// in mode 1, else about 0), scale with its factor, fourth row, triple, factor, mode, attribute
// block (cleared when the slot has none of its own), the mode parameters of the words that are set
// (cleared otherwise), the binding pair, the binding attribute word and the display state the pick
// layer keeps for the slot. A slot outside 1 to 50 is refused with a warning.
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
// The binding attribute word of the slot's binding entity (BINDING_UNIT_WORD_DISPLAY without
// one); status 0.
void view_binding_attr_get(const std::int32_t* slot, std::int32_t* word_out);
// The display state the pick layer keeps for a slot's view (state a, state b, level).
void pick_view_state_words_get(std::int32_t slot, std::int32_t words_out[3]);
// The slot's attribute block as drawing reads it: for the current slot the display's live block
// (its display groups as the current view shows them), for any other the stored one; with
// VIEW_ATTR_DRAWING_BIT_A and VIEW_ATTR_DRAWING_BIT_B set.
void view_get_attr_block_flagged(const std::int32_t* slot, std::int32_t block_out[17]);
// The slot's label for menus and lists: blank filled to VIEW_LABEL_CAPACITY characters, the name
// of the slot's view entity (up to VIEW_LABEL_END within it), then a marker for each that holds:
// the slot has a view entity, it is the current view, its view entity has content, the view
// layer's view-display switch is on, its binding entity's binding is fixed; VIEW_LABEL_END after
// the length. A slot inside a layout has the empty label (length 0), as has a slot outside 1 to
// 50.
void view_label_build(const std::int32_t* slot, std::int32_t* length_out,
                      char text_out[VIEW_LABEL_CAPACITY + 1]);
// Tells the run-time's notification hook (view_entity_notify_hook) of every shown slot other than
// the active one that is bound to a view object of the current context whose member list holds the
// entity; nothing while graphics are not live.
void view_entity_propagate(entity_tag entity);
// Results of view_member_link_check: no wanted link found (0), a found link was not wanted, every
// found link was wanted.
constexpr std::int32_t VIEW_LINK_UNWANTED = 1;
constexpr std::int32_t VIEW_LINK_AS_WANTED = 2;
// Checks the member's two links to the entity (link A: the entity's member list holds it; link B:
// the member is attached under a root) against want A and want B (1: wanted) and reports the
// result; when want B is 1 the member is attached under other (when given, else under the entity);
// then the entity's member list holds the member. Nothing is read or changed when neither link is
// wanted.
void view_member_link_check(const entity_tag* entity, const entity_tag* member,
                            const std::int32_t* want_a, const std::int32_t* want_b,
                            const entity_tag* other, std::int32_t* code_out);
// The slot given to a member view (view_slot_bind_member) with the device mode set while a device
// is open.
void view_slot_bind_member_default(const std::int32_t* slot, const entity_tag* member);
// The module's empty view hook: 0.
std::int32_t view_hook_noop(const void* first, const void* second, const void* third);
