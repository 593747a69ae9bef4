// The band the tool sweeps along a move when the tool is shown: for a straight move two side lines
// at the tool radius and a half circle at each end; for a circular move two arcs about the circle's
// centre, inward and outward by the tool radius, and a half circle at each end. The flat tool
// (shape kind 4) brings the move into its own frame and hands it to the flat outlines. Each keeps
// the move's point pair up to date, so that the next move starts where this one ended, also when
// nothing could be drawn.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "curves/curves.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/tool_outlines.h"
#include "motion/tool/tool.h"
#include "occurrence/coord_frames.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "graphics/display/gcontext.h"
#include "services/shared/pauses.h"

namespace {

// The tool radius is the display scale times the tool dimension (a diameter) times these.
constexpr double RADIUS_SCALE = 1.0;
constexpr double RADIUS_HALF = 0.5;
// In-plane offsets within this of the circle's centre put a move's end on the axis.
constexpr double OUTLINE_TOLERANCE = 1.0e-9;
// The tolerance kind with which a circle's end angle is compared with its start angle.
constexpr std::int32_t ANGLE_TOLERANCE_ENTRY = 0;
// Arcs of this radius or less are not drawn; the outer arc lies at circle radius + R.
constexpr double MINIMUM_RADIUS = 1.0e-9;
constexpr double OUTER_FACTOR = 2.0;
constexpr double HALF_TURN = 3.141592653589793;
// The caps of a straight move: behind the start, ahead of the end.
constexpr double QUARTER_TURN = 1.5707963267948954;
constexpr double THREE_QUARTERS = 4.712388980384686;
constexpr double FIVE_QUARTERS = 7.853981633974477;
constexpr std::int32_t OUTLINE_LINE_STYLE = 1;
// The outline selector's words (by their number from 1): the tool shape, whose kind 5 shifts a
// straight move along the tool frame's axis, and the shape variant of that shift.
constexpr std::int32_t SELECTOR_SHAPE_WORD = 2;
constexpr std::int32_t SELECTOR_VARIANT_WORD = 7;
constexpr std::int32_t SHIFTED_SHAPE = 5;
// The shift's angle factor and reference angle.
constexpr double SHIFT_FACTOR = 0.5;
constexpr double SHIFT_REFERENCE = 3.141592653589793;
// Orientation word 3: 1 turns the outline over, 3 turns it a quarter; word 2 equal to 2 mirrors it.
constexpr std::int32_t TURN_OVER = 1;
constexpr std::int32_t TURN_QUARTER = 3;
constexpr std::int32_t MIRRORED = 2;
constexpr std::int32_t SHIFT_DOWN = 1;
constexpr std::int32_t SHIFT_UP = 2;

double band_parameter(const tool_shape* shape, std::int32_t k) {
    return shape->parameters[k - 1];
}

// The point or vector as given, or placed through the working frame (origin, then the matrix).
void band_placed(const double* frame, const std::int32_t* transform, const double* point,
            double out[3]) {
    if (*transform == 1)
        point_to_world(frame, &frame[3], point, out);
    else
        std::copy_n(point, 3, out);
}
void band_turned(const double* frame, const std::int32_t* transform, const double* vector,
            double out[3]) {
    if (*transform == 1)
        mat3_mul_vec(vector, &frame[3], out);
    else
        std::copy_n(vector, 3, out);
}

// One arc (start angle, end angle, centre, radius) in a frame whose axes are the rows of `axes`:
// the centre is given in that frame; the arc goes back to model space through the transpose.
void band_frame_arc(double start, double end, const double centre[3], double radius,
               const double axes[9]) {
    const double arc[6] = {start, end, centre[0], centre[1], centre[2], radius};
    double back[9], point_out[3] = {};
    mat3_transpose(axes, back);
    std::int32_t visible = 0;
    pick_test_with_transform(arc, back, point_out, &visible);
}

// The tool frame's matrix turned into the flat outline's frame by the orientation codes: the
// transpose of the tool's matrix (its axes as rows) with rows negated or turned.
void band_outline_frame(const double* tool_frame, const std::int32_t* codes, double rows[9]) {
    mat3_transpose(&tool_frame[3], rows);
    const std::int32_t turn = codes[ORIENTATION_TURN_WORD - 1];
    if (turn == TURN_OVER) {
        for (std::int32_t k = 3; k < 9; ++k) rows[k] = -rows[k];
    } else if (turn == TURN_QUARTER) {
        for (std::int32_t k = 0; k < 3; ++k) {
            const double first = rows[k];
            rows[k] = -rows[3 + k];
            rows[3 + k] = first;
        }
    }
    if (codes[ORIENTATION_SIDE_WORD - 1] == MIRRORED)
        for (std::int32_t k : {0, 1, 2, 6, 7, 8}) rows[k] = -rows[k];
}

}  // namespace

