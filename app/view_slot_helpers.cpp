// View slot helpers (view_slot_helpers.h).
#include "app/view_slot_helpers.h"

#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_slot_init.h"
#include "runtime/report.h"
#include "services/shared/view_service.h"

namespace {
// A view that keeps no scale of its own is drawn at scale 1.
constexpr double VIEW_SCALE_WITHOUT_STORED = 1.0;

// Gate used by the functions here that take a slot. Slots count from 1, so 0 is refused as well as
// anything above VIEW_SLOT_COUNT. The caller passes its own name for the warning and must return
// at once on false.
bool slot_accepted(std::int32_t slot, const char* what) {
    if (slot >= 1 && slot <= VIEW_SLOT_COUNT) return true;
    report_warning(__FILE__, __LINE__, "%s: view slot %d is not a slot of the view table.", what,
                   slot);
    return false;
}

// The first row of a view entity's stored doubles; false (out untouched) when it keeps none.
bool stored_reals(entity_tag view, attribute_key key, std::int32_t count, double* out) {
    // The zero tag is tested first, so attributes are never asked of no entity. Because out is
    // left alone on false, callers fill it with their fallback beforehand and may ignore the
    // result.
    if (view == 0 || attr_value_count(&view, &key) == 0) return false;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&view, &key, &row, &position, &count, out);
    return true;
}

// Gives 0 when nothing is bound. The slot is not checked here, so callers pass it through
// slot_accepted first.
entity_tag bound_entity(std::int32_t slot) {
    std::int32_t bound = 0;
    view_get_binding(&slot, &bound);
    return static_cast<entity_tag>(bound);
}
}  // namespace

void view_slot_load_from_entity(entity_tag view, std::int32_t slot) {
    if (!slot_accepted(slot, "view_slot_load_from_entity")) return;
    // Rotation, translation, fourth row and its flag, triple, factor, mode, attribute block and
    // words a and b with their parameters, as a slot initialised from the entity takes them.
    (void)view_slot_values_from_entity(slot, view);
    // An entity without a stored scale resets the slot to 1 instead of leaving the scale of the
    // view it held before.
    double scale = VIEW_SCALE_WITHOUT_STORED;
    stored_reals(view, access_keys::VIEW_STORED_SCALE, 1, &scale);
    view_set_scale(&slot, &scale);
    view_matrix_w_reset(&slot);
    double window[4];
    // The fallback here is the slot's own current window, unlike the fixed default used for the
    // scale: an entity that stores none leaves the window as it is.
    view_get_window(&slot, window);
    stored_reals(view, access_keys::VIEW_STORED_WINDOW, 4, window);
    view_set_window(&slot, window);
    // The pair is read from the view entity but written to the entity bound to the slot, which may
    // be a different one. With nothing bound it is dropped.
    std::int32_t second = 0, first = 0;
    entity_int_pair_get(&view, &second, &first);
    view_binding_pair_set(slot, second, first);
    view_slot_extra_load(view, slot);
    view_window_to_viewport(&slot);
    // The slot is shown again in the entity's display state, carried by the entity it shows.
    std::int32_t a = 0, b = 0, level = 0;
    display_attrs_get({view, &a, &b, &level});
    const entity_tag bound = bound_entity(slot);
    if (bound != 0) display_attrs_set({bound, a, b, level});
    // Refreshing comes last, once the slot's values and the bound entity's display state are both
    // in place.
    view_refresh(slot);
}
void view_slot_load_from_entity_ref(const entity_tag* view, const std::int32_t* slot) {
    view_slot_load_from_entity(*view, *slot);
}

