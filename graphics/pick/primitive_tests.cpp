// Primitive drawing tests of picking (primitive_tests.h).
#include "graphics/pick/primitive_tests.h"

#include <algorithm>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "services/shared/point_capture.h"

namespace {
// The closing length of a dashed segment: the pattern's last element, in record units unless it
// is a symbol element.
constexpr double DASH_RECORD_UNIT = 1.0;
constexpr std::int32_t PEN_SOLID = 1;
// Dash closure of a single segment: fitted as a piece of a longer line.
constexpr std::int32_t DASH_CLOSURE_NONE = 0;

// One signed offset of a stroke word: its magnitude field and the sign bit after it.
std::int32_t stroke_offset(std::uint32_t word, std::int32_t axis) {
    // Each axis takes eight bits, seven of magnitude and then the sign: x starts at bit 1, y at
    // bit 9, z at bit 17. A y offset of -6 is therefore 6 << 9 with bit 16 set.
    const std::int32_t first = STROKE_FIELD_FIRST + axis * (STROKE_FIELD_WIDTH + 1);
    const std::uint32_t magnitude = (word >> first) & ((1u << STROKE_FIELD_WIDTH) - 1u);
    const bool negative = ((word >> (first + STROKE_FIELD_WIDTH)) & 1u) != 0;
    return negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
}
#ifdef MDDXF_TEST_HOOKS
// Null means that nothing is recorded; pick_test_segment checks for it before each use.
constinit const pick_recorder* recorder = nullptr;
#endif
}  // namespace

#ifdef MDDXF_TEST_HOOKS
// Keeps only the pointer, so the recorder must outlive its registration; passing null ends the
// recording.
void pick_recorder_set(const pick_recorder* to) {
    recorder = to;
}
const pick_recorder* pick_recorder_get() {
    return recorder;
}
#endif

std::int32_t pick_test_point(const std::int32_t* kind, const double point[3], double point_out[3],
                             std::int32_t* visible) {
    if (device_does_viewing() != 0) {
        *visible = 1;
        if (display_matrix_depth() > 0)
            display_matrix_transform_point(point, point_out);
        else
            std::copy(point, point + 3, point_out);
    } else {
        display_project_point(point, point_out, visible);
        // A point outside the window returns before any marker call, with point_out already
        // holding its projection.
        if (*visible == 0) return 0;
    }
    const std::int32_t word = *kind >= 1 && *kind <= PICK_POINT_KINDS
                                  ? PICK_MARKER_WORDS[*kind - 1]
                                  : PICK_MARKER_WORDS[PICK_POINT_DOT - 1];
    device_marker_kind(&word);
    device_marker(&PICK_MARKER_SIZE, point_out);
    return 0;
}

std::int32_t pick_test_segment(const double segment[6], double point_out[6],
                               std::int32_t* visible) {
    *visible = 0;
    // Working on a copy keeps the input intact even if point_out is the same array as segment.
    double ends[6];
    std::copy(segment, segment + 6, ends);
#ifdef MDDXF_TEST_HOOKS
    if (recorder != nullptr) recorder->segment(ends);
#endif
    const bool solid = pen_state_get().current_style == PEN_SOLID;
    std::int32_t element = 1;
    double closing = 0.0;
    if (!solid) {
        double length = 0.0;
        segment_displayed_length(ends, ends + 3, &length);
        // The pattern is fitted to this length first; the element count and the last element read
        // below belong to the fitted pattern.
        dash_pattern_prepare(&length, &DASH_CLOSURE_NONE);
        element = dash_pattern_count();
        std::int32_t kind = 0;
        dash_pattern_last_element(&closing, &kind);
        if (kind != DASH_ELEMENT_SYMBOL) closing *= DASH_RECORD_UNIT;
    }
    std::int32_t first_visible = 0, piece = 0;
    display_move_to(ends, point_out, &first_visible);
    if (solid) {
        display_line_to(ends + 3, point_out, &first_visible, point_out + 3, &piece);
    } else {
        // The dashes advance their own copy of the window position, so the reported piece does not
        // depend on where a dash ends.
        std::int32_t symbol = 0;
        double window[3], end[3], running[3] = {};
        std::copy(point_out, point_out + 3, window);
        dash_line_to(ends, ends + 3, window, &first_visible, &element, &closing, end, &piece,
                     &symbol, running);
        std::int32_t whole = 0;
        // Overwrites point_out with the clipped ends of the undashed segment: (-20, 0) to (8, 0)
        // in a window of ±10 gives (-10, 0) to (8, 0). Its own flag is dropped, because visibility
        // follows the dashes.
        segment_transform_clip(ends, point_out, &whole);
    }
    *visible = piece != 0 ? 1 : 0;
    return 0;
}

