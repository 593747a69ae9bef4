// The symbols and drawn tool shapes of the device path: the tool axis line, the marker symbol,
// the tool circle, the flat tools of kinds 2 to 5 and the segment buffer the sections fill.
#include "motion/interp/tool_symbols.h"

#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "curves/curves.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/pick.h"
#include "motion/interp/steering.h"
#include "motion/interp/tool_outlines.h"
#include "motion/tool/tool.h"
#include "runtime/helpers.h"
#include "services/shared/definition_placements.h"

namespace {

constexpr double SYMBOL_HALF_TURN = 3.141592653589793;
constexpr double SYMBOL_QUARTER_TURN = 1.5707963267948966;
// The flank reference angle of the flat tools (a flank's half angle is (Q - point angle) x h)
// and the rotation reference of kind 3.
constexpr double FLANK_REFERENCE = SYMBOL_HALF_TURN;
constexpr double NOSE_ROTATION_REFERENCE = SYMBOL_QUARTER_TURN;
// The marker symbol's size value.
constexpr double MARKER_SIZE = 1.0;
// Values within this of each other are equal (tolerance table entry 0); sines and cosines within
// it of 0 are 0.
constexpr std::int32_t SYMBOL_TOLERANCE_ENTRY = 0;
constexpr double SYMBOL_SMALL = 1.0e-12;
// Shape words (from 1): the tool kind, then the orientation words.
constexpr std::int32_t WORD_TOOL = 1;
// These kinds pick both the orientation rule and the drawing routine in flat_tool_draw. Kind 2 is
// drawn in the frame as given, kind 3 has a turning rule of its own, and the others share the
// third rule.
constexpr std::int32_t FLAT_PLAIN = 2;
constexpr std::int32_t FLAT_NOSE = 3;
constexpr std::int32_t FLAT_OUTLINE = 4;
constexpr std::int32_t FLAT_TIP = 5;
// Values of the turn word. Kind 3 responds only to 1, kinds 4 and 5 to 1 and 3, and other values
// leave the axes as they are.
constexpr std::int32_t TURNED_OVER = 1;
constexpr std::int32_t TURNED_QUARTER = 3;
constexpr std::int32_t MIRRORED_SIDE = 2;
constexpr std::int32_t NOSE_MIRROR_VARIANT = 2;
constexpr std::int32_t VARIANT_TIP_ARC = 1;
// Kind 3 tests this variant too, for the reach of its flanks, and it is the same number as
// NOSE_MIRROR_VARIANT.
constexpr std::int32_t VARIANT_FLAT_TIP = 2;

// Filled from outside through segment_buffer_get. The count is in doubles, not segments: six to a
// segment, x, y, z of one end and then of the other.
constinit segment_buffer buffer{};

// The values are numbered from 1, so value(values, 3) reads values[2]. There is no range check,
// and k must be at least 1.
double value(const double* values, std::int32_t k) {
    return values[k - 1];
}

// Both ends lie at the same local z, so the shape stays flat in the oriented frame. The callers
// here open a polyline before the first segment and end it after the last.
void symbol_segment(double x0, double y0, double x1, double y1, double z) {
    const double from[3] = {x0, y0, z}, to[3] = {x1, y1, z};
    outline_segment(from, to);
}

// Angles are in radians about (cx, cy) in the local plane. A radius of 0 means a sharp corner and
// sends nothing. The shapes here draw their arcs after polyline_end, outside the run of segments.
void symbol_arc(double from, double to, double cx, double cy, double z, double radius) {
    if (radius == 0.0) return;
    const double record[6] = {from, to, cx, cy, z, radius};
    double end_out[3];
    std::int32_t drawn = 0;
    arc_draw(record, end_out, &drawn);
}

// The cosine of a quarter turn comes out near 6e-17 in floating point. Made an exact 0, it fails
// the d[0] > 0.0 test in run_out, which would otherwise take the flank as climbing and could
// divide by that tiny number.
double snapped(double v) {
    return std::abs(v) <= SYMBOL_SMALL ? 0.0 : v;
}

}  // namespace

// The line runs from the point by value 3 along the direction as given. The direction is not
// normalised here, so value 3 is the drawn length only for a unit vector. The window and
// visibility results are not used.
std::int32_t tool_axis_line_draw(const double point[3], const double direction[3],
                                 const double* values) {
    const double length = value(values, 3);
    const double ends[6] = {point[0], point[1], point[2], point[0] + length * direction[0],
                            point[1] + length * direction[1], point[2] + length * direction[2]};
    double window[6];
    std::int32_t visible = 0;
    polyline_begin();
    pick_test_segment(ends, window, &visible);
    polyline_end();
    return 0;
}

