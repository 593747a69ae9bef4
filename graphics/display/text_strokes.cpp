// Text strokes and symbols on the display (text_strokes.h). The module's stored constants: the
// unit factor of symbol offsets, the line style the text pen goes back to, and the full turn
// added to an arc whose end angle lies below its start.
#include "graphics/display/text_strokes.h"

#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

namespace {

constexpr double SYMBOL_OFFSET_UNIT = 1.0;  // offsets are in text-plane units already
constexpr std::int32_t TEXT_PEN_STYLE = 1;  // text is drawn solid
constexpr double ARC_FULL_TURN = 6.283185307179586;
// Item codes that are symbols, and the step between their three runs.
constexpr std::int32_t SYMBOL_CODE_FIRST = 7, SYMBOL_CODE_LAST = 40, SYMBOL_CODE_STEP = 12;
constexpr std::int32_t SYMBOL_CODE_OFFSET = 6;
// The pen ranges a symbol pen must lie in to be used.
constexpr std::int32_t PEN_COLOUR_MAX = 15, PEN_STYLE_MAX = 7, PEN_WIDTH_MAX = 3;

// One state serves every function here: callers fill it through text_stroke_state_get, and drawing
// also writes to it, as with the pending flag, the resolved entity and a corrected symbol pen.
constinit text_stroke_state strokes = {};

bool in_range(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

// The pen goes back to the text pen after a symbol.
void text_pen_restore() {
    // Widths are kept as classes from 1, while the pen counts from 0, so class 1 is sent as 0.
    const std::int32_t colour = strokes.text_colour, style = TEXT_PEN_STYLE,
                       width = strokes.text_width - 1;
    pen_set_colour(&colour);
    pen_set_line_style(&style);
    pen_set_width(&width);
}

}  // namespace

text_stroke_state& text_stroke_state_get() {
    return strokes;
}
void text_stroke_state_reset() {
    strokes = {};
}

// Folds the repeating runs of item codes onto one set of symbols and answers 0 for a code without
// one. Code 7 gives symbol 1; code 40 starts at 34 and drops by 12 for as long as it is above
// TEXT_SYMBOL_LAST.
std::int32_t text_symbol_number(std::int32_t item_code) {
    if (item_code < SYMBOL_CODE_FIRST || item_code > SYMBOL_CODE_LAST) return 0;
    std::int32_t symbol = item_code - SYMBOL_CODE_OFFSET;
    while (symbol > TEXT_SYMBOL_LAST) symbol -= SYMBOL_CODE_STEP;
    return symbol >= TEXT_SYMBOL_FIRST ? symbol : 0;
}

std::int32_t text_stroke_draw(const double from[2], const double to[2]) {
    // The polyline is opened by the first stroke that needs it. Clearing the flag lets later
    // strokes join the same polyline; closing it is left to the caller.
    if (strokes.polyline_pending != 0) {
        strokes.polyline_pending = 0;
        polyline_begin();
    }
    const double start[3] = {from[0], from[1], strokes.plane_depth};
    const double end[3] = {to[0], to[1], strokes.plane_depth};
    double window[3], window_end[3];
    std::int32_t visible = 0, drawn = 0;
    display_move_to(start, window, &visible);
    display_line_to(end, window, &visible, window_end, &drawn);
    // A stroke of which nothing was drawn leaves the earlier anchor in place.
    if (drawn != 0) text_anchor_set(window_end);
    return 0;
}

// Draws the segments as one polyline and then each arc on its own. The anchor is the end of the
// last piece actually drawn, so an arc takes precedence over the segments; when nothing is drawn,
// anchor_set stays 0 and anchor_out is not written.
std::int32_t text_symbol_strokes(const std::int32_t* symbol, const double* size,
                                 const double position[3], const double* parameters_a,
                                 const double* parameters_b, double anchor_out[3],
                                 std::int32_t* anchor_set) {
    *anchor_set = 0;
    // A segment takes four numbers, its two end points in the plane, and an arc takes five.
    double segments[4 * TEXT_SYMBOL_SEGMENTS_MAX], arcs[5 * TEXT_SYMBOL_ARCS_MAX];
    std::int32_t segment_count = 0, arc_count = 0;
    symbol_geometry_get(symbol, size, position, parameters_a, parameters_b, &segment_count,
                        segments, &arc_count, arcs);
    if (segment_count > 0) {
        polyline_begin();
        for (std::int32_t k = 0; k < segment_count; ++k) {
            const double* s = segments + 4 * k;
            const double start[3] = {s[0], s[1], position[2]};
            const double end[3] = {s[2], s[3], position[2]};
            double window[3], window_end[3];
            std::int32_t visible = 0, drawn = 0;
            display_move_to(start, window, &visible);
            display_line_to(end, window, &visible, window_end, &drawn);
            if (drawn == 0) continue;
            for (int axis = 0; axis < 3; ++axis) anchor_out[axis] = window_end[axis];
            *anchor_set = 1;
        }
        polyline_end();
    }
    for (std::int32_t k = 0; k < arc_count; ++k) {
        const double* a = arcs + 5 * k;
        // The depth goes in ahead of the arc's fifth value, which moves to the last place.
        double arc[6] = {a[0], a[1], a[2], a[3], position[2], a[4]};
        // The end angle must not lie below the start: an arc from 5.0 to 1.0 is drawn from 5.0 to
        // about 7.283.
        if (arc[1] < arc[0]) arc[1] += ARC_FULL_TURN;
        double end[3];
        std::int32_t drawn = 0;
        arc_draw(arc, end, &drawn);
        if (drawn == 0) continue;
        for (int axis = 0; axis < 3; ++axis) anchor_out[axis] = end[axis];
        *anchor_set = 1;
    }
    return 0;
}

// Places the current item's symbol, picks its pen, draws it and then sets the text pen again. An
// item code without a symbol returns before any pen is changed.
std::int32_t text_symbol_draw(const double offset[3]) {
    const bool playback = is_stream_playback() != 0;
    if (!playback) {
        // A proxy is replaced by its target in the shared state, so the highlight and colour
        // queries below ask about the target.
        const entity_tag target = proxy_target(strokes.text_entity);
        if (target != 0) strokes.text_entity = target;
    }
    std::int32_t symbol = text_symbol_number(strokes.item_code);
    if (symbol == 0) return 0;

    const double along = offset[0] * SYMBOL_OFFSET_UNIT;
    // The third offset is taken off the second, and a positive result lies to the right of the
    // text direction. With direction (1, 0), offsets (3, 1, 2) give across = -1 and a position 3
    // along and 1 up from the origin.
    const double across = offset[1] * SYMBOL_OFFSET_UNIT - offset[2];
    const double cosine = strokes.direction[0], sine = strokes.direction[1];
    const double position[3] = {strokes.origin[0] + cosine * along + sine * across,
                                strokes.origin[1] + sine * along - cosine * across,
                                strokes.plane_depth};

    // One value out of range replaces the whole symbol pen with the text's colour and width and
    // style 1. The replacement is stored, so later symbols use it too.
    if (!in_range(strokes.symbol_colour, 1, PEN_COLOUR_MAX) ||
        !in_range(strokes.symbol_style, 1, PEN_STYLE_MAX) ||
        !in_range(strokes.symbol_width, 1, PEN_WIDTH_MAX)) {
        strokes.symbol_colour = strokes.text_colour;
        strokes.symbol_style = 1;
        strokes.symbol_width = strokes.text_width;
    }
    std::int32_t colour = strokes.symbol_colour;
    const std::int32_t style = strokes.symbol_style, width = strokes.symbol_width - 1;
    pen_set_colour(&colour);
    pen_set_line_style(&style);
    pen_set_width(&width);

    // Asked during playback as well, because the result also decides whether the text pen is set
    // again at the end.
    const bool highlighted = entity_is_highlighted(&strokes.text_entity) != 0;
    // Outside playback, highlighting takes precedence over the override colour, and either one
    // comes after the symbol's own colour so that it replaces it.
    if (!playback) {
        if (highlighted) {
            pen_set_highlight();
        } else if (entity_uses_override_colour(&strokes.text_entity) != 0) {
            colour = override_colour_get();
            pen_set_colour(&colour);
        }
    }
    double anchor[3];
    std::int32_t anchor_set = 0;
    text_symbol_strokes(&symbol, &strokes.symbol_size, position, strokes.symbol_params_a,
                        strokes.symbol_params_b, anchor, &anchor_set);
    if (anchor_set != 0) text_anchor_set(anchor);
    // For a highlighted entity the pen is left as it is, so what follows is not switched back to
    // the text colour.
    if (!highlighted) text_pen_restore();
    return 0;
}
