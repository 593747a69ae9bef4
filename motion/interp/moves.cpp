// The linear move steps: a move statement's point becomes the target of the move, through the
// accumulated transform while it is active, and the last-move values keep it for the relative
// moves and circles that follow.
#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/motion_rows.h"
#include "motion/reader/reader.h"
#include "curves/curves.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "runtime/helpers.h"
#include "services/shared/point_transforms.h"
#include "services/shared/polylines.h"
#include "services/shared/value_tests.h"

// Turns the statement the reader has just parsed into a target in the working frame, then records
// or draws the step towards it. move_apply and move_circle_apply fill the geometry's target, tool
// axis and circle values. move_arc_output and move_segment_draw read these, draw from the current
// position, and then make the target the new position. move_direction_marker needs both points
// still distinct, so it has to run before either of them. The accessors return function-local
// statics, so each caller works on the same move state, pen cache and modal values until something
// assigns to them.
motion_move_state* motion_move_state_get() {
    static motion_move_state state;
    return &state;
}

motion_switches* motion_switches_get() {
    static motion_switches switches;
    return &switches;
}

motion_modal* motion_modal_get() {
    static motion_modal modal;
    return &modal;
}

// Assigns a default state into the existing object, so pointers already obtained from
// motion_move_state_get stay valid. With move_seen back at its default, the last-move values no
// longer count as a start for a circle.
void motion_moves_reset() {
    *motion_move_state_get() = motion_move_state{};
    motion_tables_reset();
}

// Calls the setter only when the wanted value differs from the cached one, which spares the device
// repeated pen changes. The cache is written before the call because the setter receives the
// cache's own address. A pen change made elsewhere without updating the cache would make a later
// call here skip a change it needs.
void motion_pen_keep(std::int32_t* cached, std::int32_t wanted,
                     void (*set)(const std::int32_t*)) {
    if (*cached == wanted) return;
    *cached = wanted;
    set(cached);
}

// Rotates by the matrix rows, then adds the origin. With rows (0,-1,0), (1,0,0), (0,0,1) and
// origin (10,0,0), the point (1,2,3) turns to (-2,1,3) and ends at (8,1,3). The local copy lets
// out be the same array as point. Directions such as axes must go through mat3_mul_vec alone,
// since the origin would shift them.
std::int32_t point_to_world(const double origin[3], const double matrix[9], const double point[3],
                            double out[3]) {
    double turned[3];
    mat3_mul_vec(point, matrix, turned);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = turned[k] + origin[k];
    return 0;
}

