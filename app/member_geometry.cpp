// Member line strokes fitted where they meet, and the annotation's frame axes from a direction
// (member_geometry.h).
#include "app/member_geometry.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

struct LineEnds {
    double start[3];
    double end[3];
};

// The ends are copied out, so a caller that moves the line afterwards still decides by the old
// positions.
LineEnds ends_of(const entity_tag* line) {
    double ends[6] = {};
    (void)line_endpoints_get(line, ends);
    LineEnds out{};
    std::copy(ends, ends + 3, out.start);
    std::copy(ends + 3, ends + 6, out.end);
    return out;
}

// Where the lines through two strokes cross; false for parallel lines.
bool crossing(const LineEnds& a, const LineEnds& b, double out[3]) {
    // Only the flag decides. The values t and s are received but not looked at, so nothing here
    // limits the crossing to the drawn extent of either stroke.
    std::int32_t flag = 0;
    double t = 0.0, s = 0.0;
    (void)segment_line_intersect_2d(a.start, a.end, b.start, b.end, &flag, &t, &s, out);
    // This is written for parallel lines too, so callers must test the result before they use the
    // point.
    out[2] = 0.0;
    return flag != 0;
}

double along(const double point[3], const double axis[3]) {
    return point[0] * axis[0] + point[1] * axis[1] + point[2] * axis[2];
}

// Squared and without z, as points here lie in the view plane. Limits compared with it must be
// squared lengths as well.
double distance_squared(const double a[3], const double b[3]) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

// Moves the start of the line to the point when the test picks it, else the end.
void end_move(const entity_tag* line, bool start, const double point[3]) {
    if (start)
        (void)line_start_set(line, point);
    else
        (void)line_end_set(line, point);
}

}  // namespace

void two_lines_meet(const entity_tag* line_1, const entity_tag* line_2) {
    const LineEnds first = ends_of(line_1), second = ends_of(line_2);
    double x[3];
    if (!crossing(first, second, x)) return;
    end_move(line_2, second.start[1] > second.end[1], x);
    end_move(line_1, distance_squared(first.start, x) < distance_squared(first.end, x), x);
}

void corner_fit(const entity_tag* line_1, const entity_tag* line_2, const entity_tag* line_3,
                const double axis[3]) {
    const LineEnds first = ends_of(line_1), middle = ends_of(line_2), last = ends_of(line_3);
    double x1[3], x2[3];
    // Both crossings must exist before the first write, otherwise a corner could be left half
    // fitted. With the x axis, lines (0,0)-(4,0), (5,-1)-(5,6) and (6,5)-(12,5) give X1 (5,0) and
    // X2 (5,5): the first line's end goes to X1 and the third line's start to X2.
    if (!crossing(first, middle, x1) || !crossing(last, middle, x2)) return;
    end_move(line_1, along(first.start, axis) > along(first.end, axis), x1);
    end_move(line_3, along(last.start, axis) < along(last.end, axis), x2);
    const double ends[6] = {x1[0], x1[1], x1[2], x2[0], x2[1], x2[2]};
    (void)line_points_set(line_2, ends);
}

void frame_axes_from_direction(const double direction[3]) {
    const edit_state_record& state = edit_state();
    // The field's reals arrive in a heap block that is released here, so the values are copied out
    // first.
    double* reference = param_field_reals(PARAM_REFERENCE_DIRECTION, state.annotation);
    const double toward[3] = {reference[0], reference[1], reference[2]};
    mem_free(reference);
    double x_axis[3] = {direction[0], direction[1], direction[2]}, y_axis[3];
    // Takes y as normal x x_axis from the current x_axis, so it has to run again after x_axis is
    // negated.
    const auto y_of = [&] {
        const double* n = state.normal;
        y_axis[0] = n[1] * x_axis[2] - n[2] * x_axis[1];
        y_axis[1] = n[2] * x_axis[0] - n[0] * x_axis[2];
        y_axis[2] = n[0] * x_axis[1] - n[1] * x_axis[0];
    };
    y_of();
    // A reference direction square to y also turns the axes round, because a product of 0 is
    // within the tolerance. With normal (0,0,1), direction (1,0,0) and reference (0,-1,0), y
    // starts as (0,1,0), the product is -1, and the stored axes are (-1,0,0) and (0,-1,0).
    if (along(y_axis, toward) <= CUT_SIDE_TOLERANCE) {
        for (double& value : x_axis) value = -value;
        y_of();
    }
    (void)set_param_field(PARAM_FRAME_X_AXIS, state.annotation, x_axis);
    (void)set_param_field(PARAM_FRAME_Y_AXIS, state.annotation, y_axis);
}