// Both slots are checked before anything is read, so a refused copy changes nothing. A bad source
// ends the test early and gives one warning, not two. The binding itself is not copied: the target
// stays bound to its own entity.
void view_slot_copy(std::int32_t source, std::int32_t target) {
    if (!slot_accepted(source, "view_slot_copy") || !slot_accepted(target, "view_slot_copy"))
        return;
    const std::int32_t* s = &source;
    const std::int32_t* t = &target;
    double rotation[9], translation[3], scale = 0.0, row4[3], window[4], triple[3], factor = 0.0;
    std::int32_t flag = 0, mode = 0;
    view_get_rotation(s, rotation);
    view_get_translation(s, translation);
    view_get_scale(s, &scale);
    view_get_row4(s, row4);
    view_get_full_matrix_flag(s, &flag);
    view_get_window(s, window);
    view_get_triple(s, triple);
    view_get_factor(s, &factor);
    view_get_mode(s, &mode);
    view_set_rotation(t, rotation);
    view_set_translation(t, translation);
    view_set_scale(t, &scale);
    view_set_row4(t, row4);
    view_set_full_matrix_flag(t, &flag);
    view_set_window(t, window);
    view_set_triple(t, triple);
    view_set_factor(t, &factor);
    view_set_mode(t, &mode);

    std::int32_t own_block = 0;
    view_get_attr_flag(s, &own_block);
    if (own_block != 0) {
        std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
        view_get_attr_block(s, block);
        view_set_attr_block(t, block);
    } else {
        // Without this the target would keep a block from its earlier view although the source has
        // none.
        view_clear_attr_block(t);
    }
    // Each word, and its parameter only when the word is set.
    std::int32_t word = 0;
    double parameter = 0.0;
    // The word is written even when it is 0, which switches it off in the target while the
    // target's old parameter stays. With source parameter 1.5 and target parameter 5.0, word 0
    // leaves 5.0 and word 1 gives 1.5.
    view_get_word_a(s, &word);
    view_set_word_a(t, &word);
    if (word != 0) {
        view_get_mode_param_a(s, &parameter);
        view_set_mode_param_a(t, &parameter);
    }
    view_get_word_b(s, &word);
    view_set_word_b(t, &word);
    if (word != 0) {
        view_get_mode_param_b(s, &parameter);
        view_set_mode_param_b(t, &parameter);
    }

    // The pair lives on the bound entities, so this writes to the target's entity and does nothing
    // when the target has none.
    std::int32_t second = 0, first = 0;
    view_binding_pair_get(source, &second, &first);
    view_binding_pair_set(target, second, first);
    double block[6], viewport[4];
    // One buffer serves both blocks, so block a must be stored before block b is read.
    view_get_block_a(s, block);
    view_set_block_a(t, block);
    view_get_block_b(s, block);
    view_set_block_b(t, block);
    // The viewport is taken over as it stands, not worked out from the window as the load does.
    view_get_viewport(s, viewport);
    view_set_viewport(t, viewport);
    view_slot_extra_copy(source, target);
}
void view_slot_copy_ref(const std::int32_t* source, const std::int32_t* target) {
    view_slot_copy(*source, *target);
}

// The second value comes before the first in the arguments, and swapping them compiles silently.
// The pair written (6, 0) in the header is passed as second 0, first 6.
void view_binding_pair_set(std::int32_t slot, std::int32_t second, std::int32_t first) {
    if (!slot_accepted(slot, "view_binding_pair_set")) return;
    const entity_tag bound = bound_entity(slot);
    if (bound != 0) pair_make(&bound, &second, &first);
}
void view_binding_pair_set_ref(const std::int32_t* slot, const std::int32_t* second,
                               const std::int32_t* first) {
    view_binding_pair_set(*slot, *second, *first);
}
void view_binding_pair_get_ref(const std::int32_t* slot, std::int32_t* second_out,
                               std::int32_t* first_out) {
    view_binding_pair_get(*slot, second_out, first_out);
}

// A refused slot gives 0, which is none of the kinds 1, 4 and 6 that a pair reads back as.
std::int32_t view_binding_value_get(std::int32_t slot) {
    if (!slot_accepted(slot, "view_binding_value_get")) return 0;
    const entity_tag bound = bound_entity(slot);
    std::int32_t kind = 0;
    entity_pair_code_get(&bound, &kind);
    return kind;
}
std::int32_t view_binding_value_get_ref(const std::int32_t* slot) {
    return view_binding_value_get(*slot);
}
// Kinds do not all survive a round trip, since just the pair is kept: 2 and 5 are both stored as
// (4, 2) and read back as 4.
void view_binding_value_set(std::int32_t slot, std::int32_t kind) {
    if (!slot_accepted(slot, "view_binding_value_set")) return;
    const entity_tag bound = bound_entity(slot);
    if (bound != 0) entity_pair_code_set(&bound, &kind);
}
void view_binding_value_set_ref(const std::int32_t* slot, const std::int32_t* kind) {
    view_binding_value_set(*slot, *kind);
}

// Solves R eye + t = 0, using the transpose as the inverse of a rotation. For rows (1,0,0),
// (0,0,1), (0,-1,0) and t (1, 2, 3) the eye is (-1, 3, -2).
void view_entity_eye_get(entity_tag view, double eye_out[3]) {
    // Identity and zero stand in for a missing frame or translation, so a view with neither has
    // its eye at the model origin.
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, translation[3] = {};
    const attribute_key frame_key = access_keys::FRAME;
    if (view != 0 && attr_value_count(&view, &frame_key) != 0)
        entity_frame_reals_get(&view, rotation);
    stored_reals(view, access_keys::VIEW_STORED_TRANSLATION, 3, translation);
    // Rows of the rotation are the view's axes: R transposed t sums the rows weighted by t.
    for (int k = 0; k < 3; ++k)
        eye_out[k] = -(rotation[k] * translation[0] + rotation[3 + k] * translation[1] +
                       rotation[6 + k] * translation[2]);
}
void view_entity_eye_get_ref(const entity_tag* view, double eye_out[3]) {
    view_entity_eye_get(*view, eye_out);
}