// The last-move values are updated even while output is suppressed, so later statements still find
// the right start. The geometry changes, and hit becomes 1, only when output is not suppressed.
std::int32_t move_apply(double* buffer, std::int32_t* hit, motion_options* options,
                        motion_geometry* geometry, const std::int32_t* output_flag,
                        std::int32_t* output_units) {
    const motion_statement* statement = motion_statement_get();
    motion_move_state* moves = motion_move_state_get();
    *hit = 0;
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, buffer);
    // Integer division gives an even class and the odd class above it the same kind: 4 and 5 would
    // both become 2.
    moves->last_kind = statement->statement_class / 2;
    moves->move_seen = 1;
    // The values are kept as programmed, before the accumulated transform. Storing the transformed
    // point instead would let the transform be applied a second time to anything derived from it.
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, moves->last_values);
    statement_last_move_set(moves->last_kind, moves->last_values);
    if (motion_switches_get()->output_suppressed == 0) {
        *hit = 1;
        // The fourth component of 1 makes the translation part of the 4x4 transform take effect.
        double point[4] = {moves->last_values[0], moves->last_values[1], moves->last_values[2],
                           1.0};
        if (moves->transform_active != 0) {
            double moved[4];
            point_transform_4x4(point, moves->accumulated_transform, moved);
            std::copy_n(moved, 3, point);
        }
        std::copy_n(point, 3, geometry->point(GEOMETRY_TARGET));
        // A move without an axis leaves the stored tool axis as the last axis move set it.
        const bool with_axis = statement->statement_class == STATEMENT_MOVE_AXIS;
        options->at(OPTION_MOVE_HAS_AXIS) = with_axis ? 1 : 0;
        if (with_axis) std::copy_n(&statement->values[3], 3, geometry->point(GEOMETRY_TOOL_AXIS));
        if (*output_flag == 1) {
            // The first three values are the target in world coordinates; the last three hold the
            // turned tool axis and are filled only for the axis form.
            double world[6];
            point_to_world(geometry->point(GEOMETRY_FRAME_ORIGIN),
                           geometry->point(GEOMETRY_FRAME_MATRIX), geometry->point(GEOMETRY_TARGET),
                           world);
            const double* feed = &geometry->at(GEOMETRY_FEED);
            const double* scale = &geometry->at(GEOMETRY_DISPLAY_SCALE);
            if (with_axis) {
                mat3_mul_vec(geometry->point(GEOMETRY_TOOL_AXIS),
                             geometry->point(GEOMETRY_FRAME_MATRIX), &world[3]);
                motion_move_write_b(output_units, world, feed, &options->at(OPTION_TOOL_DISPLAY),
                                    &options->at(OPTION_PATH_COLOUR),
                                    &options->at(OPTION_AXIS_FOLLOWS), scale);
            } else {
                motion_move_write(output_units, world, feed, &options->at(OPTION_TOOL_DISPLAY),
                                  &options->at(OPTION_PATH_COLOUR),
                                  &options->at(OPTION_AXIS_FOLLOWS), scale);
            }
        }
    }
    // This lies outside the suppression test, so a tool change is consumed by the first move after
    // it even when nothing is output. Setting the sequence flag makes move_label_draw show the
    // tool line's number once.
    if (moves->tool_change_pending != 0 && moves->tool_display_due != 0) {
        moves->tool_change_pending = 0;
        options->at(OPTION_LABEL_SEQUENCE) = 1;
        geometry->at(GEOMETRY_TOOL_LINE_NUMBER) = moves->tool_line_number;
    }
    return 0;
}

namespace {

// The tolerance kind of the axis check, and the share of the translation taken off a transformed
// circle axis.
constexpr std::int32_t CIRCLE_AXIS_TOLERANCE = 1;
constexpr double CIRCLE_AXIS_CORRECTION = 1.0;
constexpr double CIRCLE_FIXED_VALUE = 0.01;

double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Treats its input as a position, so the translation is included. A caller passing a direction has
// to take the translation off again.
void transformed(const double* point, const double matrix[16], double out[3]) {
    const double with_w[4] = {point[0], point[1], point[2], 1.0};
    double moved[4];
    point_transform_4x4(with_w, matrix, moved);
    std::copy_n(moved, 3, out);
}

}  // namespace