void circular_move_outline(const double* frame, double* points, const double* scale,
                           const double* tool_dimension, const double* centre, const double* axis,
                           const double* radius, const std::int32_t* colour,
                           std::int32_t* position_known, const std::int32_t* transform,
                           const std::int32_t* circles_hidden, const std::int32_t* pacing) {
    if (*position_known != 0 && *circles_hidden != 1) {
        const double r_tool = *scale * RADIUS_SCALE * *tool_dimension * RADIUS_HALF;
        double start[3], end[3], middle[3], normal[3];
        band_placed(frame, transform, points, start);
        band_placed(frame, transform, &points[3], end);
        band_placed(frame, transform, centre, middle);
        band_turned(frame, transform, axis, normal);
        double axes[9];
        frame_from_normal(normal, axes);
        double s[3], e[3], c[3];
        mat3_mul_vec(start, axes, s);
        mat3_mul_vec(end, axes, e);
        mat3_mul_vec(middle, axes, c);
        const bool start_on_axis = std::abs(s[0] - c[0]) < OUTLINE_TOLERANCE &&
                                   std::abs(s[1] - c[1]) < OUTLINE_TOLERANCE;
        const bool end_on_axis = std::abs(e[0] - c[0]) < OUTLINE_TOLERANCE &&
                                 std::abs(e[1] - c[1]) < OUTLINE_TOLERANCE;
        if (!start_on_axis && !end_on_axis) {
            double angles[2];
            const double sx = s[0] - c[0], sy = s[1] - c[1], ex = e[0] - c[0], ey = e[1] - c[1];
            angle_of_vector_2d(&sy, &sx, &angles[0]);
            angle_of_vector_2d(&ey, &ex, &angles[1]);
            // The arc runs counter-clockwise from the start angle: an end angle that is not
            // ahead of it (a full circle included) lies one turn further on.
            if (within_tolerance_above(&angles[1], &angles[0], &ANGLE_TOLERANCE_ENTRY) != 0)
                angles[1] += OUTLINE_FULL_TURN;
            if (*pacing != 0) {
                display_update_hook();
                pause_for(pacing);
            }
            motion_switches* switches = motion_switches_get();
            motion_pen_keep(&switches->cached_colour, *colour, pen_set_colour);
            motion_pen_keep(&switches->cached_line_style, OUTLINE_LINE_STYLE, pen_set_line_style);
            const double inner = *radius - r_tool;
            if (inner > MINIMUM_RADIUS) band_frame_arc(angles[0], angles[1], c, inner, axes);
            const double outer = inner + r_tool * OUTER_FACTOR;
            if (outer > MINIMUM_RADIUS) band_frame_arc(angles[0], angles[1], c, outer, axes);
            // The caps: at the end over the half turn ahead, at the start over the one behind.
            const double* ends[2] = {end, start};
            const double from[2] = {0.0, HALF_TURN}, to[2] = {HALF_TURN, OUTLINE_FULL_TURN};
            for (std::int32_t k = 0; k < 2; ++k) {
                const double towards[3] = {middle[0] - ends[k][0], middle[1] - ends[k][1],
                                           middle[2] - ends[k][2]};
                double cap[9];
                std::int32_t ok = 0;
                vec3_unit(towards, &ok, cap);
                for (std::int32_t j = 0; j < 3; ++j) cap[6 + j] = -normal[j];
                vec3_unit_cross(&cap[6], cap, &ok, &cap[3]);
                double cap_centre[3];
                mat3_mul_vec(ends[k], cap, cap_centre);
                if (r_tool > MINIMUM_RADIUS) band_frame_arc(from[k], to[k], cap_centre, r_tool, cap);
            }
        }
    }
    std::copy_n(points + 3, 3, points);
    ++*position_known;
}

void circular_move_outline_shaped(const double* frame, double* points, const double* centre,
                                  const double* axis, const std::int32_t* transform,
                                  const std::int32_t* circles_hidden,
                                  const std::int32_t* orientation_codes, const std::int32_t*,
                                  const tool_shape* shape, const double* tool_frame) {
    if (*circles_hidden != 1) {
        double rows[9];
        band_outline_frame(tool_frame, orientation_codes, rows);
        double world[12], local[12];
        band_placed(frame, transform, points, world);
        band_placed(frame, transform, &points[3], &world[3]);
        band_placed(frame, transform, centre, &world[6]);
        band_turned(frame, transform, axis, &world[9]);
        for (std::int32_t k = 0; k < 4; ++k) mat3_mul_vec(&world[3 * k], rows, &local[3 * k]);
        double back[9];
        mat3_transpose(rows, back);
        if (shape->variant != 0)
            circular_move_outline_trapezoid(back, local, &local[6], &local[9], orientation_codes,
                                            shape);
        else
            circular_move_outline_filleted(back, local, &local[6], &local[9], orientation_codes,
                                           shape);
    }
    std::copy_n(points + 3, 3, points);
}