// The offset is turned by the frame built from the normal before it is added to the point, so it
// follows the plane and not the world axes.
std::int32_t marker_symbol_draw(const double normal[3], const double point[3],
                                const double offset[3], const std::int32_t* colour,
                                const std::int32_t* line_style) {
    double axes[9], turned[3];
    frame_from_normal(normal, axes);
    mat3_times_vec3(offset, axes, turned);
    const double origin[3] = {point[0] + turned[0], point[1] + turned[1], point[2] + turned[2]};
    const entity_tag model = option_model_get();
    // A model of 0 means there is no symbol to place, yet the pen is still set below. The
    // placement and scale are stored against the model first, because the drawing call is handed
    // only the model.
    if (model != 0) {
        definition_placement_set(&model, axes, origin);
        definition_scale_set(&model, &MARKER_SIZE);
        double point_out[3] = {};
        std::int32_t hit = 0, status = 0;
        pick_class_placed_definition(&model, point_out, &hit, &status);
    }
    pen_set_colour(colour);
    pen_set_line_style(line_style);
    return 0;
}

// The normal is read only in the in-plane mode and the frame only in the other, so the unused one
// has no effect.
std::int32_t tool_circle_draw(const std::int32_t* mode, const double point[3],
                              const double normal[3], const double* radius,
                              const double frame[9]) {
    double m[9], centre[3];
    if (*mode == TOOL_CIRCLE_IN_PLANE) {
        frame_from_normal(normal, m);
        mat3_mul_vec(point, m, centre);
    } else {
        std::copy_n(frame, 9, m);
        double columns[9];
        mat3_transpose(m, columns);
        mat3_mul_vec(point, columns, centre);
    }
    const double arc[6] = {0.0, OUTLINE_FULL_TURN, centre[0], centre[1], centre[2], *radius};
    double back[9], point_out[3];
    mat3_transpose(m, back);
    std::int32_t visible = 0;
    pick_test_with_transform(arc, back, point_out, &visible);
    return 0;
}

// Works in three stages: orient the axes, take the point into them, then draw in local coordinates
// under a pushed matrix. The axes change only by turns in their plane or by negating two rows
// together. Both keep the frame right-handed, which negating a single row would not.
std::int32_t flat_tool_draw(const std::int32_t* shape_words, const double* values,
                            const double point[3], const double frame[9],
                            const std::int32_t* variant) {
    double axes[9];  // the frame's axes as rows
    mat3_transpose(frame, axes);
    const std::int32_t kind = shape_words[WORD_TOOL - 1];
    const std::int32_t side = shape_words[ORIENTATION_SIDE_WORD - 1];
    const std::int32_t turn = shape_words[ORIENTATION_TURN_WORD - 1];
    auto negate = [&](std::int32_t row) {
        for (std::int32_t k = 0; k < 3; ++k) axes[3 * row + k] = -axes[3 * row + k];
    };
    if (kind == FLAT_NOSE) {
        // Value 10 at a quarter turn gives q = 0 and leaves the axes alone. When the tool is
        // turned over, q changes sign because rows 1 and 2 are negated after the rotation. The
        // result is the same as flipping y and z first and then rotating by the original q.
        double q = NOSE_ROTATION_REFERENCE - value(values, 10);
        if (turn == TURNED_OVER) q = -q;
        const double c = std::cos(q), s = std::sin(q);
        for (std::int32_t k = 0; k < 3; ++k) {
            const double x = axes[k], y = axes[3 + k];
            axes[k] = c * x + s * y;
            axes[3 + k] = -s * x + c * y;
        }
        if (turn == TURNED_OVER) {
            negate(1);
            negate(2);
        }
        // Variant 2 is mirrored for side word 1 and the other variants for side word 2, so the
        // same side word gives opposite results for the two groups.
        if ((*variant == NOSE_MIRROR_VARIANT && side == 1) ||
            (*variant != NOSE_MIRROR_VARIANT && side == MIRRORED_SIDE)) {
            negate(0);
            negate(2);
        }
    } else if (kind != FLAT_PLAIN) {
        if (turn == TURNED_QUARTER) {
            // A quarter turn about the third axis: the new first axis is the old second one
            // negated, and the new second is the old first. Rows (1,0,0) and (0,1,0) become
            // (0,-1,0) and (1,0,0). The old first row has to be saved before it is overwritten.
            for (std::int32_t k = 0; k < 3; ++k) {
                const double first = axes[k];
                axes[k] = -axes[3 + k];
                axes[3 + k] = first;
            }
        } else if (turn == TURNED_OVER) {
            negate(1);
            negate(2);
        }
        if (side == MIRRORED_SIDE) {
            negate(0);
            negate(2);
        }
    }
    // Local x, y and z go along the oriented axes; the point is taken into them.
    double placement[9], placed[3];
    mat3_transpose(axes, placement);
    mat3_mul_vec(point, axes, placed);
    // Each branch below falls through to the matching pop. An early return added between them
    // would leave the matrix pushed for whatever is drawn next.
    display_matrix_push(placement);
    if (kind == FLAT_NOSE) {
        flat_tool_draw_kind3(values, placed, *variant);
    } else if (kind == FLAT_OUTLINE) {
        const std::int32_t corner_word = shape_words[ORIENTATION_CORNER_WORD - 1];
        // Mirroring exchanges the two base corners, so words 1 and 3 change places and 2, the
        // middle, stays. This is done here because flat_tool_draw_kind4 passes on a fixed side
        // word.
        const std::int32_t corner = side == MIRRORED_SIDE ? 4 - corner_word : corner_word;
        double copy[10];
        std::copy_n(values, 10, copy);
        // In variant 0 values 2 and 3 are the two corner radii, which change sides with the
        // mirroring. In variant 1 they are a top width and a side angle and must not be exchanged.
        // The swap is made in a copy, as the caller's values are const.
        if (side == MIRRORED_SIDE && *variant == 0) std::swap(copy[1], copy[2]);
        flat_tool_draw_kind4(copy, placed, &corner, *variant);
    } else if (kind == FLAT_TIP) {
        flat_tool_draw_kind5(values, placed, *variant);
    } else {
        // Kind 2, and also any kind number that matches none of the branches above.
        flat_tool_draw_kind2(values, placed);
    }
    display_matrix_pop(placed);
    return 0;
}