// A circle takes two statements: the current one holds centre and axis, the next one the end
// point. Centre, axis, tool axis and the previous point in buffer are copied first, because the
// fetch refills the shared statement and buffer is overwritten later. The return value is 0 on
// each path, so circle_outcome is what tells the results apart.
std::int32_t move_circle_apply(double* buffer, motion_options* options, motion_geometry* geometry,
                               const std::int32_t* output_flag, std::int32_t* output_units) {
    motion_statement* statement = motion_statement_get();
    motion_move_state* moves = motion_move_state_get();
    double centre[3], axis[3], tool_axis[3], previous[3];
    std::copy_n(&statement->values[0], 3, centre);
    std::copy_n(&statement->values[3], 3, axis);
    std::copy_n(geometry->point(GEOMETRY_TOOL_AXIS), 3, tool_axis);
    std::copy_n(buffer, 3, previous);

    // Set before the fetch so that the early returns below leave the circle marked as dropped.
    moves->circle_outcome = CIRCLE_DROPPED;
    (void)statement_fetch();
    std::int32_t again = 0;
    (void)statement_classify(&again);
    if (again != 0) return 0;
    const std::int32_t cls = statement->statement_class;
    if (cls != STATEMENT_MOVE && cls != STATEMENT_MOVE_AXIS) {
        reader_error_record(READER_ERROR_CIRCLE_WITHOUT_MOVE);
        return 0;
    }
    // The tool axis must keep its component along the circle axis during the arc. For circle axis
    // (0,0,1), turning the tool from (0,0,1) to (1,0,0) changes that component from 1 to 0 and
    // records an error. The circle is still carried out.
    if (cls == STATEMENT_MOVE_AXIS) {
        const double before = dot(tool_axis, axis), after = dot(&statement->values[3], axis);
        if (tolerance_equal(&before, &after, &CIRCLE_AXIS_TOLERANCE) == 0)
            reader_error_record(READER_ERROR_CIRCLE_AXIS_CHANGES);
    }
    // Without an earlier move the arc has no start point. The fetched statement is already the end
    // move, so move_apply can take it as a straight move.
    if (moves->move_seen <= 0) {
        reader_error_record(READER_ERROR_CIRCLE_WITHOUT_MOVE);
        moves->circle_outcome = CIRCLE_AS_MOVE;
        std::int32_t hit = 0;
        return move_apply(buffer, &hit, options, geometry, output_flag, output_units);
    }
    moves->circle_outcome = CIRCLE_APPLIED;
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, buffer);
    moves->move_seen = 1;
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, moves->last_values);
    statement_last_move_set(moves->last_kind, moves->last_values);
    motion_switches* switches = motion_switches_get();
    if (switches->output_suppressed == 0) {
        double end[3], circle_centre[3], circle_axis[3];
        std::copy_n(statement->values, 3, end);
        std::copy_n(centre, 3, circle_centre);
        std::copy_n(axis, 3, circle_axis);
        if (moves->transform_active != 0) {
            const double* m = moves->accumulated_transform;
            transformed(moves->last_values, m, end);
            transformed(centre, m, circle_centre);
            transformed(axis, m, circle_axis);
            // The axis was transformed as a position and picked up the translation, which sits in
            // m[3], m[7] and m[11]. With a pure shift of (5,0,0), axis (0,0,1) becomes (5,0,1),
            // and subtracting 5 from its first component restores it.
            for (std::int32_t k = 0; k < 3; ++k)
                circle_axis[k] -= CIRCLE_AXIS_CORRECTION * m[4 * k + 3];
        }
        std::copy_n(circle_centre, 3, geometry->point(GEOMETRY_CIRCLE_CENTRE));
        std::copy_n(circle_axis, 3, geometry->point(GEOMETRY_CIRCLE_AXIS));
        double radius = 0.0;
        // Both points are taken from before the transform; mixing previous with the transformed
        // centre would measure across two coordinate systems.
        vec3_distance(previous, centre, &radius);
        geometry->at(GEOMETRY_CIRCLE_RADIUS) = radius;
        std::copy_n(end, 3, geometry->point(GEOMETRY_TARGET));
        if (cls == STATEMENT_MOVE_AXIS)
            std::copy_n(&statement->values[3], 3, geometry->point(GEOMETRY_TOOL_AXIS));
        if (*output_flag == 1) {
            const double* origin = geometry->point(GEOMETRY_FRAME_ORIGIN);
            const double* frame = geometry->point(GEOMETRY_FRAME_MATRIX);
            // Layout: centre 0 to 2, axis 3 to 5, radius 6, two fixed values 7 and 8, two tool
            // values 9 and 10, current position 11 to 13.
            double record[14];
            point_to_world(origin, frame, circle_centre, &record[0]);
            mat3_mul_vec(circle_axis, frame, &record[3]);
            record[6] = radius;
            record[7] = record[8] = CIRCLE_FIXED_VALUE;
            record[9] = geometry->at(GEOMETRY_TOOL_VALUES);
            record[10] = geometry->at(GEOMETRY_TOOL_VALUES + 1);
            std::copy_n(geometry->point(GEOMETRY_POSITION), 3, &record[11]);
            circle_item_record(record);
            // Zeroed so that the axis half stays zero when the end move carries no axis.
            double end_axis[6] = {};
            point_to_world(origin, frame, end, end_axis);
            if (cls == STATEMENT_MOVE_AXIS)
                mat3_mul_vec(geometry->point(GEOMETRY_TOOL_AXIS), frame, &end_axis[3]);
            circle_end_record_put(output_units, cls, end_axis);
        }
    }
    // A circle ends a pending rapid, also when output is suppressed, and returns the feed line
    // style to 0.
    if (switches->rapid_move != 0) {
        switches->rapid_move = 0;
        options->at(OPTION_FEED_LINE_STYLE) = 0;
    }
    return 0;
}

