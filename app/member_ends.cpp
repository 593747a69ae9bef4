// The ends of a cut annotation's section line, fitted to their end strokes.
#include "app/member_ends.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_vec.h"
#include "app/member_geometry.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "graphics/display/sheets.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "curves/curves.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/vec3.h"

namespace {

// The one code from geometry_op_six taken as a meeting point; another code counts as no meeting.
constexpr std::int32_t LINES_MEET = 4;

// Where the lines of two strokes meet; false when they do not.
bool strokes_meet(const double a[6], const double b[6], double point[3]) {
    // The whole lines are intersected, not just the drawn pieces: a stroke along x = 0 meets the
    // segment from (2, 0) to (8, 0) at (0, 0). The code starts at 0, so it reads as no meeting
    // until the call sets it.
    std::int32_t code = 0;
    geometry_op_six(a, a + 3, b, b + 3, &code, point);
    return code == LINES_MEET;
}

// The read's status is dropped; the zero fill gives the buffer defined values before the call.
void stroke_of(entity_tag partner, double out[6]) {
    std::fill(out, out + 6, 0.0);
    (void)line_endpoints_get(&partner, out);
}

}  // namespace

// Moves one end of the segment next to an end stroke onto that stroke's line and hands back the
// crossing. With strokes at x 0 and x 10 and a segment from x 2 to x 8, end 1 moves the start to 0
// and end 2 moves the finish to 10. The run number counts from 1, and the run needs at least two
// members.
void segment_end_trim(const std::int32_t* count, const std::int32_t* run, const std::int32_t* end,
                      const double* arrow_block, const double x_axis[3], const std::int32_t* mode,
                      double point_out[3]) {
    const member_run& members = edit_state().runs[*run - 1];
    const std::int32_t last = *count - 1;
    if (last < 1)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "run %d has no segment beside its end stroke", *run);
    const bool first_end = *end == 1;
    const entity_tag stroke = members.partners[first_end ? 0 : last];
    const entity_tag other_stroke = members.partners[first_end ? last : 0];
    entity_tag segment = members.partners[first_end ? 1 : last - 1];
    double stroke_line[6], segment_line[6], x[3];
    stroke_of(stroke, stroke_line);
    stroke_of(segment, segment_line);
    if (!strokes_meet(stroke_line, segment_line, x))
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "the end stroke of run %d does not meet its segment", *run);
    const vec3_math::Vec along =
        vec3_math::vec_of(segment_line + 3) - vec3_math::vec_of(segment_line);
    const double forward = vec3_math::dot(along, vec3_math::vec_of(x_axis));
    // A partner may be stored in either direction, so the sign along the x axis decides which
    // stored end belongs to the requested one. For end 2, the line from x 2 to x 8 moves its
    // finish, while the same line stored from 8 to 2 moves its start.
    const bool start_moves = first_end ? forward > 0.0 : forward < 0.0;
    double* moved = start_moves ? segment_line : segment_line + 3;
    const double* stays = start_moves ? segment_line + 3 : segment_line;
    std::int32_t on = 0;
    point_within_tolerance_of(stays, x, &on);
    // If the crossing falls on the end that stays, moving the other end there would shrink the
    // segment to a point. The crossing with the stroke at the run's other end is used instead, and
    // it also becomes the returned point.
    if (on != 0) {
        double other_line[6];
        stroke_of(other_stroke, other_line);
        if (!strokes_meet(other_line, segment_line, x))
            report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                              "neither end stroke of run %d meets its segment", *run);
    }
    std::copy(x, x + 3, moved);
    // Mode 3 carries the segment outwards past its stroke: with shift 0.5, a crossing at -12 gives
    // a start at -12.5 and one at 12 gives a finish at 12.5. The end was first set to the
    // crossing, so trimming again does not add the shift twice.
    if (*mode == MEMBER_MODE_STROKES_INSIDE) {
        const double shift =
            first_end ? -arrow_block[ARROW_TRIM_SHIFT] : arrow_block[ARROW_TRIM_SHIFT];
        for (int k = 0; k < 3; ++k) moved[k] += shift * x_axis[k];
    }
    (void)line_points_set(&segment, segment_line);
    // The crossing goes out without the shift, so the stroke and arrow built from it stay on the
    // stroke's line.
    std::copy(x, x + 3, point_out);
}