void linear_move_outline(const double* frame, double* points, const double* tool_axis,
                         const double* tool_radius, const std::int32_t* colour,
                         std::int32_t* position_known, const std::int32_t* transform,
                         const std::int32_t* circles_hidden,
                         const std::int32_t* orientation_codes, const std::int32_t* selector,
                         const tool_shape* shape, const double* tool_frame) {
    if (*position_known != 0 && *circles_hidden != 1) {
        double start[3], end[3];
        band_placed(frame, transform, points, start);
        band_placed(frame, transform, &points[3], end);
        const double r_tool = *tool_radius;
        if (selector[SELECTOR_SHAPE_WORD - 1] == SHIFTED_SHAPE) {
            // A tool of kind 5 is shown from its tip: both points move along the tool frame's
            // axis by the smaller reach of its two flanks.
            const double a1 = band_parameter(shape, 3), a2 = band_parameter(shape, 4);
            const double l5 = band_parameter(shape, 5), l7 = band_parameter(shape, 7),
                         l10 = band_parameter(shape, 10);
            const std::int32_t variant = selector[SELECTOR_VARIANT_WORD - 1];
            double x = 0.0, y = 0.0;
            if (variant <= 0) {
                x = l10 * std::tan(a1);
                y = (l7 - l10) * std::tan(a2);
            } else if (variant == 1) {
                const double across = std::sin((SHIFT_REFERENCE - a1 - a2) * SHIFT_FACTOR);
                const double u =
                    across != 0.0 ? l5 * std::sin((a1 - a2) * SHIFT_FACTOR) / across : 0.0;
                x = (l10 - u) * std::tan(a1);
                y = (l7 - l10 + u) * std::tan(a2);
            } else {
                x = (l10 - l5) * std::tan(a1);
                y = (l7 - l10) * std::tan(a2);
            }
            const double shift = std::min(x, y) * SHIFT_FACTOR;
            const std::int32_t direction = orientation_codes[ORIENTATION_TURN_WORD - 1];
            const double sign = direction == SHIFT_DOWN ? -1.0 : direction == SHIFT_UP ? 1.0 : 0.0;
            const double along[3] = {tool_frame[4], tool_frame[7], tool_frame[10]};
            if (std::isfinite(shift))
                for (std::int32_t k = 0; k < 3; ++k) {
                    start[k] += sign * shift * along[k];
                    end[k] += sign * shift * along[k];
                }
        }
        const double travel[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        double band[9];  // rows: along the move, across it, and their normal
        std::int32_t along_ok = 0, across_ok = 0, normal_ok = 0;
        vec3_unit(travel, &along_ok, band);
        if (along_ok != 0) vec3_unit_cross(band, tool_axis, &across_ok, &band[3]);
        if (along_ok != 0 && across_ok != 0) {
            vec3_unit_cross(band, &band[3], &normal_ok, &band[6]);
            motion_switches* switches = motion_switches_get();
            motion_pen_keep(&switches->cached_colour, *colour, pen_set_colour);
            display_path_begin();
            for (const double side : {1.0, -1.0}) {
                double from[3], to[3];
                for (std::int32_t k = 0; k < 3; ++k) {
                    from[k] = start[k] + side * r_tool * band[3 + k];
                    to[k] = end[k] + side * r_tool * band[3 + k];
                }
                outline_segment(from, to);
            }
            display_path_end();
            if (r_tool > MINIMUM_RADIUS) {
                double at_start[3], at_end[3];
                mat3_mul_vec(start, band, at_start);
                mat3_mul_vec(end, band, at_end);
                band_frame_arc(QUARTER_TURN, THREE_QUARTERS, at_start, r_tool, band);
                band_frame_arc(THREE_QUARTERS, FIVE_QUARTERS, at_end, r_tool, band);
            }
        }
    }
    std::copy_n(points + 3, 3, points);
    *position_known = 1;
}

void linear_move_outline_shaped(const double* frame, double* points, const std::int32_t* transform,
                                const std::int32_t* circles_hidden, std::int32_t* position_known,
                                const std::int32_t* orientation_codes, const std::int32_t*,
                                const tool_shape* shape, const double* tool_frame) {
    if (*circles_hidden != 1) {
        double rows[9];
        band_outline_frame(tool_frame, orientation_codes, rows);
        double world[6], local[6];
        band_placed(frame, transform, points, world);
        band_placed(frame, transform, &points[3], &world[3]);
        mat3_mul_vec(world, rows, local);
        mat3_mul_vec(&world[3], rows, &local[3]);
        double back[9];
        mat3_transpose(rows, back);
        if (shape->variant != 0)
            linear_move_outline_trapezoid(back, local, position_known, orientation_codes, shape);
        else
            linear_move_outline_filleted(back, local, position_known, orientation_codes, shape);
    }
    std::copy_n(points + 3, 3, points);
    ++*position_known;
}
