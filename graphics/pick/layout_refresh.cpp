// A layout after its frame changed: the drawing record compared with the layout frame kept, the
// view slots reset when it differs, the slots refitted to the drawing area, and the views of the
// active layout fitted again to the sheet they are placed on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_activity.h"
#include "graphics/display/layout_fit.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_window_types.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/layout_subviews.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {
// The view mode whose two mode parameters are refitted with its window.
constexpr std::int32_t MODE_WITH_PARAMETERS = 3;
// A perspective view's divide of its target: k - depth times the inverse eye distance.
constexpr double PERSPECTIVE_K = 1.0;
constexpr double HALF = 0.5;

constinit std::int32_t fit_status[VIEW_SLOT_COUNT + 1] = {};
}  // namespace

void layout_views_reset() {
    view_slots_reset_all();
}

void layout_refresh() {
    std::uint8_t first[32];
    double record[LAYOUT_FRAME_LENGTH];
    drawing_record_init(first, record);
    std::int32_t words[LAYOUT_BOX_WORDS];
    static_assert(sizeof(words) == sizeof(first));
    std::memcpy(words, first, sizeof(words));
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_frame_get(LAYOUT_FRAME_FIRST, box, frame);
    if (layout_frame_differs(words, record, box, frame) != 0) layout_views_reset();
    layout_frame_put(LAYOUT_FRAME_FIRST, words, record);
    init_view_scale_record();
    layout_view_slots_refit();
    bounds_reset_all();
}
void layout_refresh_ref(const std::int32_t*) {
    layout_refresh();
}

void layout_view_slots_refit() {
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        if (view_binding_word_get(slot) == 0 || view_slot_shown_get(slot) != 0) continue;
        double window[4];
        std::int32_t mode = 0;
        view_get_window(&slot, window);
        view_get_mode(&slot, &mode);
        double box[6] = {window[0], window[1], window[2], window[3], 0.0, 0.0};
        if (mode == MODE_WITH_PARAMETERS) {
            view_get_mode_param_a(&slot, &box[4]);
            view_get_mode_param_b(&slot, &box[5]);
        }
        double scale = 0.0;
        view_window_fit_box(box, &scale);
        view_set_window(&slot, box);
        view_set_scale(&slot, &scale);
        if (mode == MODE_WITH_PARAMETERS) {
            view_set_mode_param_a(&slot, &box[4]);
            view_set_mode_param_b(&slot, &box[5]);
        }
        (void)view_window_to_viewport(&slot);
    }
    entity_tag active = 0;
    active_view_object_get(&active);
    if (active != 0) layout_views_refresh(&active, &active);
}

namespace {
// Whether the layout entity has a row for the view.
bool layout_lists_view(const entity_tag* layout, entity_tag view) {
    if (*layout == 0) return false;
    const std::int32_t rows = entity_list_count_b(layout);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag listed = 0;
        (void)entity_list_ref_at_get_b(layout, &row, &listed);
        if (listed == view) return true;
    }
    return false;
}
}  // namespace

void layout_views_refresh(const entity_tag* list, const entity_tag* layout) {
    const std::int32_t rows = entity_list_count_b(list);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag view = 0;
        (void)entity_list_ref_at_get_b(list, &row, &view);
        if (view == 0) continue;
        const auto key = static_cast<std::int32_t>(view);
        std::int32_t slot = 0;
        (void)view_find_by_binding(&key, &slot);
        if (slot != 0) {
            layout_view_fit(&slot, layout);
        } else if (layout_lists_view(layout, view)) {
            // A view shown in no slot is set up when a slot takes it up.
            view_setup_mark(view);
        }
    }
}