void end_line_trim(const entity_tag* partner, const entity_tag* member) {
    const edit_state_record& state = edit_state();
    double label[3], p[3], a[3];
    member_label_point(*member, label);
    point_to_view(label, p, static_cast<entity_tag>(state.view_binding));
    point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
    const LineEnds line = ends_of(partner);
    const double d_start = distance_squared(a, line.start);
    double d_end = distance_squared(a, line.end);
    if (d_start <= CUT_TRIM_MARGIN || d_end <= CUT_TRIM_MARGIN) return;
    const double length = distance_squared(line.start, line.end);
    // When both distances are below the line's length, the anchor lies between the ends and the
    // part holding the label is kept. For a line from (0,0) to (10,0) with the anchor at (4,0), a
    // label at (9,0) gives 16 against 81 and the start moves; a label at (2,0) gives 16 against 4
    // and the end moves.
    if (d_start + CUT_TRIM_MARGIN < length && d_end + CUT_TRIM_MARGIN < length)
        d_end = distance_squared(p, line.start);
    end_move(partner, d_start <= d_end + CUT_TRIM_MARGIN, a);
}

void corner_lines_trim(const entity_tag* annotation) {
    const edit_state_record& state = edit_state();
    const member_run& run = state.runs[0];
    const double x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
    if (param_field_int(PARAM_CUT_FORM, *annotation) != CUT_FORM_L) {
        // The last place is never read: a run of 5 fits places 1, 2 and 3, and a run of 7 then
        // fits 3, 4 and 5. Place 3 is shared, with its end of smaller x moved by the first pass
        // and its end of larger x by the second.
        for (std::int32_t p = 1; p <= run.count - 4; p += 2)
            corner_fit(&run.partners[p], &run.partners[p + 1], &run.partners[p + 2], x_axis);
        return;
    }
    std::int32_t record[MEMBER_RECORD_WORDS];
    member_record_get(run.members[0], record);
    const bool end_first = record[MEMBER_RECORD_KIND] == MEMBER_KIND_END;
    const bool meet = param_field_int(PARAM_MEMBER_MODE, *annotation) == 3;
    // The strokes of the places the fit reads must be there.
    if (run.count < (meet && !end_first ? 2 : 3)) return;
    if (meet) {
        two_lines_meet(&run.partners[1], &run.partners[end_first ? 2 : 0]);
        return;
    }
    // The argument order decides which end moves. The line passed first has its end with the
    // larger y moved and the one passed last its end with the smaller y, so a leading end member
    // reverses the places.
    if (end_first)
        corner_fit(&run.partners[2], &run.partners[1], &run.partners[0], y_axis);
    else
        corner_fit(&run.partners[0], &run.partners[1], &run.partners[2], y_axis);
}

void member_line_direction(const entity_tag* member, double direction[3], double* value) {
    const edit_state_record& state = edit_state();
    double label[3], p[3], a[3];
    member_label_point(*member, label);
    point_to_view(label, p, static_cast<entity_tag>(state.view_binding));
    point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
    double* origin = param_field_reals(PARAM_FRAME_ORIGIN, state.annotation);
    const double toward[3] = {origin[0], origin[1], origin[2]};
    mem_free(origin);
    double d[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    // The frame origin replaces the difference before the length is taken, so it is scaled to a
    // unit vector like any other direction. The value still grows with the origin's own length: an
    // offset of (3,4,0) gives (0.6,0.8,0), and with the origin at (10,0,0) the value is 6.
    if (distance_squared(p, a) <= CUT_TRIM_MARGIN) std::copy(toward, toward + 3, d);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) direction[k] = length > CUT_UNIT_LENGTH_MIN ? d[k] / length : d[k];
    *value = std::fabs(along(direction, toward));
}

