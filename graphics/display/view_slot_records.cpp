// View slot records (view_slot_records.h).
#include "graphics/display/view_slot_records.h"

#include <cmath>
#include <cstdint>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {
constinit std::int32_t slot_locks[VIEW_SLOT_COUNT + 1] = {};

bool slot_in_table(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}

// A view of the session's standard views keeps its orientation.
bool is_standard_view(entity_tag view) {
    return entity_class_code(&view) == CLASS_VIEW.value &&
           entity_subtype_code(&view) == STANDARD_VIEW_SUBTYPE;
}

bool stored_window_degenerate(entity_tag view) {
    const attribute_key key = access_keys::VIEW_STORED_WINDOW;
    if (attr_value_count(&view, &key) == 0) return true;
    double window[4];
    const std::int32_t row = 1, position = 1, count = 4;
    attr_get_doubles(&view, &key, &row, &position, &count, window);
    return std::fabs(window[1] - window[0]) < VIEW_WINDOW_DEGENERATE &&
           std::fabs(window[3] - window[2]) < VIEW_WINDOW_DEGENERATE;
}

// A mode parameter written while its word is set, removed otherwise.
void mode_parameter_save(entity_tag view, attribute_key key, std::int32_t word, double value) {
    if (word != 0) {
        const double row[2] = {value, 0.0};
        first_row_reals_write(view, key, row);
    } else {
        attr_remove(&view, &key);
    }
}
}  // namespace

void view_slot_lock_set(std::int32_t slot, std::int32_t locked) {
    if (slot_in_table(slot)) slot_locks[slot] = locked != 0 ? 1 : 0;
}
std::int32_t view_slot_lock_get(std::int32_t slot) {
    return slot_in_table(slot) ? slot_locks[slot] : 0;
}

void view_slot_save_to_entity(const std::int32_t* slot, const entity_tag* view) {
    if (!slot_in_table(*slot)) {
        report_warning(__FILE__, __LINE__, "View slot %d is not a slot of the view table.", *slot);
        return;
    }
    const entity_tag e = *view;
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
        view_entity_translation_put(&e, full_matrix != 0 ? own : origin);
    }
    double scale = 0.0, row4[3];
    (void)view_scale_with_factor_get(slot, &scale);
    view_entity_scale_put(&e, &scale);
    view_get_row4(slot, row4);
    view_entity_row4_put(&e, row4);
    if (rewrite) {
        double window[4];
        view_get_window(slot, window);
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
}

void view_slot_save_own(const std::int32_t* slot) {
    const auto own = static_cast<entity_tag>(view_binding_word_get(*slot));
    if (own != 0) view_slot_save_to_entity(slot, &own);
}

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
    if (row == 0) return;
    double placement[3];
    entity_reals_get_at(&sheet, &row, placement);
    entity_list_remove_value(&sheet, &value);
    entity_row_add_reals(&sheet, new_member, placement);
}
