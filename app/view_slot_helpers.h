// View slot helpers (view_slot_helpers.cpp): a view moved between its view entity and a slot of
// the view table, one slot copied to another, and the small values that live on the entity bound
// to a slot (its display pair, read as a binding value, and its display state). A slot outside 1
// to VIEW_SLOT_COUNT is refused with a warning and nothing changes. Included through app/app.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The slot takes the view entity's view: rotation, translation, scale, fourth row with the
// full-matrix flag, window, triple, factor, mode, attribute block, words a and b with their
// parameters, the entity's display pair on the entity bound to the slot and the slot's extra
// data; then it is mapped onto its viewport and refreshed, the entity it shows taking the view
// entity's display state.
void view_slot_load_from_entity(entity_tag view, std::int32_t slot);
void view_slot_load_from_entity_ref(const entity_tag* view, const std::int32_t* slot);
// Every view value of the source slot into the target: the attribute block (cleared when the
// source has none of its own), words a and b (their parameters only when the word is set), the
// binding pair, blocks a and b, the viewport and the slot's extra data.
void view_slot_copy(std::int32_t source, std::int32_t target);
void view_slot_copy_ref(const std::int32_t* source, const std::int32_t* target);
// The display pair written on the entity bound to the slot (nothing when none is bound).
void view_binding_pair_set(std::int32_t slot, std::int32_t second, std::int32_t first);
void view_binding_pair_set_ref(const std::int32_t* slot, const std::int32_t* second,
                               const std::int32_t* first);
void view_binding_pair_get_ref(const std::int32_t* slot, std::int32_t* second_out,
                               std::int32_t* first_out);
// The display kind of the bound entity's pair: 6 for (6, 0), 4 for a second of 2, else 1; and
// the pair written for a kind (1: (4, 0), 2 to 5: (4, 2), 6: (6, 0)).
std::int32_t view_binding_value_get(std::int32_t slot);
std::int32_t view_binding_value_get_ref(const std::int32_t* slot);
void view_binding_value_set(std::int32_t slot, std::int32_t kind);
void view_binding_value_set_ref(const std::int32_t* slot, const std::int32_t* kind);
// The view's origin in model coordinates: -(R transposed t) for its rotation R and translation t.
void view_entity_eye_get(entity_tag view, double eye_out[3]);
void view_entity_eye_get_ref(const entity_tag* view, double eye_out[3]);
// The display of a view entity brought up to date: its pair becomes (kind, mode), its display
// word the word and its display state (a, b, level). A full update (mode 1, or mode 0 with kind
// VIEW_PAIR_FIRST_PLAIN) reports VIEW_DISPLAY_STATE_CHANGED when the state changed (the level,
// state a, or state b at level 1), else VIEW_DISPLAY_PAIR_CHANGED when the word, mode or kind
// changed; any other call reports only the pair change and refreshes the slots showing the entity
// when the state changed. 0 when nothing changed.
constexpr std::int32_t VIEW_PAIR_FIRST_PLAIN = 4;
constexpr std::int32_t VIEW_DISPLAY_STATE_CHANGED = 1;
constexpr std::int32_t VIEW_DISPLAY_PAIR_CHANGED = 2;
void view_entity_display_update(entity_tag view, std::int32_t unused, std::int32_t kind,
                                std::int32_t mode, std::int32_t word, std::int32_t state_a,
                                std::int32_t state_b, std::int32_t level, std::int32_t* change_out);
void view_entity_display_update_ref(const entity_tag* view, const void* unused,
                                    const std::int32_t* kind, const std::int32_t* mode,
                                    const std::int32_t* word, const std::int32_t* state_a,
                                    const std::int32_t* state_b, const std::int32_t* level,
                                    std::int32_t* change_out);
// Over the views shown in the used slots (n in all): j counts those of second 1 (or first 4 with
// second 0) at level 2 or 3, k the others of them with state b 1, l those of second 1 or 2 (or
// the pair (6, 0)); a count equal to n is -1. The answer is 1 when any view counted for l or a
// (4, 0) view's slot has a layout flag.
std::uint8_t view_kinds_count(std::int32_t* j_out, std::int32_t* k_out, std::int32_t* l_out);