namespace {

using vec3_math::Vec;

// Unit vector in the view plane; z is dropped before measuring. The negated comparison also
// rejects a NaN length. The number passed in serves only the error message.
Vec plane_unit(Vec a, std::int32_t line) {
    a.z = 0.0;
    const double length = vec3_math::length(a);
    if (!(length > CUT_UNIT_LENGTH_MIN))
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_UNUSABLE,
                          "member line %d of the cut annotation has no direction", line);
    return (1.0 / length) * a;
}

// The corners of the window of the binding's view in the annotation's view: the content box of
// the binding moved by its view's translation, lower and upper corner ordered.
void view_window_corners(entity_tag binding, double low[3], double high[3]) {
    // Lower corner first, then upper. The current view's box comes in pairs per axis and is
    // regrouped: (-10, 10, -5, 5, 0, 0) becomes (-10, -5, 0) and (10, 5, 0).
    double box[6];
    if (binding != 0) {
        const std::int32_t mode = 1;
        member_extent_ref(&mode, &binding, box);
    } else {
        double view_box[6];  // x min, x max, y min, y max, z min, z max
        current_view_box(view_box);
        for (int axis = 0; axis < 3; ++axis) {
            box[axis] = view_box[2 * axis];
            box[axis + 3] = view_box[2 * axis + 1];
        }
    }
    // Stays zero when the lookup finds no view for the binding, so the box is then used where it
    // lies.
    double translation[3] = {0.0, 0.0, 0.0};
    if (edit_state().view_object != 0) {
        (void)entity_reals_get_a(&binding, translation);
    } else {
        const auto key = static_cast<std::int32_t>(binding);
        std::int32_t slot = 0;
        (void)view_find_by_binding(&key, &slot);
        if (slot != 0) view_get_translation(&slot, translation);
    }
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = box[k] + translation[k];
        b[k] = box[k + 3] + translation[k];
    }
    window_point_to_view(binding, a, a);
    window_point_to_view(binding, b, b);
    // The mapping to the view need not keep the corners in order, so lower and upper are sorted
    // out again per axis.
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(a[k], b[k]);
        high[k] = std::max(a[k], b[k]);
    }
}

// A side of the window crossed by the line through the two points: true with the crossing when
// it lies on the side.
bool side_hit(const double a[3], const double b[3], const double* start, const double* end,
              double hit[3]) {
    constexpr double ON_SIDE = 1.0e-12;  // a parameter this far outside the side still hits it
    std::int32_t flag = 0;
    double t = 0.0, s = 0.0;
    (void)segment_line_intersect_2d(a, b, start, end, &flag, &t, &s, hit);
    hit[2] = 0.0;
    // Only the parameter along the side is limited. The one along the member line, s, is left
    // unchecked, so a short line inside the window still hits the border it points at.
    return flag != 0 && t >= -ON_SIDE && t <= 1.0 + ON_SIDE;
}

// Works for a member of another kind too; callers use it to tell whether a run already finishes in
// an end member or still in a plain line.
std::int32_t end_member_kind(entity_tag member) {
    std::int32_t words[MEMBER_RECORD_WORDS];
    member_record_get(member, words);
    return words[MEMBER_RECORD_KIND];
}

// The anchor in the edit state's view.
Vec anchor_in_view() {
    double a[3];
    point_to_view(edit_state().anchor, a, static_cast<entity_tag>(edit_state().view_binding));
    return vec3_math::vec_of(a);
}

void view_point_put(Vec v, double* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = 0.0;
}

// A generated end member of the run at the place, drawn by the stroke; its point entity lies at
// the stroke's base (a view point) carried back to where point entities keep it.
void end_member_generate(std::int32_t run, std::int32_t place, const double stroke[6],
                         const double base[3]) {
    // The member comes first because its point and its partner are attached to it, and it joins
    // the run last. The insertion raises the run's count and, at place 0, moves the other members
    // up one, so places worked out earlier have to be taken again afterwards.
    const edit_state_record& state = edit_state();
    const std::int32_t record[MEMBER_RECORD_WORDS] = {MEMBER_KIND_END, run,
                                                      MEMBER_ORIGIN_GENERATED, 0};
    const entity_tag member = member_create(record, state.annotation);
    double model[3];
    point_from_view(base, state.view_entity, static_cast<entity_tag>(state.view_binding), model);
    member_point_set(member, point_entity_create(model, state.annotation));
    const entity_tag partner = line_partner_create(member, stroke);
    member_insert(place, run, member, partner);
}