namespace {

// Plane coordinates within this of the centre put an arc's end on it; the tolerance kind of the
// angle comparison.
constexpr double ARC_ZERO_TOLERANCE = 1e-9;
constexpr std::int32_t ARC_ANGLE_TOLERANCE = 0;
constexpr double FULL_TURN = 6.283185307179586;

// The point in the frame's coordinates (the frame's axes as rows).
void in_frame(const double axes[9], const double point[3], double out[3]) {
    mat3_mul_vec(point, axes, out);
}

}  // namespace

// Returns false, leaving angles unwritten, when the start or the end lies on the centre, where no
// direction exists to measure.
bool arc_angles_get(const double start[2], const double end[2], const double centre[2],
                    double angles[2]) {
    for (const double* point : {start, end})
        if (std::abs(point[0] - centre[0]) <= ARC_ZERO_TOLERANCE &&
            std::abs(point[1] - centre[1]) <= ARC_ZERO_TOLERANCE)
            return false;
    const double start_x = start[0] - centre[0], start_y = start[1] - centre[1];
    const double end_x = end[0] - centre[0], end_y = end[1] - centre[1];
    // The helper takes y before x.
    angle_of_vector_2d(&start_y, &start_x, &angles[0]);
    angle_of_vector_2d(&end_y, &end_x, &angles[1]);
    // The arc runs counter-clockwise from the start angle: an end below it lies one turn further
    // on, and so does an end back at the start, which makes the move a full circle.
    const bool closed = std::abs(end_x - start_x) <= ARC_ZERO_TOLERANCE &&
                        std::abs(end_y - start_y) <= ARC_ZERO_TOLERANCE;
    // A closed arc has equal angles and would otherwise have no sweep: start and end both at (1,0)
    // around (0,0) give 0 and 0, which become 0 and 6.283.
    if (closed || value_negligible_test(&angles[1], &angles[0], &ARC_ANGLE_TOLERANCE) == 0)
        angles[1] += FULL_TURN;
    return true;
}

// Expects the target and circle values to be set already, with the position still at the arc's
// start. Start, end and centre are taken to world coordinates and then into a frame whose third
// axis is the arc's normal, so that the angles can be found in two dimensions.
std::int32_t move_arc_output(motion_options* options, motion_geometry* geometry) {
    if (options->at(OPTION_NO_CIRCLES) != 1) {
        const double* origin = geometry->point(GEOMETRY_FRAME_ORIGIN);
        const double* frame = geometry->point(GEOMETRY_FRAME_MATRIX);
        double start[3], end[3], centre[3], axis[3], axes[9];
        point_to_world(origin, frame, geometry->point(GEOMETRY_POSITION), start);
        point_to_world(origin, frame, geometry->point(GEOMETRY_TARGET), end);
        point_to_world(origin, frame, geometry->point(GEOMETRY_CIRCLE_CENTRE), centre);
        mat3_mul_vec(geometry->point(GEOMETRY_CIRCLE_AXIS), frame, axis);
        // Reversing the normal reverses the sense in which the counter-clockwise sweep of
        // arc_angles_get runs about the stored circle axis.
        for (double& component : axis) component = -component;
        frame_from_normal(axis, axes);
        double start_in[3], end_in[3], centre_in[3], angles[2];
        in_frame(axes, start, start_in);
        in_frame(axes, end, end_in);
        in_frame(axes, centre, centre_in);
        if (arc_angles_get(start_in, end_in, centre_in, angles)) {
            motion_switches* switches = motion_switches_get();
            motion_pen_keep(&switches->cached_colour, options->at(OPTION_PATH_COLOUR), pen_set_colour);
            motion_pen_keep(&switches->cached_line_style, options->at(OPTION_FEED_LINE_STYLE),
                     pen_set_line_style);
            // Start and end angle, the centre in the arc's plane with its height along the normal,
            // then the radius.
            const double arc[6] = {angles[0],    angles[1],
                                   centre_in[0], centre_in[1],
                                   centre_in[2], geometry->at(GEOMETRY_CIRCLE_RADIUS)};
            double placement[9], point_out[3] = {};
            // The axes are stored as rows of a rotation, so the transpose is the inverse and
            // carries the arc back to world coordinates.
            mat3_transpose(axes, placement);
            std::int32_t visible = 0;
            pick_test_with_transform(arc, placement, point_out, &visible);
        }
    }
    // Done even when circles are switched off or the angles could not be found, so that the next
    // move starts from the right point.
    std::copy_n(geometry->point(GEOMETRY_TARGET), 3, geometry->point(GEOMETRY_POSITION));
    options->at(OPTION_POSITION_KNOWN) = 1;
    return 0;
}