// The tip is at the point and the tool extends along local +x, symmetric about y. Value 1 is the
// width, 2 the corner radius, 3 the length, 5 the point angle and 6 the position of an extra line
// across.
std::int32_t flat_tool_draw_kind2(const double* values, const double point[3]) {
    const double w = value(values, 1), r = value(values, 2), length = value(values, 3);
    const double a = value(values, 5), back = value(values, 6);
    const double hw = w * FLAT_HALF_FACTOR;
    const double f = (FLANK_REFERENCE - a) * FLAT_HALF_FACTOR;
    const double s = std::sin(f), c = std::cos(f);
    // The corner centre (xt, hw - r) lies at distance r from the flank through the tip, and (xs,
    // ys) is where the arc touches that flank. With hw = 5, r = 1 and f = 45 degrees, xt = (4 x
    // 0.7071 + 1) / 0.7071 = 5.414 and xs = ys = 4.707, which is on the 45 degree flank.
    const double xt = c != 0.0 ? ((hw - r) * s + r) / c : 0.0;
    const double xs = xt - c * r, ys = s * r + (hw - r);
    const double px = point[0], py = point[1], z = point[2];
    // When the length ends just where the sides would begin, they have no extent and are left out.
    const bool sides = tolerance_equal(&length, &xt, &SYMBOL_TOLERANCE_ENTRY) == 0;
    polyline_begin();
    if (sides) symbol_segment(px + length, py + hw, px + xt, py + hw, z);
    // With a flat point angle and r = hw the two corner arcs meet at the tip: f = 0 gives ys = 0
    // and xs = 0, so there is no flank or bottom line to draw.
    if (ys != 0.0) {
        symbol_segment(px + xs, py + ys, px, py, z);
        symbol_segment(px, py, px + xs, py - ys, z);
    }
    if (sides) symbol_segment(px + xt, py - hw, px + length, py - hw, z);
    symbol_segment(px + length, py - hw, px + length, py + hw, z);
    symbol_segment(px + back, py + hw, px + back, py - hw, z);
    polyline_end();
    if (r != 0.0) {
        // The arc runs from the side at a quarter turn to the flank at a half turn less f, which
        // is the point (xs, ys). The second arc is its mirror image below the axis, taken in the
        // same turning sense.
        symbol_arc(SYMBOL_QUARTER_TURN, FLANK_REFERENCE - f, px + xt, py + hw - r, z, r);
        symbol_arc(FLANK_REFERENCE + f, 3 * SYMBOL_QUARTER_TURN, px + xt, py - hw + r, z, r);
    }
    return 0;
}