// The angle of the direction about the normal from the view's x axis, with the arrow offset.
double arrow_direction_angle(const double direction[3]) {
    const double x_axis[3] = {1.0, 0.0, 0.0};
    double angle = 0.0;
    (void)vector_angle_about_axis(x_axis, direction, edit_state().normal, &angle);
    return angle + CUT_ARROW_ANGLE_OFFSET;
}

// The arrow of an end written into the arrow block and the block stored.
void arrow_store(const entity_tag* annotation, double* block, std::int32_t end, Vec point,
                 const double direction[3]) {
    // Only this end's point and angle change, but the whole block is stored. The block must
    // therefore have been read after the other end was last stored, or that end's arrow would be
    // put back to old values.
    view_point_put(point, block + (end == 1 ? ARROW_POINT_1 : ARROW_POINT_2));
    block[end == 1 ? ARROW_ANGLE_1 : ARROW_ANGLE_2] = arrow_direction_angle(direction);
    (void)set_param_field(PARAM_ARROW_BLOCK, *annotation, block);
}

// A working copy of the annotation's arrow block. The heap array is released right after copying,
// so early returns and reported errors later on have nothing to free.
struct ArrowBlock {
    double values[PARAM_ARROW_REALS];
    explicit ArrowBlock(entity_tag annotation) {
        double* stored = param_field_reals(PARAM_ARROW_BLOCK, annotation);
        std::copy(stored, stored + PARAM_ARROW_REALS, values);
        mem_free(stored);
    }
};

}  // namespace

// Finds where the infinite line crosses the window, takes the crossing on the side being extended
// and puts the end a distance beyond it. For (2, 0) to (8, 0), end 2, side 2 and distance 2, the
// crossing is (10, 0) and the finish becomes (12, 0). The line is left unchanged when an error is
// reported.
void line_extend_past_view(double line[6], const std::int32_t* end, const std::int32_t* side,
                           const double* distance, const std::int32_t* member_kind) {
    const edit_state_record& state = edit_state();
    const Vec start = vec3_math::vec_of(line), finish = vec3_math::vec_of(line + 3);
    // Points out of the line at the end to be moved: side 1 is the stored start, otherwise the
    // finish.
    const Vec d = plane_unit(*side == 1 ? start - finish : finish - start, *end);
    double low[3], high[3];
    view_window_corners(static_cast<entity_tag>(state.view_binding), low, high);
    const double corners[4][3] = {
        {low[0], low[1], 0.0}, {high[0], low[1], 0.0}, {high[0], high[1], 0.0}, {low[0], high[1], 0.0}};
    double hits[2][3] = {};
    std::int32_t found = 0;
    for (int k = 0; k < 4 && found < 2; ++k) {
        double hit[3];
        if (!side_hit(corners[k], corners[(k + 1) % 4], line, line + 3, hit)) continue;
        // A line through a corner meets two sides there: one hit.
        std::int32_t same = 0;
        if (found == 1) point_within_tolerance_of(hit, hits[0], &same);
        if (same != 0) continue;
        std::copy(hit, hit + 3, hits[found++]);
    }
    if (found == 0)
        report_error_code(__FILE__, __LINE__, CUT_LINE_MISSES_VIEW,
                          "the member line at end %d misses the view", *end);
    const Vec first = vec3_math::vec_of(hits[0]);
    Vec q = first;
    if (found == 2) {
        const Vec second = vec3_math::vec_of(hits[1]);
        // Keeps the crossing farther along the outward direction. From (0, 0) to (1, 1), the
        // bottom gives (-5, -5) and the top (5, 5); the step between them runs along the
        // direction, so the top one wins. A lone crossing is taken as it is.
        if (vec3_math::dot(second - first, d) >= CUT_SIDE_TOLERANCE) q = second;
    }
    const double reach = *distance;
    // A radial line has both ends rewritten: the one farther from the anchor goes past the border
    // along the line itself, and the nearer one is put on the anchor. At equal distances the
    // finish counts as the far end.
    if (state.kind == CUT_FORM_STEPPED) {
        const Vec a = anchor_in_view();
        const bool start_far =
            vec3_math::length(start - a) > vec3_math::length(finish - a);
        view_point_put(q + reach * d, start_far ? line : line + 3);
        view_point_put(a, start_far ? line + 3 : line);
        return;
    }
    // Here the reach runs along the view axes, not along the line, so a slanted line leaving at
    // (5, 5) ends at (7, 5). The end number gives the sign along x, while the side picks which
    // stored point is overwritten. A bend in an L cut steps against y instead.
    Vec placed{};
    if (state.kind == CUT_FORM_L && *member_kind == MEMBER_KIND_BEND)
        placed = q - reach * vec3_math::vec_of(state.y_axis);
    else
        placed = q + (*end == 2 ? reach : -reach) * vec3_math::vec_of(state.x_axis);
    view_point_put(placed, *side == 1 ? line : line + 3);
}

