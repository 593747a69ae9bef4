// The handlers of the geometric classes: 2 point, 3 line, 5 circular arc, 6 conic, 8 piecewise
// cubic curve and 9 rational B-spline (class_dispatch.h). Each draws its curve once, or once per
// parameter range in range mode, and, when some of it showed, takes the representative point of
// the whole curve.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "access/access.h"
#include "access/ranges.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/placement_guard.h"
#include "graphics/pick/primitive_tests.h"

namespace {
// The hit point of a line is the middle of its visible piece.
constexpr double LINE_MIDDLE = 0.5;

// Each handler in this file runs this before anything else, so a path that returns early still
// reports a drawn status and no hit. Of the handlers, only pick_class_point replaces the status
// afterwards.
void handler_start(std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
}

// ---- Lines ------------------------------------------------------------------------------------
struct LineRanges {
    // Start point in 0..2 and end point in 3..5, borrowed from the handler's own array for the
    // length of the range walk.
    const double* ends;
};
// Turns a range given in fractions of the line into a segment by linear interpolation: ends (-4,
// 2, 0) and (36, 2, 0) with the piece 0 to 0.5 give x from -4 to 16. The visible piece is dropped
// here, since pick_class_line clips the whole line again for its hit point.
std::int32_t line_range_draw(const entity_tag*, const double piece[2], void* context) {
    const double* ends = static_cast<LineRanges*>(context)->ends;
    double segment[6], visible[6];
    for (std::int32_t c = 0; c < 3; ++c) {
        segment[c] = ends[c] + piece[0] * (ends[3 + c] - ends[c]);
        segment[3 + c] = ends[c] + piece[1] * (ends[3 + c] - ends[c]);
    }
    std::int32_t hit = 0;
    pick_test_line_piece(segment, visible, &hit);
    return hit;
}

// ---- Arcs and conics --------------------------------------------------------------------------
struct CurvePiece {
    // Must point at a working copy: every range overwrites these two values, while the midpoint
    // still needs the whole interval.
    double* values;  // the two values the piece replaces: an arc's angles, a conic's interval
    double point[3];
    std::int32_t (*draw)(CurvePiece*);
    // Read by conic_piece only; null for arcs.
    const std::int32_t* header;
};
// A range may arrive with its ends reversed, so they are stored in rising order. The values after
// the first two stay as the handler copied them and serve every range.
std::int32_t curve_piece_draw(const entity_tag*, const double piece[2], void* context) {
    auto* curve = static_cast<CurvePiece*>(context);
    curve->values[0] = std::min(piece[0], piece[1]);
    curve->values[1] = std::max(piece[0], piece[1]);
    return curve->draw(curve);
}
std::int32_t arc_piece(CurvePiece* curve) {
    std::int32_t hit = 0;
    pick_test_arc(curve->values, curve->point, &hit);
    return hit;
}
std::int32_t conic_piece(CurvePiece* curve) {
    std::int32_t hit = 0;
    pick_test_conic(curve->header, curve->values, curve->point, &hit);
    return hit;
}

// ---- Piecewise curves and splines -------------------------------------------------------------
struct RecordPiece {
    std::int32_t* header;
    double* geometry;
    double point[3];
    std::int32_t (*test)(std::int32_t*, double*, const double*, double*, std::int32_t*);
};
// Unlike curve_piece_draw, this hands the range over as a separate argument, so geometry[0] and
// geometry[1] are not replaced by it.
std::int32_t record_piece_draw(const entity_tag*, const double piece[2], void* context) {
    auto* record = static_cast<RecordPiece*>(context);
    const double range[2] = {std::min(piece[0], piece[1]), std::max(piece[0], piece[1])};
    std::int32_t hit = 0;
    record->test(record->header, record->geometry, range, record->point, &hit);
    return hit;
}

// A piecewise curve or a spline: its whole interval or each range; the midpoint when it showed.
std::int32_t record_curve(const entity_tag* tag, double point[3], std::int32_t* status,
                          std::int32_t* hit,
                          std::int32_t (*test)(std::int32_t*, double*, const double*, double*,
                                               std::int32_t*),
                          std::int32_t (*midpoint)(std::int32_t*, double*, const double*,
                                                   double*)) {
    handler_start(status, hit);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_record_load(tag, header, geometry);
    const double interval[2] = {geometry[0], geometry[1]};
    if (pick_range_mode() == 0) {
        test(header, geometry, interval, point, hit);
    } else {
        // The point starts from the caller's values, so the copy back after the walk never reads
        // unset memory, even if no range writes it.
        RecordPiece record{header, geometry, {point[0], point[1], point[2]}, test};
        // A zero result leaves at once: the caller's point stays untouched and no midpoint is
        // taken.
        if (pick_ranges_draw(tag, interval, record_piece_draw, &record, hit) == 0) return 0;
        std::copy(record.point, record.point + 3, point);
    }
    // Taken from the whole curve in both modes, with the drawn point passed in as well as out.
    if (*hit != 0) midpoint(header, geometry, point, point);
    return 0;
}
}  // namespace

