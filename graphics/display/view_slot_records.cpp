// View slot records (view_slot_records.h).
#include "graphics/display/view_slot_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "graphics/display/device.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_window_types.h"
#include "runtime/counted.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

namespace {
// Moves what a view slot holds to and from the entities behind it. Saving reads the slot's
// orientation, translation, scale, window, modes and attributes and writes them to a view entity,
// usually the one named by the slot's binding word. The locks kept here, indexed by slot number
// from 1, decide whether a save may replace the stored translation and window. The remaining
// functions read the unit word of a binding, complete an attribute block for drawing, build a
// slot's label and swap a member in the active sheet's list.
constinit std::int32_t slot_locks[VIEW_SLOT_COUNT + 1] = {};

bool slot_in_table(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}

// A view of the session's standard views keeps its orientation.
bool is_standard_view(entity_tag view) {
    return entity_class_code(&view) == CLASS_VIEW.value &&
           entity_subtype_code(&view) == STANDARD_VIEW_SUBTYPE;
}

// A view without a stored window counts as degenerate, so even a locked slot writes its first one.
// Both sides must be below the limit: a window with no width but a real height is still kept.
// Absolute differences make the order of the limits irrelevant.
bool stored_window_degenerate(entity_tag view) {
    const attribute_key key = access_keys::VIEW_STORED_WINDOW;
    if (attr_value_count(&view, &key) == 0) return true;
    double window[4];
    const std::int32_t row = 1, position = 1, count = 4;
    attr_get_doubles(&view, &key, &row, &position, &count, window);
    return std::fabs(window[1] - window[0]) < VIEW_WINDOW_DEGENERATE &&
           std::fabs(window[3] - window[2]) < VIEW_WINDOW_DEGENERATE;
}

// The markers of a slot's label, in the order of their conditions.
constexpr std::string_view LABEL_MARKERS[5] = {" (view)", " (current)", " (content)", " (shown)",
                                               " (fixed)"};

// The window the slot's viewport mapping spans, for a slot drawn at scale 1.
void window_from_viewport_mapping(const std::int32_t* slot, double window[4]) {
    // The incoming window supplies only its size, and both axes are divided by the same span, so
    // its proportions stay. With a span of 2, a window of 0, 8, 0, 4 gives h = 4 and v = 2, hence
    // -4, 4, -2, 2 around a centre of 0.
    double mapping[4];
    view_viewport_scale_get(slot, mapping);
    const double span = VIEW_WINDOW_REBUILD_DIVISOR * mapping[0];
    const double h = (window[1] - window[0]) / span;
    const double v = (window[3] - window[2]) / span;
    std::int32_t mode = 0;
    view_get_mode(slot, &mode);
    double cx = 0.0, cy = 0.0;
    // Only mode 1 moves the centre, to the effective origin less the slot's translation; in other
    // modes the window is centred on 0.
    if (mode == 1) {
        double origin[3], translation[3];
        view_origin_effective(slot, origin);
        view_get_translation(slot, translation);
        cx = origin[0] - translation[0];
        cy = origin[1] - translation[1];
    }
    window[0] = cx - h;
    window[1] = cx + h;
    window[2] = cy - v;
    window[3] = cy + v;
}

entity_tag slot_binding_entity(std::int32_t slot) {
    return static_cast<entity_tag>(view_binding_word_get(slot));
}

std::int32_t binding_attr_of(entity_tag binding) {
    // The display unit word is the answer for no binding as well as for a binding that keeps no
    // such attribute, so callers need no check of their own.
    std::int32_t word = BINDING_UNIT_WORD_DISPLAY;
    const attribute_key key = access_keys::VIEW_BINDING_ATTR;
    if (binding != 0 && attr_value_count(&binding, &key) != 0) {
        const std::int32_t row = 1, position = 1, count = 1;
        attr_get_ints(&binding, &key, &row, &position, &count, &word);
    }
    return word;
}

// A mode parameter written while its word is set, removed otherwise.
void mode_parameter_save(entity_tag view, attribute_key key, std::int32_t word, double value) {
    if (word != 0) {
        const double row[2] = {value, 0.0};
        first_row_reals_write(view, key, row);
    } else {
        // Removing the row keeps a parameter from an earlier save from outliving the mode it
        // belonged to.
        attr_remove(&view, &key);
    }
}
}  // namespace

// Any nonzero value is stored as 1, and a slot outside the table is ignored; reading such a slot
// gives 0, the same as unlocked.
void view_slot_lock_set(std::int32_t slot, std::int32_t locked) {
    if (slot_in_table(slot)) slot_locks[slot] = locked != 0 ? 1 : 0;
}
std::int32_t view_slot_lock_get(std::int32_t slot) {
    return slot_in_table(slot) ? slot_locks[slot] : 0;
}