// Handles one end of the first run for cuts that are not stepped. An existing end member keeps its
// place and the segment is trimmed to it; otherwise the line is carried past the view and an end
// member is generated there. The end's arrow is stored last.
void end_arrow_update(const entity_tag* annotation, const std::int32_t* end) {
    edit_state_record& state = edit_state();
    member_run& run = state.runs[0];
    if (run.count < 1)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "cut annotation %u has no member at end %d", *annotation, *end);
    ArrowBlock arrows(*annotation);
    double* block = arrows.values;
    const std::int32_t mode = param_field_int(PARAM_MEMBER_MODE, *annotation);
    const bool inside = mode == MEMBER_MODE_STROKES_INSIDE;
    const Vec x_axis = vec3_math::vec_of(state.x_axis), y_axis = vec3_math::vec_of(state.y_axis);
    // Mode 3 turns the stroke to the other side of the line: with length 1 at x 12, its base is
    // (12, -1) instead of (12, 1).
    const double across = inside ? -block[ARROW_STROKE] : block[ARROW_STROKE];
    const std::int32_t run_one = 1;
    const std::int32_t place = *end == 1 ? 0 : run.count - 1;
    const entity_tag m = run.members[place];
    Vec point{}, base{};  // the end's point on the line (X or P) and the stroke's base B
    if (end_member_kind(m) == MEMBER_KIND_END) {
        double x[3];
        // The trim has to come before the stroke is redrawn, since it reads the old stroke to find
        // the crossing. The new stroke runs through that same point, so a later pass finds it
        // again.
        segment_end_trim(&run.count, &run_one, end, block, state.x_axis, &mode, x);
        point = vec3_math::vec_of(x);
        point.z = 0.0;
        base = point + across * y_axis;
        double stroke[6];
        view_point_put(base, stroke);
        view_point_put(point, stroke + 3);
        entity_tag partner = run.partners[place];
        (void)line_points_set(&partner, stroke);
    } else {
        double line[6];
        stroke_of(run.partners[place], line);
        const Vec w = plane_unit(vec3_math::vec_of(line + 3) - vec3_math::vec_of(line), *end);
        const std::int32_t member_kind = end_member_kind(m);
        const double forward = vec3_math::dot(w, x_axis);
        // Chooses the stored point that lies outwards: for end 1 of a line running along x that is
        // the start, side 1; for end 2 it is the finish, side 2.
        std::int32_t side = (*end == 1 ? forward > 0.0 : forward <= 0.0) ? 1 : 2;
        const bool l_bend = state.kind == CUT_FORM_L && member_kind == MEMBER_KIND_BEND;
        // A bend is sorted by y instead, and its lower point is moved. From (3, 1) to (3, -1) the
        // finish is lower, so with a border at y -5 and reach 2 it ends at (3, -7).
        if (l_bend) side = vec3_math::dot(w, y_axis) <= CUT_SIDE_TOLERANCE ? 2 : 1;
        line_extend_past_view(line, end, &side, &block[ARROW_BEYOND_VIEW], &member_kind);
        entity_tag partner = run.partners[place];
        // A bend is only lengthened: it gets no stroke, and this end's arrow values stay as they
        // were.
        if (l_bend) {
            (void)line_points_set(&partner, line);
            return;
        }
        double* moved = side == 1 ? line : line + 3;
        // Taken before the mode 3 shift, so the stroke and the arrow stay at the unshifted point
        // while the line runs on past it.
        point = vec3_math::vec_of(moved);
        if (inside) {
            const double shift =
                *end == 1 ? -block[ARROW_TRIM_SHIFT] : block[ARROW_TRIM_SHIFT];
            view_point_put(point + shift * x_axis, moved);
        }
        (void)line_points_set(&partner, line);
        base = point + across * y_axis;
        double stroke[6], base_point[3];
        view_point_put(base, stroke);
        view_point_put(point, stroke + 3);
        view_point_put(base, base_point);
        end_member_generate(state.run_count, *end == 1 ? 0 : run.count, stroke, base_point);
    }
    // Trims both ends once the second end is done, which needs the end strokes of both in the run;
    // end 1 therefore has to be updated first. The returned points are not needed, because the
    // arrow point is already known.
    if (*end == 2) {
        double x[3];
        const std::int32_t first_end = 1, second_end = 2;
        segment_end_trim(&run.count, &run_one, &first_end, block, state.x_axis, &mode, x);
        segment_end_trim(&run.count, &run_one, &second_end, block, state.x_axis, &mode, x);
    }
    arrow_store(annotation, block, *end, inside ? point : base, state.y_axis);
}