namespace {

// Stored angles are degrees; lengths within this of 0 count as 0.
constexpr double MOTION_ANGLE_FACTOR = 0.017453292519943295;
constexpr double MOTION_ZERO_TOLERANCE = 1e-9;

}  // namespace

// Joins successive moves into one stroke and opens a new one only when stroke_open says none is
// running. Position and rapid are updated even when drawing is suppressed; rapid therefore applies
// to a single move.
std::int32_t move_segment_draw(motion_options* options, motion_geometry* geometry,
                               std::int32_t* rapid, std::int32_t* stroke_open, double* scratch,
                               const std::int32_t* suppressed) {
    if (*suppressed == 0) {
        const double* origin = geometry->point(GEOMETRY_FRAME_ORIGIN);
        const double* frame = geometry->point(GEOMETRY_FRAME_MATRIX);
        double start[3], end[3];
        point_to_world(origin, frame, geometry->point(GEOMETRY_POSITION), start);
        point_to_world(origin, frame, geometry->point(GEOMETRY_TARGET), end);
        std::int32_t visible = 0, drawn = 0;
        if (options->at(OPTION_POSITION_KNOWN) != 0) {
            if (*stroke_open != 1) {
                polyline_begin();
                *stroke_open = 1;
                display_move_to(start, scratch, &visible);
            }
            motion_switches* switches = motion_switches_get();
            motion_pen_keep(&switches->cached_colour, options->at(OPTION_PATH_COLOUR), pen_set_colour);
            motion_pen_keep(&switches->cached_line_style,
                     *rapid != 0 ? RAPID_LINE_STYLE : options->at(OPTION_FEED_LINE_STYLE),
                     pen_set_line_style);
            display_line_to(end, &scratch[3], &visible, &scratch[6], &drawn);
        } else {
            // With no known start there is nothing to draw a line from, so the stroke merely
            // begins at the target and the next move draws from there.
            polyline_begin();
            *stroke_open = 1;
            display_move_to(end, scratch, &visible);
        }
    }
    std::copy_n(geometry->point(GEOMETRY_TARGET), 3, geometry->point(GEOMETRY_POSITION));
    // Used as a count here, while readers test it only against zero.
    ++options->at(OPTION_POSITION_KNOWN);
    *rapid = 0;
    return 0;
}

// Multiples of 90 degrees give 0. At 0 the sine vanishes and dividing by the tangent would fail;
// at 90 the cosine vanishes and the tangent has no finite value.
std::int32_t depth_from_angle(const double* value, const double* angle, double* out) {
    const double a = *angle * MOTION_ANGLE_FACTOR;
    if (std::abs(std::sin(a)) <= MOTION_ZERO_TOLERANCE ||
        std::abs(std::cos(a)) <= MOTION_ZERO_TOLERANCE) {
        *out = 0.0;
        return 0;
    }
    *out = *value / std::tan(a) * MOTION_ANGLE_FACTOR;
    return 0;
}

namespace {

// Markers: drawn again when the direction's cosine to the last one is at most this; the arrow's
// length on the screen, its half width as a share of it; the tangent of an arc scaled by this.
constexpr double MARKER_TURN_COSINE = 0.99;
constexpr double MARKER_LENGTH = 3.0;
constexpr double MARKER_HALF_WIDTH = 0.3;
constexpr double MARKER_TANGENT_FACTOR = 1.0;

// Leaves out untouched when it returns false, so the caller must give up or supply its own
// fallback.
bool unit_of(const double v[3], double out[3]) {
    double length = 0.0;
    vec3_norm(v, &length);
    if (length <= MOTION_ZERO_TOLERANCE) return false;
    for (std::int32_t k = 0; k < 3; ++k) out[k] = v[k] / length;
    return true;
}

}  // namespace

