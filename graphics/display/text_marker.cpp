// The anchor marker of a text: a small cross at the point of the text box that the item's
// justification anchors it by, drawn in the frame pen before the text itself.
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_layout.h"

namespace {
// Each arm of the cross reaches this fraction of the box height from the anchor.
constexpr double MARKER_ARM_FRACTION = 0.15;
constexpr std::int32_t ANCHOR_COUNT = 10;
}  // namespace

std::int32_t text_anchor_of_justification(std::int32_t code) {
    std::int32_t anchor = code - 6;
    if (anchor > ANCHOR_COUNT) anchor -= 12;
    return anchor >= 1 && anchor <= ANCHOR_COUNT ? anchor : 0;
}

void text_anchor_box_point(std::int32_t anchor, const double box[3], double* along,
                           double* across) {
    *along = 0.0;
    *across = 0.0;
    if (anchor < 1 || anchor >= ANCHOR_COUNT) return;
    const std::int32_t column = (anchor - 1) % 3;
    const std::int32_t row = (anchor - 1) / 3;
    *along = box[0] * 0.5 * column;
    *across = box[2] - box[1] * 0.5 * row;
}

void text_anchor_marker_draw(const double box[3]) {
    const text_layout_state& s = text_state();
    const std::int32_t anchor = text_anchor_of_justification(s.justification);
    if (anchor == 0) return;
    double along = 0.0;
    double across = 0.0;
    text_anchor_box_point(anchor, box, &along, &across);
    const double centre[2] = {s.pen[0] + along * s.dir_cos - across * s.dir_sin,
                              s.pen[1] + along * s.dir_sin + across * s.dir_cos};
    const double arm = MARKER_ARM_FRACTION * (box[1] > 0.0 ? box[1] : s.char_height);
    const double x[2] = {arm * s.dir_cos, arm * s.dir_sin};
    const double y[2] = {-arm * s.dir_sin, arm * s.dir_cos};
    text_frame_pen_set();
    polyline_begin();
    const double left[2] = {centre[0] - x[0], centre[1] - x[1]};
    const double right[2] = {centre[0] + x[0], centre[1] + x[1]};
    const double low[2] = {centre[0] - y[0], centre[1] - y[1]};
    const double high[2] = {centre[0] + y[0], centre[1] + y[1]};
    double end[3];
    display_plane_segment(left, right, end);
    display_plane_segment(low, high, end);
    polyline_end();
    text_item_pen_restore();
}