// Updates one end of a stepped cut's run. It sorts the radial line by distance from the anchor,
// finds the point on it where the stroke stands, then rewrites the stroke, the line and the arrow.
// A missing end member is generated on the way.
void radial_end_update(const entity_tag* annotation, std::int32_t run_number,
                       const double direction[3], std::int32_t end) {
    edit_state_record& state = edit_state();
    member_run& run = state.runs[run_number - 1];
    // Only a single run has its end 1 at the anchor, at place 0. With two runs, end 1 is the last
    // place of the run passed in, its outer end.
    const bool single_head = end == 1 && state.run_count == 1;
    if (run.count < 1)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "run %d of cut annotation %u has no member", run_number, *annotation);
    ArrowBlock arrows(*annotation);
    double* block = arrows.values;
    const bool inside = param_field_int(PARAM_MEMBER_MODE, *annotation) == MEMBER_MODE_STROKES_INSIDE;
    const Vec dir = vec3_math::vec_of(direction);
    const Vec a = anchor_in_view();
    const std::int32_t end_place = single_head ? 0 : run.count - 1;
    const bool has_end = end_member_kind(run.members[end_place]) == MEMBER_KIND_END;
    // The line sits one place inwards from its end member. A run holding nothing but an end member
    // gives place 1 or -1, which the next check turns into an error.
    const std::int32_t line_place = has_end ? (single_head ? 1 : run.count - 2) : end_place;
    if (line_place < 0 || line_place >= run.count)
        report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                          "run %d of cut annotation %u has no line beside its end member",
                          run_number, *annotation);
    entity_tag line_partner = run.partners[line_place];
    double line[6];
    stroke_of(line_partner, line);
    // The line's ends, inner end first.
    Vec inner = vec3_math::vec_of(line), outer = vec3_math::vec_of(line + 3);
    inner.z = outer.z = 0.0;
    const double d_inner = vec3_math::length(inner - a), d_outer = vec3_math::length(outer - a);
    // With both ends equally far from the anchor, as (-3, 0) and (3, 0) are from the origin,
    // neither is the outer one. The line is then rebuilt from the anchor by the x and y of the
    // frame origin field.
    if (d_inner == d_outer) {  // exact: a true tie
        double* origin = param_field_reals(PARAM_FRAME_ORIGIN, *annotation);
        const Vec offset{origin[0], origin[1], 0.0};
        mem_free(origin);
        inner = a;
        outer = a + offset;
    } else if (d_inner > d_outer) {
        std::swap(inner, outer);
    }
    Vec t;
    // The member's label point decides where the stroke stands: a line through it along the stroke
    // direction is crossed with the radial line. A label at (12, 0) with direction (0, 1) gives
    // (12, 0) again, so an unchanged end stays put.
    if (has_end) {
        double label[3], p[3];
        member_label_point(run.members[end_place], label);
        point_to_view(label, p, static_cast<entity_tag>(state.view_binding));
        const Vec through = vec3_math::vec_of(p);
        double along[6], member_line[6], x[3];
        view_point_put(through, along);
        view_point_put(through + dir, along + 3);
        view_point_put(inner, member_line);
        view_point_put(outer, member_line + 3);
        if (!strokes_meet(along, member_line, x))
            report_error_code(__FILE__, __LINE__, CUT_MEMBER_REFUSED,
                              "the end member of run %d does not meet its line", run_number);
        t = vec3_math::vec_of(x);
        t.z = 0.0;
    } else {
        Vec o = a;
        if (!single_head) {
            // Extended on a copy, because the extension also moves the near end to the anchor and
            // only the far end is wanted here. A line from (1, 0) to (4, 0) gives (12, 0) as its
            // outer end and keeps its inner end at (1, 0) until the other end is updated.
            double extended[6];
            view_point_put(inner, extended);
            view_point_put(outer, extended + 3);
            const std::int32_t end_two = 2, side_two = 2, kind = end_member_kind(run.members[line_place]);
            line_extend_past_view(extended, &end_two, &side_two, &block[ARROW_BEYOND_VIEW], &kind);
            const Vec e0 = vec3_math::vec_of(extended), e1 = vec3_math::vec_of(extended + 3);
            o = vec3_math::length(e0 - a) > vec3_math::length(e1 - a) ? e0 : e1;
            o.z = 0.0;
        }
        t = o;
        double stroke[6], base[3];
        view_point_put(t, stroke);
        view_point_put(t + block[ARROW_STROKE] * dir, stroke + 3);
        view_point_put(t, base);
        end_member_generate(run_number, single_head ? 0 : run.count, stroke, base);
        if (single_head)
            inner = o;
        else
            outer = o;
    }
    // Worked out afresh because generating an end member has changed the count. The line's partner
    // was fetched before that, so it still names the same line even if its place moved.
    const std::int32_t stroke_place = single_head ? 0 : run.count - 1;
    entity_tag stroke_partner = run.partners[stroke_place];
    double stroke[6];
    if (inside) {
        view_point_put(t - block[ARROW_STROKE] * dir, stroke);
        view_point_put(t, stroke + 3);
        const Vec along = outer - inner;
        const double length = vec3_math::length(along);
        // Only the line goes on by the trim shift, from 12 to 12.5 for a shift of 0.5; the stroke
        // point stays at 12. The length test avoids dividing by zero on a line without extent.
        if (length > CUT_UNIT_LENGTH_MIN) outer = outer + (block[ARROW_TRIM_SHIFT] / length) * along;
    } else {
        view_point_put(t, stroke);
        view_point_put(t + block[ARROW_STROKE] * dir, stroke + 3);
    }
    (void)line_points_set(&stroke_partner, stroke);
    // Written inner end first, so a line that was stored the other way round is turned here.
    view_point_put(inner, line);
    view_point_put(outer, line + 3);
    (void)line_points_set(&line_partner, line);
    arrow_store(annotation, block, end, inside ? t : t + block[ARROW_STROKE] * dir, direction);
}