void arrow_side_choose(std::int32_t* side_out) {
    const edit_state_record& state = edit_state();
    entity_tag first = 0, second = 0;
    const std::int32_t all = RUN_PLACES;
    if (state.run_count == 2) {
        last_line_member(&all, 1, &first);
        last_line_member(&all, 2, &second);
    } else {
        first_line_member(1, &first);
        last_line_member(&all, 1, &second);
    }
    double first_direction[3], second_direction[3], first_value = 0.0, second_value = 0.0;
    member_line_direction(&first, first_direction, &first_value);
    member_line_direction(&second, second_direction, &second_value);
    // The first test sends near ties to side 1; the second then asks for the larger value. Values
    // 3 and 5 give side 2, while 5 and 3, or 5 and 5, give side 1.
    const bool second_side = std::fabs(first_value - second_value) >= CUT_SIDE_TOLERANCE &&
                             first_value <= second_value + CUT_SIDE_TOLERANCE;
    *side_out = second_side ? 2 : 1;
    if (param_field_int(PARAM_MEMBER_INDEX, state.annotation) != *side_out)
        (void)set_param_field(PARAM_MEMBER_INDEX, state.annotation, side_out);
    // The axes are set even when the side has not changed, since the members' directions may
    // differ from those the stored axes were made from.
    frame_axes_from_direction(second_side ? second_direction : first_direction);
}

namespace {

// The unit direction from the anchor to the line's end farther from it (to the anchor plus the
// fallback when both ends are as far), with that end and the other one.
struct FarEnd {
    double direction[3];
    double far[3];
    double near[3];
};
FarEnd far_end_of(const LineEnds& line, const double anchor[3], const double fallback[3]) {
    FarEnd out{};
    const double d_start = distance_squared(anchor, line.start);
    const double d_end = distance_squared(anchor, line.end);
    // On a tie the line's end counts as far and its start as near, although the direction then
    // comes from the fallback and not from that end.
    const bool start_far = d_start > d_end;
    std::copy(start_far ? line.start : line.end, (start_far ? line.start : line.end) + 3, out.far);
    std::copy(start_far ? line.end : line.start, (start_far ? line.end : line.start) + 3, out.near);
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = d_start == d_end ? fallback[k] : out.far[k] - anchor[k];  // exact: a true tie
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k)
        out.direction[k] = length > CUT_UNIT_LENGTH_MIN ? d[k] / length : 0.0;
    return out;
}

}  // namespace