// The stored pair, word and state are all read before any is overwritten, as the comparisons need
// the old values. The new ones are then stored on every call with a nonzero view, even when no
// change is reported.
void view_entity_display_update(entity_tag view, std::int32_t, std::int32_t kind, std::int32_t mode,
                                std::int32_t word, std::int32_t state_a, std::int32_t state_b,
                                std::int32_t level, std::int32_t* change_out) {
    *change_out = 0;
    if (view == 0) return;
    std::int32_t second = 0, first = 0, stored_word = 0;
    entity_int_pair_get(&view, &second, &first);
    const attribute_key word_key = access_keys::VIEW_DISPLAY_UPDATE_WORD;
    // An entity without the word counts as having 0, so passing word 0 to it is no change.
    if (attr_value_count(&view, &word_key) != 0) {
        const std::int32_t row = 1, position = 1, count = 1;
        attr_get_ints(&view, &word_key, &row, &position, &count, &stored_word);
    }
    std::int32_t a = 0, b = 0, stored_level = 0;
    display_attrs_get({view, &a, &b, &stored_level});
    // Mode 1 is full for any kind, while mode 0 needs kind 4; kind 6 with mode 0, or kind 4 with
    // mode 2, is not full.
    const bool full = mode == 1 || (mode == 0 && kind == VIEW_PAIR_FIRST_PLAIN);
    // State b matters just at level 1. Going from (1, 1, 2) to (1, 2, 2) is no change, though the
    // new b is still stored below.
    const bool state_changed =
        level != stored_level || state_a != a || (level == 1 && state_b != b);
    const bool pair_changed = word != stored_word || mode != second || kind != first;
    // A state change hides a pair change in a full update. Outside one, a state change alone
    // reports 0 and shows up as the refresh at the end.
    if (full && state_changed)
        *change_out = VIEW_DISPLAY_STATE_CHANGED;
    else if (pair_changed)
        *change_out = VIEW_DISPLAY_PAIR_CHANGED;
    // Mode is the pair's second value and kind its first, hence this order.
    pair_make(&view, &mode, &kind);
    first_row_ints_write(view, word_key, &word);
    display_attrs_set({view, state_a, state_b, level});
    // A full update leaves with the change code alone and refreshes no slot, even when the state
    // changed.
    if (full || !state_changed) return;
    std::int32_t slots[VIEW_SLOT_COUNT], count = 0;
    view_slots_by_window(view, slots, &count);
    for (std::int32_t k = 0; k < count; ++k) view_refresh(slots[k]);
}
// The second pointer is never read, so null may be passed for it.
void view_entity_display_update_ref(const entity_tag* view, const void*, const std::int32_t* kind,
                                    const std::int32_t* mode, const std::int32_t* word,
                                    const std::int32_t* state_a, const std::int32_t* state_b,
                                    const std::int32_t* level, std::int32_t* change_out) {
    view_entity_display_update(*view, 0, *kind, *mode, *word, *state_a, *state_b, *level,
                               change_out);
}

// With no view shown, n is 0 and all three counts equal it, so each comes out as -1. Two views of
// pair (4, 1) at level 2 give j = -1, k = 0, l = -1 and the answer 1.
std::uint8_t view_kinds_count(std::int32_t* j_out, std::int32_t* k_out, std::int32_t* l_out) {
    std::int32_t n = 0, j = 0, k = 0, l = 0;
    std::uint8_t answer = 0;
    const std::int32_t used = view_slot_used_count();
    for (std::int32_t slot = 1; slot <= used && slot <= VIEW_SLOT_COUNT; ++slot) {
        const auto view = static_cast<entity_tag>(view_get_id_by_kind(&slot));
        if (view == 0) continue;
        ++n;
        std::int32_t second = 0, first = 0;
        entity_int_pair_get(&view, &second, &first);
        if (second == 1 || second == 2 || (first == 6 && second == 0)) {
            ++l;
            answer = 1;
        }
        const bool plain = second == 0 && first == 4;
        // Views of second 2, and those of pair (6, 0), count towards l but stop here, so they
        // never reach j or k.
        if (second != 1 && !plain) continue;
        std::int32_t a = 0, b = 0, level = 0;
        display_attrs_get({view, &a, &b, &level});
        // Level is tested before state b, so a view at level 2 with b 1 counts in j and not in k.
        if (level == 2 || level == 3)
            ++j;
        else if (b == 1)
            ++k;
        // A (4, 0) view is not counted in l, so its slot's flag or place in a layout is its one
        // way to make the answer 1.
        if (plain && (view_slot_has_flag(&slot) != 0 || view_slot_in_layout(slot) != 0)) answer = 1;
    }
    *j_out = j == n ? -1 : j;
    *k_out = k == n ? -1 : k;
    *l_out = l == n ? -1 : l;
    return answer;
}