// Kind 3: a nose arc about the point (radius value 1 x h) between the directions of the two
// flanks (angles values 3 above and 4 below the tool's length), the flanks run out from its ends
// to value 2 (variant 2: value 2 x h + value 7), kept below height value 6, where a top line
// closes the outline.
std::int32_t flat_tool_draw_kind3(const double* values, const double point[3],
                                  std::int32_t variant) {
    const double nose = value(values, 1) * FLAT_HALF_FACTOR;
    const double upper = value(values, 3), lower = value(values, 4);
    const double top = value(values, 6);
    const double reach = variant == VARIANT_FLAT_TIP
                             ? value(values, 2) * FLAT_HALF_FACTOR + value(values, 7)
                             : value(values, 2);
    const double px = point[0], py = point[1], z = point[2];
    // Both angles are measured from local +x, the upper one towards +y and the lower one towards
    // -y, hence the negated sine in d2.
    const double d1[2] = {snapped(std::cos(upper)), snapped(std::sin(upper))};
    const double d2[2] = {snapped(std::cos(lower)), -snapped(std::sin(lower))};
    // Each flank starts one nose radius from the point, square to its own direction, so it leaves
    // the arc as a tangent. With both angles 0 the starts are (px, py + nose) and (px, py - nose).
    const double s1[2] = {px - nose * d1[1], py + nose * d1[0]};
    const double s2[2] = {px + nose * d2[1], py - nose * d2[0]};
    auto run_out = [&](const double start[2], const double d[2], double end[2]) {
        double length = reach;
        // Shortens a flank that would pass the top. Starting at px with d[0] = 0.5, a reach of 10
        // ends at px + 5; with top = 3 the length becomes 3 / 0.5 = 6. A flank that does not climb
        // in x keeps its full reach, and the test on d[0] also keeps the division away from 0.
        if (d[0] > 0.0 && start[0] + length * d[0] > px + top) length = (px + top - start[0]) / d[0];
        end[0] = start[0] + length * d[0];
        end[1] = start[1] + length * d[1];
    };
    double e1[2], e2[2];
    run_out(s1, d1, e1);
    run_out(s2, d2, e2);
    polyline_begin();
    symbol_segment(s1[0], s1[1], e1[0], e1[1], z);
    symbol_segment(s2[0], s2[1], e2[0], e2[1], z);
    symbol_segment(e1[0], e1[1], e2[0], e2[1], z);
    polyline_end();
    // The end angles are those of the radii to s1 and s2, so the arc joins both flanks. With both
    // angles 0 it is the half circle from 90 to 270 degrees, on the low x side.
    if (nose != 0.0)
        symbol_arc(upper + SYMBOL_QUARTER_TURN, 3 * SYMBOL_QUARTER_TURN - lower, px, py, z, nose);
    return 0;
}

// Kind 4: the flat outline of the moves drawn whole at the point, its control point by the corner
// code and turned by value 10, its sides carried up to value 4 (the trapezoid with its lines at
// the offsets values 6 and 7).
std::int32_t flat_tool_draw_kind4(const double* values, const double point[3],
                                  const std::int32_t* corner_code, std::int32_t variant) {
    // Values 8 and 9 are not carried over and stay 0 from the initialisation.
    tool_shape shape{};
    for (std::int32_t k = 1; k <= 7; ++k) shape.parameters[k - 1] = value(values, k);
    shape.parameters[9] = value(values, 10);
    shape.variant = variant;
    // The side word is fixed at 1 because flat_tool_draw has already mirrored the axes and the
    // corner code. Passing the real side word on would apply the mirroring twice.
    const std::int32_t codes[5] = {FLAT_OUTLINE, 1, 0, *corner_code, 0};
    return flat_outline_whole_draw(point, codes, &shape);
}

