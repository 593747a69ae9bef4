// A view slot set up from a view entity (view_slot_init.h).
#include "graphics/text_views/view_slot_init.h"

#include <algorithm>
#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// Fills a display slot with the view that a view entity stores. view_slot_init checks the slot,
// binds it to the entity, has view_slot_values_from_entity write orientation, translation, fourth
// row and the remaining view values, then adds scale, window and viewport and remaps. Values start
// as local defaults that a stored value overwrites, and the slot is written in either case, so a
// value the entity lacks does not linger from the slot's earlier view.
constexpr double IDENTITY_ROTATION[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double SCALE_WITHOUT_STORED = 1.0;
// The words of a depth limit: none kept, or taken from the view entity.
constexpr std::int32_t LIMIT_NONE = 0, LIMIT_FROM_ENTITY = 1;

bool slot_valid(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}
// The first row of a stored value into out; false (out untouched) when the entity keeps none.
bool stored_reals(entity_tag view, attribute_key key, std::int32_t count, double* out) {
    // Tag 0 is turned away before the attribute lookup, so a caller can pass a null view and keep
    // the default it put in out.
    if (view == 0 || attr_value_count(&view, &key) == 0) return false;
    // Rows and positions count from 1, so this reads from the start of the first row.
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&view, &key, &row, &position, &count, out);
    return true;
}
// Integer counterpart of stored_reals with the same contract: the caller presets out and may
// ignore the answer.
bool stored_ints(entity_tag view, attribute_key key, std::int32_t count, std::int32_t* out) {
    if (view == 0 || attr_value_count(&view, &key) == 0) return false;
    const std::int32_t row = 1, position = 1;
    attr_get_ints(&view, &key, &row, &position, &count, out);
    return true;
}

}  // namespace

double view_slot_values_from_entity(std::int32_t slot, entity_tag view) {
    if (!slot_valid(slot)) return 0.0;
    double rotation[9];
    std::copy(IDENTITY_ROTATION, IDENTITY_ROTATION + 9, rotation);
    const attribute_key frame_key = access_keys::FRAME;
    if (view != 0 && attr_value_count(&view, &frame_key) != 0)
        entity_frame_reals_get(&view, rotation);
    view_set_rotation(&slot, rotation);
    double translation[3] = {};
    stored_reals(view, access_keys::VIEW_STORED_TRANSLATION, 3, translation);
    view_set_translation(&slot, translation);

    double row4[3] = {};
    stored_reals(view, access_keys::VIEW_STORED_ROW4, 3, row4);
    view_set_row4(&slot, row4);
    // A fourth row of (0, 0.006, 0.008) gives sqrt(0.000036 + 0.000064) = 0.01, hence an eye
    // distance of 1 / 0.01 = 100.
    const double length = std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    const double zero = 0.0;
    std::int32_t plain = 0;
    // The comparison with zero is within the length tolerance, so a tiny row still counts as
    // plain. The division in the return statement relies on this test having ruled out a zero
    // length.
    within_tolerance(&length, &zero, &TOLERANCE_LENGTH_KIND, &plain);
    const std::int32_t flag = plain != 0 ? VIEW_MATRIX_PLAIN : VIEW_MATRIX_PERSPECTIVE;
    view_set_full_matrix_flag(&slot, &flag);

    double triple[3] = {}, factor = 0.0;
    stored_reals(view, access_keys::VIEW_STORED_TRIPLE, 3, triple);
    stored_reals(view, access_keys::VIEW_STORED_FACTOR, 1, &factor);
    view_set_triple(&slot, triple);
    view_set_factor(&slot, &factor);
    std::int32_t mode = 0;
    stored_ints(view, access_keys::VIEW_STORED_MODE, 1, &mode);
    view_set_mode(&slot, &mode);
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS] = {};
    if (stored_ints(view, access_keys::VIEW_STORED_ATTR_BLOCK, VIEW_ATTR_BLOCK_WORDS, block))
        view_set_attr_block(&slot, block);
    else
        view_clear_attr_block(&slot);

    // The two depth limits, each with the word telling whether the view keeps it.
    double pair[2] = {};
    std::int32_t present = 0;
    if (view != 0) entity_real_rows_get_opt_a(&view, pair, &present);
    std::int32_t word = present != 0 ? LIMIT_FROM_ENTITY : LIMIT_NONE;
    // A limit reported absent is forced to 0, whatever the call left in pair, so that the value
    // agrees with its word.
    if (present == 0) pair[0] = 0.0;
    view_set_mode_param_a(&slot, pair);
    view_set_word_a(&slot, &word);
    present = 0;
    // Both limits share pair, so the first one's value is wiped before the second is read.
    pair[0] = 0.0;
    if (view != 0) entity_real_rows_get_opt_b(&view, pair, &present);
    word = present != 0 ? LIMIT_FROM_ENTITY : LIMIT_NONE;
    if (present == 0) pair[0] = 0.0;
    view_set_mode_param_b(&slot, pair);
    view_set_word_b(&slot, &word);
    return flag == VIEW_MATRIX_PERSPECTIVE ? 1.0 / length : 0.0;
}

void view_slot_init(const std::int32_t* slot, const entity_tag* view, const double viewport[4]) {
    if (!slot_valid(*slot)) {
        report_warning(__FILE__, __LINE__, "View slot %d does not exist.", *slot);
        return;
    }
    view_binding_word_set(*slot, static_cast<std::int32_t>(*view));
    view_slot_values_from_entity(*slot, *view);
    double scale = SCALE_WITHOUT_STORED;
    // An absent scale keeps the default 1 without a warning. The negated comparison rejects a NaN
    // along with zero and negative values, where scale <= 0.0 would let the NaN through.
    if (stored_reals(*view, access_keys::VIEW_STORED_SCALE, 1, &scale) && !(scale > 0.0)) {
        report_warning(__FILE__, __LINE__, "View entity %u keeps scale %g; scale 1 is taken.",
                       *view, scale);
        scale = SCALE_WITHOUT_STORED;
    }
    view_set_scale(slot, &scale);
    view_matrix_w_reset(slot);
    double window[4];
    // Preset to the viewport, so that without a stored window the two rectangles coincide.
    std::copy(viewport, viewport + 4, window);
    stored_reals(*view, access_keys::VIEW_STORED_WINDOW, 4, window);
    view_set_window(slot, window);
    view_set_viewport(slot, viewport);
    // The remap is given only the slot, so window and viewport must both be set in it before this
    // call.
    view_window_to_viewport(slot);
}