std::int32_t pick_class_point(const entity_tag* tag, double point[3], std::int32_t* status,
                              std::int32_t* hit) {
    handler_start(status, hit);
    double at[3] = {};
    entity_point_get_ref(tag, at);
    for (const double coordinate : at) {
        // A coordinate equal to the limit passes. A NaN fails this comparison too and ends in the
        // same branch as one beyond the limit.
        if (std::fabs(coordinate) <= PICK_POINT_COORDINATE_LIMIT) continue;
        point[0] = point[1] = point[2] = 0.0;
        *status = PICK_STATUS_NONE;
        return 0;
    }
    const std::int32_t style = PICK_POINT_STYLE, kind = PICK_POINT_STYLE;
    if (pick_range_mode() == 0) {
        pen_set_line_style(&style);
        pick_test_point(&kind, at, point, hit);
        return 0;
    }
    const pick_state_words& state = pick_state_get();
    const std::int32_t pen[3] = {state.colour, state.line_style, state.width};
    // A point has no parameter interval of its own, so the unit interval stands in for loading its
    // ranges.
    const double whole[2] = {0.0, 1.0};
    std::int32_t count = 0;
    pick_param_ranges_load_under(tag, state.current_list, pen, whole, &count);
    if (count > 0) {
        // Only the first range decides how the point is drawn; further ranges are not looked at.
        const std::int32_t first = 1;
        double piece[2];
        std::int32_t colour = 0, range_style = 0, width = 0;
        (void)pick_param_range_get(&first, piece, &colour, &range_style, &width);
        // Style 0 hides the point. Any other style lets the range's colour and width through, but
        // the line style set remains PICK_POINT_STYLE.
        if (range_style != 0) {
            pen_set_all(&colour, &style, &width);
            pick_test_point(&kind, at, point, hit);
        }
    }
    // Pairs with the load above and is reached whether or not a range was found or drawn.
    pick_param_ranges_free();
    return 0;
}

std::int32_t pick_class_line(const entity_tag* tag, double point[3], std::int32_t* status,
                             std::int32_t* hit) {
    handler_start(status, hit);
    double ends[6] = {}, piece[6] = {};
    line_endpoints_get(tag, ends);
    if (pick_range_mode() == 0) {
        pick_test_line_piece(ends, piece, hit);
    } else {
        LineRanges line{ends};
        const double whole[2] = {0.0, 1.0};
        (void)pick_ranges_draw(tag, whole, line_range_draw, &line, hit);
        // The hit point is the middle of the whole line's visible piece.
        if (*hit != 0) {
            // Range mode has not filled the piece yet, so it is clipped here from the full ends. A
            // line from x = -4 to 36 in a window ending at 10 gives the middle 3, even if only its
            // first half was drawn. The local flag leaves the hit as the ranges set it.
            std::int32_t visible = 0;
            segment_transform_clip(ends, piece, &visible);
        }
    }
    // Without a hit the caller's point is not written.
    if (*hit == 0) return 0;
    for (std::int32_t c = 0; c < 3; ++c) point[c] = (piece[c] + piece[3 + c]) * LINE_MIDDLE;
    return 0;
}

std::int32_t pick_class_arc(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    handler_start(status, hit);
    double arc[6] = {};
    entity_geometry_block_get_ref(tag, arc);
    if (pick_range_mode() == 0) {
        pick_test_arc(arc, point, hit);
    } else {
        double drawn[6];
        // The ranges overwrite the angles in this copy; the original keeps the full sweep for the
        // midpoint below.
        std::copy(arc, arc + 6, drawn);
        CurvePiece piece{drawn, {point[0], point[1], point[2]}, arc_piece, nullptr};
        // Ranges are fractions of this interval: 0.5 to 0.75 of an arc from 0 to pi is drawn from
        // pi/2 to 3pi/4.
        const double angles[2] = {arc[0], arc[1]};
        if (pick_ranges_draw(tag, angles, curve_piece_draw, &piece, hit) == 0) return 0;
        std::copy(piece.point, piece.point + 3, point);
    }
    // The drawn point goes in as the fallback: an arc of radius 12 whose middle (0, 12) lies
    // outside the window keeps the end of its last visible chord.
    if (*hit != 0) pick_test_arc_midpoint(arc, point, point);
    return 0;
}

std::int32_t pick_class_conic(const entity_tag* tag, double point[3], std::int32_t* status,
                              std::int32_t* hit) {
    handler_start(status, hit);
    std::int32_t record_header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    conic_record_load(tag, record_header, geometry);
    // The conic in its own plane, under its frame.
    const std::int32_t header[2] = {CLASS_CONIC.value, record_header[CURVE_RECORD_CONIC_SUBKIND]};
    // Has to be in place before any drawing or midpoint test, since both work on the conic in its
    // own plane.
    placement_guard placed(geometry + CURVE_RECORD_CONIC_FRAME);
    bool drawn = true;
    if (pick_range_mode() == 0) {
        pick_test_conic(header, geometry, point, hit);
    } else {
        double conic[7];
        std::copy(geometry, geometry + 7, conic);
        CurvePiece piece{conic, {point[0], point[1], point[2]}, conic_piece, header};
        const double interval[2] = {geometry[0], geometry[1]};
        // The result is kept rather than returned on, so that the pop below is reached on this
        // path as well.
        drawn = pick_ranges_draw(tag, interval, curve_piece_draw, &piece, hit) != 0;
        if (drawn) std::copy(piece.point, piece.point + 3, point);
    }
    if (drawn && *hit != 0) pick_test_conic_midpoint(header, geometry, point, point);
    // Runs with or without a hit, leaving the placement stack at the depth it had on entry.
    placed.pop(point);
    return 0;
}

std::int32_t pick_class_piecewise_curve(const entity_tag* tag, double point[3],
                                        std::int32_t* status, std::int32_t* hit) {
    return record_curve(tag, point, status, hit, pick_test_piecewise_curve,
                        pick_test_piecewise_midpoint);
}

std::int32_t pick_class_bspline(const entity_tag* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    // The test and the midpoint function must belong to the same kind of curve, as both read the
    // one record that record_curve loads.
    return record_curve(tag, point, status, hit, pick_test_bspline_curve,
                        pick_test_bspline_midpoint);
}