void layout_view_fit(const std::int32_t* slot, const entity_tag* layout) {
    if (*slot < 1 || *slot > VIEW_SLOT_COUNT) return;
    // The layout's pair goes to the display side when it keeps one.
    const attribute_key pair_key = access_keys::REALS;
    if (*layout != 0 && attr_value_count(layout, &pair_key) >= 2) {
        double rows[2] = {};
        (void)entity_real_rows_get(layout, rows);
        view_rows_set(slot, rows);
    }
    double rotation[9], row4[3];
    view_get_rotation(slot, rotation);
    view_get_row4(slot, row4);
    const double eye = std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    const double zero = 0.0;
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    std::int32_t flat = 0;
    within_tolerance(&eye, &zero, &kind, &flat);
    const bool perspective = flat == 0;
    // Translation, window and target of the view entity the slot shows, else the slot's own.
    const auto bound = static_cast<entity_tag>(view_binding_word_get(*slot));
    double translation[3], window[4], target[3];
    view_get_translation(slot, translation);
    view_get_window(slot, window);
    view_get_triple(slot, target);
    (void)first_row_reals(bound, access_keys::VIEW_STORED_TRANSLATION, 3, translation);
    (void)first_row_reals(bound, access_keys::VIEW_STORED_WINDOW, 4, window);
    double layout_scale = 0.0, factor = 0.0;
    sheet_scale_get(&layout_scale);
    view_get_factor(slot, &factor);
    if (factor == 0.0) factor = 1.0;  // exact: no factor of its own
    const double scale = layout_scale * factor;
    view_set_scale(slot, &scale);
    double c[3];
    for (int r = 0; r < 3; ++r)
        c[r] = rotation[3 * r] * target[0] + rotation[3 * r + 1] * target[1] +
               rotation[3 * r + 2] * target[2] + translation[r];
    if (perspective) {
        const double divide = PERSPECTIVE_K - c[2] * eye;
        c[0] /= divide;
        c[1] /= divide;
    }
    // The view's window about its target, placed at its row's offset on the sheet.
    double placement[3] = {};
    std::int32_t row = 0;
    const auto value = static_cast<std::int32_t>(bound);
    if (bound != 0) (void)entity_list_find(layout, &value, &row);
    if (row != 0) (void)entity_reals_get_at(layout, &row, placement);
    double p[2];
    view_map_2d(placement, p);
    const double placed[4] = {(window[0] - c[0]) * factor + p[0], (window[1] - c[0]) * factor + p[0],
                              (window[2] - c[1]) * factor + p[1],
                              (window[3] - c[1]) * factor + p[1]};
    std::int32_t sheet_slot = 0;
    double sheet_window[4], sheet_scale = 0.0;
    view_sheet_window_get(&sheet_slot, sheet_window, &sheet_scale);
    double fitted[4];
    fit_status[*slot] = layout_window_fit(placed, sheet_window, fitted);
    if (device_does_viewing() != 0 || fit_status[*slot] != WINDOW_FIT_NOTHING) {
        double new_window[4];
        std::copy(fitted, fitted + 4, new_window);
        if (!perspective) {
            // The part on the sheet, back in the view's units, becomes the window about 0.
            const double centre[2] = {((fitted[0] + fitted[1]) * HALF - p[0]) / factor + c[0],
                                      ((fitted[2] + fitted[3]) * HALF - p[1]) / factor + c[1]};
            const double half[2] = {(fitted[1] - fitted[0]) * HALF / factor,
                                    (fitted[3] - fitted[2]) * HALF / factor};
            translation[0] -= centre[0];
            translation[1] -= centre[1];
            new_window[0] = -half[0];
            new_window[1] = half[0];
            new_window[2] = -half[1];
            new_window[3] = half[1];
        }
        double block[6];
        view_get_block_a(slot, block);
        const double viewport[4] = {fitted[0] * block[0] + block[1], fitted[1] * block[0] + block[1],
                                    fitted[2] * block[2] + block[3], fitted[3] * block[2] + block[3]};
        view_set_translation(slot, translation);
        view_set_window(slot, new_window);
        view_set_viewport(slot, viewport);
    }
    view_mark_changed_ref(slot);
    (void)view_window_to_viewport(slot);
}

std::int32_t layout_view_fit_status(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT ? fit_status[slot] : 0;
}