// A lock holds back only the translation and the window. Orientation, scale, modes, attributes and
// the binding values are written on each save, except that a standard view's orientation is left
// alone.
void view_slot_save_to_entity(const std::int32_t* slot, const entity_tag* view) {
    if (!slot_in_table(*slot)) {
        report_warning(__FILE__, __LINE__, "View slot %d is not a slot of the view table.", *slot);
        return;
    }
    const entity_tag e = *view;
    // Decided once, before anything is written: the window put further down would make a
    // degenerate stored window look valid, and translation and window must be kept or replaced
    // together.
    const bool rewrite = slot_locks[*slot] == 0 || stored_window_degenerate(e);
    if (!is_standard_view(e)) {
        double rotation[9];
        view_get_rotation(slot, rotation);
        entity_frame_reals_put(&e, rotation);
    }
    if (rewrite) {
        double origin[3], own[3];
        std::int32_t full_matrix = 0;
        view_origin_effective(slot, origin);
        view_get_translation(slot, own);
        view_get_full_matrix_flag(slot, &full_matrix);
        // With the full matrix flag set the slot's own translation is stored, otherwise the
        // effective origin.
        view_entity_translation_put(&e, full_matrix != 0 ? own : origin);
    }
    double scale = 0.0, row4[3];
    (void)view_scale_with_factor_get(slot, &scale);
    view_entity_scale_put(&e, &scale);
    view_get_row4(slot, row4);
    view_entity_row4_put(&e, row4);
    if (rewrite) {
        double window[4], scale_now = 0.0;
        view_get_window(slot, window);
        (void)view_scale_for_slot(slot, &scale_now);
        // This scale is read separately from the one stored above. Only at exactly 1 is the window
        // rebuilt from the viewport mapping; at other values the slot's window is stored as it is.
        if (scale_now == 1.0) window_from_viewport_mapping(slot, window);
        view_entity_window_put(&e, window);
    }
    double triple[3], factor = 0.0;
    std::int32_t mode = 0;
    view_get_triple(slot, triple);
    view_get_factor(slot, &factor);
    view_get_mode(slot, &mode);
    view_entity_triple_put(&e, triple);
    view_entity_factor_put(&e, &factor);
    view_entity_mode_put(&e, &mode);
    std::int32_t own_block = 0;
    view_get_attr_flag(slot, &own_block);
    // Without a block of its own the slot clears the entity's, so that a block from an earlier
    // save does not stay behind.
    if (own_block == 1) {
        std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
        view_get_attr_block(slot, block);
        view_entity_attr_block_put(&e, block);
    } else {
        view_entity_attr_block_clear(&e);
    }
    std::int32_t word = 0;
    double parameter = 0.0;
    view_get_word_a(slot, &word);
    view_get_mode_param_a(slot, &parameter);
    mode_parameter_save(e, access_keys::REALS_G, word, parameter);
    view_get_word_b(slot, &word);
    view_get_mode_param_b(slot, &parameter);
    mode_parameter_save(e, access_keys::REALS_H, word, parameter);
    std::int32_t second = 0, first = 0;
    view_binding_pair_get(*slot, &second, &first);
    pair_make(&e, &second, &first);
    std::int32_t binding_attr = 0;
    // The word comes from the entity the slot is bound to and is copied onto the view being saved,
    // which may be a different entity. An unbound slot stores the display unit word.
    view_binding_attr_get(slot, &binding_attr);
    first_row_ints_write(e, access_keys::VIEW_BINDING_ATTR, &binding_attr);
    std::int32_t state[3];
    pick_view_state_words_get(*slot, state);
    display_attrs_set({e, state[0], state[1], state[2]});
}

void view_binding_attr_get(const std::int32_t* slot, std::int32_t* word_out) {
    *word_out = binding_attr_of(slot_in_table(*slot) ? slot_binding_entity(*slot) : 0);
}
void binding_unit_word_get(const entity_tag* binding, std::int32_t* unit_word_out) {
    *unit_word_out = binding_attr_of(*binding);
}

void view_get_attr_block_flagged(const std::int32_t* slot, std::int32_t block_out[17]) {
    view_get_attr_block(slot, block_out);
    std::int32_t current = 0;
    view_get_current(&current);
    if (*slot == current) {
        // The live block: the groups the current view shows, as the display keeps them.
        std::uint32_t shown[DISPLAY_GROUP_WORDS], own[DISPLAY_GROUP_WORDS];
        view_masks_get(shown, own);
        std::int32_t live[VIEW_ATTR_BLOCK_WORDS];
        copy_words(&VIEW_ATTR_BLOCK_WORDS, block_out, live);
        // Only the leading group words are replaced by the live masks; the rest of the block stays
        // as the slot keeps it.
        for (std::int32_t k = 0; k < DISPLAY_GROUP_WORDS; ++k)
            live[k] = static_cast<std::int32_t>(own[k]);
        copy_words(&VIEW_ATTR_BLOCK_WORDS, live, block_out);
    }
    // Both drawing bits are set for every slot, current or not, and only in the caller's copy.
    bit_set(block_out, &VIEW_ATTR_DRAWING_BIT_A);
    bit_set(block_out, &VIEW_ATTR_DRAWING_BIT_B);
}