// Must run before the position is advanced to the target, or the chord is zero and no marker
// appears. The move count advances even with markers off. The first move draws nothing and only
// sets first_marker to 1, which lets the next usable move skip the direction test, as there is no
// earlier marker to compare with.
std::int32_t move_direction_marker(std::int32_t* move_count, const std::int32_t* move_kind,
                                   motion_options* options, motion_geometry* geometry,
                                   std::int32_t* stroke_open) {
    const std::int32_t count = (*move_count)++;
    if (options->at(OPTION_DIRECTION_MARKERS) == 0) return 0;
    motion_move_state* moves = motion_move_state_get();
    if (count == 0) {
        moves->first_marker = 1;
        return 0;
    }
    const double* origin = geometry->point(GEOMETRY_FRAME_ORIGIN);
    const double* frame = geometry->point(GEOMETRY_FRAME_MATRIX);
    double start[3], end[3], tool_axis[3], chord[3], d[3];
    point_to_world(origin, frame, geometry->point(GEOMETRY_POSITION), start);
    point_to_world(origin, frame, geometry->point(GEOMETRY_TARGET), end);
    mat3_mul_vec(geometry->point(GEOMETRY_TOOL_AXIS), frame, tool_axis);
    for (std::int32_t k = 0; k < 3; ++k) chord[k] = end[k] - start[k];
    if (!unit_of(chord, d)) return 0;
    // The comparison is with the last marker drawn, not the last move, so small turns add up. A 5
    // degree turn has cosine 0.996 and is skipped; a second one makes 10 degrees, cosine 0.985,
    // and draws a marker.
    if (moves->first_marker == 1) {
        moves->first_marker = 2;
    } else if (dot(d, moves->marker_direction) > MARKER_TURN_COSINE) {
        return 0;
    }
    double t[3];
    std::copy_n(d, 3, t);
    // On an arc the arrow follows the tangent at the end point instead of the chord. If the end
    // lies on the centre there is no radius direction, and the chord is kept.
    if (*move_kind != MARKER_STRAIGHT_MOVE) {
        double centre[3], axis[3], inward[3], radial[3], tangent[3];
        point_to_world(origin, frame, geometry->point(GEOMETRY_CIRCLE_CENTRE), centre);
        mat3_mul_vec(geometry->point(GEOMETRY_CIRCLE_AXIS), frame, axis);
        for (std::int32_t k = 0; k < 3; ++k) inward[k] = centre[k] - end[k];
        if (unit_of(inward, radial)) {
            vec3_cross(radial, axis, tangent);
            for (std::int32_t k = 0; k < 3; ++k) t[k] = tangent[k] * MARKER_TANGENT_FACTOR;
        }
    }
    double size = 0.0, across[3], half[3];
    // Dividing by the view scale keeps the arrow the same length on the screen at different zooms.
    length_div_view_scale(&MARKER_LENGTH, &size);
    vec3_cross(t, tool_axis, across);
    // A move along the tool axis has no sideways direction; the zero width then collapses the
    // arrow to a line instead of dividing by zero.
    if (!unit_of(across, half)) std::fill_n(half, 3, 0.0);
    double arrow[9];
    // Tip first, then the two rear corners. With end (10,0,0), size 3, t (1,0,0) and tool axis
    // (0,0,1), the corners are (7,-0.9,0) and (7,0.9,0).
    for (std::int32_t k = 0; k < 3; ++k) {
        const double base = end[k] - size * t[k];
        const double width = half[k] * size * MARKER_HALF_WIDTH;
        arrow[k] = end[k];
        arrow[3 + k] = base + width;
        arrow[6 + k] = base - width;
    }
    motion_switches* switches = motion_switches_get();
    motion_pen_keep(&switches->cached_colour, options->at(OPTION_PATH_COLOUR), pen_set_colour);
    switches->cached_line_style = 1;
    // The path's stroke is closed before the arrow is drawn as a polyline of its own. Clearing the
    // flag makes move_segment_draw begin a fresh stroke at its start point.
    if (*stroke_open == 1) polyline_end();
    *stroke_open = 0;
    const std::int32_t points = 3;
    polyline_draw(arrow, &points, &switches->cached_line_style);
    // Stores the chord direction, not the tangent, because the turn test above compares chords.
    std::copy_n(d, 3, moves->marker_direction);
    return 0;
}