// Kind 5: two flanks at the angles values 3 and 4 meeting at a tip offset across by value 10:
// sharp (variant 0), rounded by a tip arc of radius value 5 (variant 1) or flat with width value 5
// (variant 2); the flanks reach height value 1, the sides go on to height value 6 and a top line
// closes the outline.
std::int32_t flat_tool_draw_kind5(const double* values, const double point[3],
                                  std::int32_t variant) {
    const double side_height = value(values, 1), top = value(values, 6);
    const double upper = value(values, 3), lower = value(values, 4);
    const double tip_size = value(values, 5);
    const double px = point[0], py = point[1] + value(values, 10), z = point[2];
    const double d1[2] = {snapped(std::cos(upper)), snapped(std::sin(upper))};
    const double d2[2] = {snapped(std::cos(lower)), -snapped(std::sin(lower))};
    double s1[2] = {px, py}, s2[2] = {px, py};
    double arc_centre[2] = {px, py}, arc_radius = 0.0;
    if (variant == VARIANT_FLAT_TIP) {
        s1[1] += tip_size * FLAT_HALF_FACTOR;
        s2[1] -= tip_size * FLAT_HALF_FACTOR;
    } else if (variant == VARIANT_TIP_ARC && tip_size != 0.0) {
        // The arc centre lies on the bisector of the flanks, at radius / sin(half) from the tip,
        // and the touching points at radius / tan(half) along each flank. With both angles 30
        // degrees and radius 1, the centre is 2 along x and the flanks start at (1.5, 0.866) and
        // (1.5, -0.866), each 1 from the centre.
        const double half = (upper + lower) * FLAT_HALF_FACTOR;
        const double middle = (upper - lower) * FLAT_HALF_FACTOR;
        const double sine = std::sin(half), tangent = std::tan(half);
        // Flanks that lie in one line or fold onto each other have no such circle. The tip then
        // stays sharp, and arc_radius stays 0 so that no arc is drawn below.
        if (std::abs(sine) > SYMBOL_SMALL && std::abs(tangent) > SYMBOL_SMALL) {
            const double to_centre = tip_size / sine, to_touch = tip_size / tangent;
            arc_centre[0] = px + to_centre * std::cos(middle);
            arc_centre[1] = py + to_centre * std::sin(middle);
            arc_radius = tip_size;
            s1[0] = px + to_touch * d1[0];
            s1[1] = py + to_touch * d1[1];
            s2[0] = px + to_touch * d2[0];
            s2[1] = py + to_touch * d2[1];
        }
    }
    // Carries a flank to x = px + side_height. With a side height of 4, a start at px + 1.5 and
    // d[0] = 0.866, the length is 2.5 / 0.866 = 2.887. A start already beyond that height, or a
    // flank that does not climb, gets length 0, and the side then begins at the flank's start.
    auto flank_end = [&](const double start[2], const double d[2], double end[2]) {
        const double length =
            d[0] > SYMBOL_SMALL ? std::max(0.0, (px + side_height - start[0]) / d[0]) : 0.0;
        end[0] = start[0] + length * d[0];
        end[1] = start[1] + length * d[1];
    };
    double e1[2], e2[2];
    flank_end(s1, d1, e1);
    flank_end(s2, d2, e2);
    polyline_begin();
    // The segments form one chain from s2 round to s2 again, each starting where the last ended.
    // In variant 0 both starts are the tip, so the chain closes without this line; in variant 1
    // the tip arc fills the gap.
    if (variant == VARIANT_FLAT_TIP) symbol_segment(s2[0], s2[1], s1[0], s1[1], z);
    symbol_segment(s1[0], s1[1], e1[0], e1[1], z);
    symbol_segment(e1[0], e1[1], px + top, e1[1], z);
    symbol_segment(px + top, e1[1], px + top, e2[1], z);
    symbol_segment(px + top, e2[1], e2[0], e2[1], z);
    symbol_segment(e2[0], e2[1], s2[0], s2[1], z);
    polyline_end();
    if (arc_radius > 0.0)
        symbol_arc(upper + SYMBOL_QUARTER_TURN, 3 * SYMBOL_QUARTER_TURN - lower, arc_centre[0],
                   arc_centre[1], z, arc_radius);
    return 0;
}

// Callers append to the values and advance the count themselves, so they must leave room and flush
// in time. The section code adds 12 doubles, two segments, for each cut.
segment_buffer* segment_buffer_get() {
    return &buffer;
}

// Segments are drawn under the display matrix in force at the flush, not the one in force when
// they were buffered. Points stored in a local frame must therefore be flushed before that frame's
// matrix is popped, as tool_silhouette_draw does.
std::int32_t segment_buffer_flush() {
    if (buffer.count == 1) return 0;
    polyline_begin();
    // Only whole groups of six are drawn, so 24 doubles give four segments. A shorter remainder is
    // dropped when the count is reset.
    for (std::int32_t k = 0; k + 6 <= buffer.count && k < buffer.count; k += 6) {
        double window[6];
        std::int32_t visible = 0;
        pick_test_segment(&buffer.values[k], window, &visible);
    }
    buffer.count = 0;
    polyline_end();
    return 0;
}