void bend_arc_fit(const entity_tag* line_1, const entity_tag* line_2, const entity_tag* arc) {
    const edit_state_record& state = edit_state();
    double a[3], radius = 0.0;
    point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
    (void)arc_radius_get(arc, &radius);
    double* origin = param_field_reals(PARAM_FRAME_ORIGIN, state.annotation);
    const double offset[3] = {origin[0], origin[1], origin[2]};
    mem_free(origin);
    // With a zero fallback, a tie on the second line gives a zero direction, which puts its point
    // p2 on the anchor itself.
    const double none[3] = {0.0, 0.0, 0.0};
    const FarEnd first = far_end_of(ends_of(line_1), a, offset);
    const FarEnd second = far_end_of(ends_of(line_2), a, none);
    double p1[3], p2[3];
    // Each line meets the circle on the ray from the anchor. With the anchor at (0,0) and radius
    // 2, a far end at (10,0) gives p1 (2,0) and a far end at (0,9) gives p2 (0,2).
    for (int k = 0; k < 3; ++k) {
        p1[k] = a[k] + radius * first.direction[k];
        p2[k] = a[k] + radius * second.direction[k];
    }
    const bool run_head = state.run_count == 2 && (*line_1 == state.runs[0].partners[0] ||
                                                   *line_1 == state.runs[1].partners[0]);
    const double* kept = run_head ? a : first.near;
    const double first_line[6] = {kept[0], kept[1], kept[2], p1[0], p1[1], p1[2]};
    const double second_line[6] = {second.far[0], second.far[1], second.far[2],
                                   p2[0],         p2[1],         p2[2]};
    (void)line_points_set(line_1, first_line);
    (void)line_points_set(line_2, second_line);
    const double x_axis[3] = {1.0, 0.0, 0.0};
    double a1 = 0.0, a2 = 0.0, turn = 0.0;
    (void)vector_angle_about_axis(x_axis, first.direction, state.normal, &a1);
    (void)vector_angle_about_axis(x_axis, second.direction, state.normal, &a2);
    (void)vector_angle_about_axis(first.direction, second.direction, state.normal, &turn);
    double interval[2] = {a1, a2};
    // Swapping the angles makes the arc take the shorter way. Angles 0 and 270 degrees with a turn
    // of 270 become 270 and 0, and the next step lifts the end to 360, which leaves a quarter
    // circle.
    if (turn >= CUT_BEND_TURN_LIMIT) std::swap(interval[0], interval[1]);
    if (interval[1] <= interval[0]) interval[1] += CUT_FULL_TURN;
    (void)arc_interval_set(arc, interval);
}

void segment_pairs_trim() {
    edit_state_record& state = edit_state();
    const bool two_runs = state.run_count == 2;
    for (std::int32_t run = 1; run <= state.run_count; ++run) {
        member_run& r = state.runs[run - 1];
        for (std::int32_t i = run == 1 && !two_runs ? 1 : 0; i <= r.count - 4; i += 2)
            bend_arc_fit(&r.partners[i], &r.partners[i + 2], &r.partners[i + 1]);
        // With two runs the loop above starts at place 0 and makes no pass below four members, so
        // the first line of such a short run is handled here instead.
        if (two_runs && r.count > 0 && r.count < 4) end_line_trim(&r.partners[0], &r.members[0]);
    }
}

void bend_angles_check(const entity_tag* annotation, const std::int32_t* count,
                       const entity_tag* members, const entity_tag* partners) {
    (void)partners;
    const edit_state_record& state = edit_state();
    double a[3];
    point_to_view(state.anchor, a, static_cast<entity_tag>(state.view_binding));
    double previous[3] = {0.0, 0.0, 0.0};
    bool first = true;
    for (std::int32_t k = 0; k < *count; ++k) {
        std::int32_t record[MEMBER_RECORD_WORDS];
        member_record_get(members[k], record);
        // Other kinds are passed over without clearing the previous direction, so segments on
        // either side of a bend are compared with each other.
        if (record[MEMBER_RECORD_KIND] != MEMBER_KIND_SEGMENT) continue;
        double label[3], p[3];
        member_label_point(members[k], label);
        point_to_view(label, p, static_cast<entity_tag>(state.view_binding));
        double d[3] = {p[0] - a[0], p[1] - a[1], 0.0};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        for (double& value : d) value = length > CUT_UNIT_LENGTH_MIN ? value / length : 0.0;
        if (!first) {
            double forward = 0.0, back = 0.0;
            (void)vector_angle_about_axis(d, previous, state.normal, &forward);
            (void)vector_angle_about_axis(previous, d, state.normal, &back);
            // The two angles measure the same turn in opposite senses, so both exceed 135 degrees
            // only for a sharp reversal. A turn of 90 gives 90 and 270 and passes; a turn of 150
            // gives 150 and 210 and is reported.
            if (forward > CUT_BEND_LIMIT && back > CUT_BEND_LIMIT)
                report_error_code(__FILE__, __LINE__, CUT_MEMBER_DIRECTION,
                                  "cut annotation %u: segment %u turns too far", *annotation,
                                  members[k]);
        }
        std::copy(d, d + 3, previous);
        first = false;
    }
}