void view_label_build(const std::int32_t* slot, std::int32_t* length_out,
                      char text_out[VIEW_LABEL_CAPACITY + 1]) {
    *length_out = 0;
    // On this return the length is 0 and the text is untouched, so the caller must test the length
    // before reading the text.
    if (!slot_in_table(*slot) || view_in_layout(slot) != 0) return;
    std::fill(text_out, text_out + VIEW_LABEL_CAPACITY, ' ');
    std::int32_t length = 0;
    const entity_tag view = slot_binding_entity(*slot);
    if (view != 0) {
        counted_string name{};
        entity_name_get_ref(&view, &name);
        std::string_view text = counted_view(name);
        // A name without the end mark makes find return npos, which the minimum turns into the
        // whole length.
        text = text.substr(0, std::min(text.find(VIEW_LABEL_END), text.size()));
        std::memcpy(text_out, text.data(), text.size());
        length = static_cast<std::int32_t>(text.size());
    }
    std::int32_t current = 0, binding = 0;
    view_get_current(&current);
    view_get_binding(slot, &binding);
    // Each condition belongs to the marker at the same index in LABEL_MARKERS, so the two lists
    // must change together. A current slot bound to a view named TOP, with no other condition met,
    // reads "TOP (view) (current)", 3 + 7 + 10 = 20 characters when the capacity allows.
    const bool holds[5] = {view != 0, current == *slot,
                           view != 0 && sheet_has_content_ref(&view) != 0,
                           view_display_switch_get() == 1,
                           binding != 0 && view_binding_get(static_cast<entity_tag>(binding)) != 0};
    for (int k = 0; k < 5; ++k) {
        if (!holds[k]) continue;
        // A marker that does not fit is cut to the room left: with 4 characters free, " (view)"
        // becomes " (vi".
        const auto n = std::min(static_cast<std::int32_t>(LABEL_MARKERS[k].size()),
                                VIEW_LABEL_CAPACITY - length);
        std::memcpy(text_out + length, LABEL_MARKERS[k].data(), static_cast<std::size_t>(n));
        length += n;
    }
    // At full length the end mark lands at index VIEW_LABEL_CAPACITY, which is why the buffer has
    // one character more.
    text_out[length] = VIEW_LABEL_END;
    *length_out = length;
}

void view_slot_save_own(const std::int32_t* slot) {
    const auto own = static_cast<entity_tag>(view_binding_word_get(*slot));
    if (own != 0) view_slot_save_to_entity(slot, &own);
}

// The attributes go to the entity bound to the slot, not to the slot itself. An unbound slot
// changes nothing, and the status is 0 either way.
void view_display_attrs_set(const std::int32_t* slot, const std::int32_t* a, const std::int32_t* b,
                            const std::int32_t* level, std::int32_t* status_out) {
    *status_out = 0;
    const auto bound = static_cast<entity_tag>(view_binding_word_get(*slot));
    if (bound != 0) display_attrs_set_ref(&bound, nullptr, a, b, level);
}

void view_member_replace(const std::int32_t* slot, const entity_tag* old_member,
                         const entity_tag* new_member) {
    if (!slot_in_table(*slot) || view_slot_open_word(*slot) == 0) return;
    entity_tag sheet = 0;
    active_view_object_get(&sheet);
    if (sheet == 0) return;
    const auto value = static_cast<std::int32_t>(*old_member);
    std::int32_t row = 0;
    entity_list_find(&sheet, &value, &row);
    // An old member that the active sheet does not list leaves the sheet unchanged, and the new
    // member is not added.
    if (row == 0) return;
    double placement[3];
    // The placement has to be read before the removal, while the row number still refers to the
    // old member; the new member then takes over the same placement.
    entity_reals_get_at(&sheet, &row, placement);
    entity_list_remove_value(&sheet, &value);
    entity_row_add_reals(&sheet, new_member, placement);
}

void view_slot_bind_member_default(const std::int32_t* slot, const entity_tag* member) {
    // An open device selects mode 1 for the binding, a closed one mode 0.
    const std::int32_t device_mode = device_is_open() != 0 ? 1 : 0;
    view_slot_bind_member(slot, member, &device_mode);
}
std::int32_t view_hook_noop(const void*, const void*, const void*) {
    return 0;
}