std::int32_t pick_test_with_transform(const double arc[6], const double placement[9],
                                      double point_out[3], std::int32_t* visible) {
    display_matrix_push(placement);
    arc_draw(arc, point_out, visible);
    // The pop takes the placement off again for later drawing and also maps point_out through it:
    // under a swap of x and y, an arc end at (2, 3) comes out as (3, 2).
    display_matrix_pop(point_out);
    return 0;
}

std::int32_t pick_test_projected(const std::int32_t* tag, const std::int32_t* kind,
                                 const double* geometry, const double fallback[3],
                                 double point_out[3], std::int32_t* visible) {
    // The fallback goes in first, and the branches below work in locals, so a result outside the
    // window cannot overwrite it.
    std::copy(fallback, fallback + 3, point_out);
    *visible = 0;
    if (*kind == 0) {
        double p[3];
        std::int32_t inside = 0;
        display_project_point(geometry, p, &inside);
        if (inside != 0) {
            std::copy(p, p + 3, point_out);
            *visible = 1;
        }
    } else {
        double piece[6];
        std::int32_t shown = 0;
        segment_transform_clip(geometry, piece, &shown);
        if (shown != 0) {
            // The middle is taken after clipping: a segment from (1, -2) to (41, -2), cut at x 10,
            // gives (5.5, -2), not (21, -2).
            for (int k = 0; k < 3; ++k) point_out[k] = (piece[k] + piece[3 + k]) * 0.5;
            *visible = 1;
        }
    }
    if (*tag != 0 && *visible != 0 && pick_report_active() != 0) pick_report_point(tag, point_out);
    return 0;
}

std::int32_t pick_test_stroke_symbol(const std::int32_t* tag, const std::int32_t* strokes,
                                     const double origin[3], const double frame[9],
                                     const double* size, double point_out[3],
                                     std::int32_t* visible) {
    // Written as a negated test so that a NaN size also returns here, leaving visible and
    // point_out untouched.
    if (!(*size > 0.0)) return 0;
    *visible = 0;
    polyline_begin();
    const double unit = *size / STROKE_OFFSETS_PER_SIZE;
    // A negative count is treated as an empty list; the polyline is still begun and ended.
    const std::int32_t n = std::max(strokes[0], 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        // Unsigned, so that the shifts and masks work on plain bits whatever the sign of the
        // stored word.
        const auto word = static_cast<std::uint32_t>(strokes[k]);
        double v[3];
        for (std::int32_t axis = 0; axis < 3; ++axis) v[axis] = unit * stroke_offset(word, axis);
        double p[3];
        // Offsets count from the origin, not from the previous stroke. With size 32 (unit 0.5),
        // origin (1, 2, 0) and a frame turning x into y, offset (4, 0) lands at (1, 4, 0) and a
        // following (4, -6) at (4, 4, 0).
        for (int i = 0; i < 3; ++i)
            p[i] = origin[i] + frame[i] * v[0] + frame[3 + i] * v[1] + frame[6 + i] * v[2];
        double w[3] = {};
        std::int32_t piece = 0;
        if (((word >> STROKE_PEN_UP_BIT) & 1u) != 0) {
            display_move_to(p, w, &piece);
        } else {
            double end[3];
            std::int32_t drawn = 0;
            display_line_to(p, w, &piece, end, &drawn);
        }
        if (piece != 0) {
            // Each visible stroke overwrites the point, so the last one wins, while visible stays
            // 1 once set.
            std::copy(w, w + 3, point_out);
            *visible = 1;
            if (pick_report_active() != 0 && *tag > 0) pick_report_point(tag, w);
        }
    }
    polyline_end();
    return 0;
}