// Updates both arrows of the section line. Cuts that are not stepped do end 1 before end 2,
// because the second call trims against both strokes. Each call reads and stores the arrow block
// itself, so the second keeps what the first wrote.
void arrows_update(const entity_tag* annotation, const std::int32_t* sense) {
    const edit_state_record& state = edit_state();
    if (state.kind != CUT_FORM_STEPPED) {
        const std::int32_t first = 1, second = 2;
        end_arrow_update(annotation, &first);
        end_arrow_update(annotation, &second);
        return;
    }
    double direction[3];
    radial_arrow_direction(sense, direction);
    const double y_axis[3] = {state.y_axis[0], state.y_axis[1], state.y_axis[2]};
    const bool two_runs = state.run_count == 2;
    const std::int32_t last_run = two_runs ? 2 : 1;
    // The sense decides which end gets the computed radial direction: end 2 unless the sense is 2,
    // then end 1. The opposite end takes the view's y axis. With two runs, end 2 belongs to the
    // second run.
    if (*sense != 2) {
        radial_end_update(annotation, last_run, direction, 2);
        radial_end_update(annotation, 1, y_axis, 1);
    } else {
        radial_end_update(annotation, 1, direction, 1);
        radial_end_update(annotation, last_run, y_axis, 2);
    }
}
