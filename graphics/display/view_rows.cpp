// A view object's drawing-system pair applied to the display window record of the view slot that
// shows it: the picking walk and the restore of the active view place the drawing in the view so
// before its entities are drawn or picked.
#include <cstdint>

#include "access/accessors.h"
#include "graphics/display/display_activity.h"
#include "graphics/text_views/text_views.h"

namespace {
// The pair's rows: the shift along y, then along x.
constexpr std::int32_t PAIR_ROWS = 2;
}  // namespace

void view_rows_set(const std::int32_t* slot, const double rows[2]) {
    double translation[3] = {};
    display_window_get_translation(*slot, translation);
    translation[0] = -rows[1];
    translation[1] = -rows[0];
    display_window_set_translation(*slot, translation);
}

void view_rows_apply(const std::int32_t* slot, entity_tag object) {
    if (object == 0 || entity_real_rows_count(&object) < PAIR_ROWS) return;
    double rows[PAIR_ROWS] = {};
    (void)entity_real_rows_get(&object, rows);
    view_rows_set(slot, rows);
}