namespace {

// The place of a member in a run; -1 when it is not there.
std::int32_t place_of(const member_run& run, entity_tag member) {
    for (std::int32_t k = 0; k < run.count; ++k)
        if (run.members[k] == member) return k;
    return -1;
}

}  // namespace

void radial_arrow_direction(const std::int32_t* sense, double direction_out[3]) {
    const edit_state_record& state = edit_state();
    const bool two_runs = state.run_count == 2;
    const std::int32_t all = RUN_PLACES;
    entity_tag a = 0, b = 0;
    std::int32_t b_run = 1;
    if (two_runs) {
        last_line_member(&all, 1, &a);
        last_line_member(&all, 2, &b);
        b_run = 2;
    } else {
        first_line_member(1, &a);
        last_line_member(&all, 1, &b);
    }
    // The run number has to follow the swap, because b is later looked up by its place in that
    // run. With one run it is 1 either way.
    if (*sense != 2) {
        std::swap(a, b);
        if (two_runs) b_run = 1;
    }
    double anchor[3], label[3], u[3], v[3];
    point_to_view(state.anchor, anchor, static_cast<entity_tag>(state.view_binding));
    double* origin = param_field_reals(PARAM_FRAME_ORIGIN, state.annotation);
    const double fallback[3] = {origin[0], origin[1], origin[2]};
    mem_free(origin);
    // Writes the vector from the anchor even when it returns false; the callers then overwrite
    // that nearly zero vector.
    const auto from_anchor = [&](entity_tag member, double out[3]) {
        member_label_point(member, label);
        point_to_view(label, out, static_cast<entity_tag>(state.view_binding));
        for (int k = 0; k < 3; ++k) out[k] -= anchor[k];
        return out[0] * out[0] + out[1] * out[1] + out[2] * out[2] > CUT_TRIM_MARGIN;
    };
    if (!from_anchor(a, u)) std::copy(fallback, fallback + 3, u);
    if (!from_anchor(b, v)) {
        // The frame origin direction is set first and stays in force when there is one run, no end
        // member, or no crossing.
        std::copy(fallback, fallback + 3, v);
        const member_run& run = state.runs[b_run - 1];
        const std::int32_t place = place_of(run, b);
        std::int32_t end_place = -1;
        for (std::int32_t k = 0; k < run.count && end_place < 0; ++k) {
            std::int32_t record[MEMBER_RECORD_WORDS];
            member_record_get(run.members[k], record);
            if (record[MEMBER_RECORD_KIND] == MEMBER_KIND_END) end_place = k;
        }
        double x[3];
        // The place tests come before the crossing, as a place of -1 must not be used as an index.
        if (two_runs && end_place >= 0 && place >= 0 &&
            crossing(ends_of(&run.partners[end_place]), ends_of(&run.partners[place]), x))
            for (int k = 0; k < 3; ++k) v[k] = x[k] - anchor[k];
    }
    // The angle is measured from b's direction v to a's direction u, so swapping the members
    // reverses the rotation.
    double angle = 0.0;
    (void)vector_angle_about_axis(v, u, state.normal, &angle);
    // The y axis turned about the normal by the angle (Rodrigues' rotation).
    const double* n = state.normal;
    const double* y = state.y_axis;
    // The formula needs a normal of unit length. With normal (0,0,1), y axis (0,1,0) and an angle
    // of 90 degrees, the result is (-1,0,0), or (1,0,0) after the negation for two runs.
    const double c = std::cos(angle), s = std::sin(angle), dot = along(n, y);
    const double cross[3] = {n[1] * y[2] - n[2] * y[1], n[2] * y[0] - n[0] * y[2],
                             n[0] * y[1] - n[1] * y[0]};
    double dir[3];
    for (int k = 0; k < 3; ++k) dir[k] = y[k] * c + cross[k] * s + n[k] * dot * (1.0 - c);
    if (two_runs)
        for (double& value : dir) value = -value;
    const double length = std::sqrt(along(dir, dir));
    for (int k = 0; k < 3; ++k)
        direction_out[k] = length > CUT_UNIT_LENGTH_MIN ? dir[k] / length : 0.0;
}
