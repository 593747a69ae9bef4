// The section line of a cut annotation in its parent view: the two outermost end points of its
// member lines, chosen by the annotation's record kind. The member lines are drawn in the view,
// so their end points are view coordinates already.
#include <algorithm>
#include <cstring>

#include "access/access.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_view.h"
#include "app/member_runs.h"
#include "app/section_frame.h"
#include "app/section_items.h"
#include "app/section_segment.h"
#include "curves/curves.h"
#include "graphics/display/sheets.h"
#include "graphics/pick/pick.h"
#include "runtime/report.h"
#include "services/shared/section_geometry.h"

namespace {

// The message of a member list too short for the annotation's kind; the stop mode that shows it
// and lets the run go on.
constexpr char SHORT_MEMBER_LIST[] = "The cut annotation has too few members for its kind.";
constexpr std::int32_t SHOW_AND_CONTINUE = 1;

// The end points (start, end) of the line of the member at a list position (from 1); false and
// the stop message when the list has no such position.
bool entry_line(const entity_tag* annotation, std::int32_t position, double ends[6]) {
    std::int32_t first = 0, second = 0;
    member_runs_get(annotation, &first, &second);
    if (position < 1 || position > first + second) {
        const std::int32_t mode = SHOW_AND_CONTINUE;
        const auto length = static_cast<std::int32_t>(std::strlen(SHORT_MEMBER_LIST));
        stop_with_message(&mode, &length, SHORT_MEMBER_LIST, nullptr);
        return false;
    }
    entity_tag member = 0;
    std::int32_t one = 1, ok = 0;
    entity_list_range_get(annotation, &position, &one, &member, &ok);
    std::fill(ends, ends + 6, 0.0);
    entity_tag line = member_curve_get(member);
    (void)line_endpoints_get(&line, ends);
    return true;
}

double plane_distance_squared(const double* a, const double* b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

// The end point of the line farther from the point (the second on a tie).
const double* farther_end(const double point[3], const double ends[6]) {
    return plane_distance_squared(point, ends) > plane_distance_squared(point, ends + 3) ? ends
                                                                                         : ends + 3;
}

// Of two lines, the pair of end points (one of each) farthest apart in the plane, tried in the
// order start-start, start-end, end-start, end-end; the first pair wins a tie.
void farthest_pair(const double first[6], const double second[6], double segment_out[6]) {
    double best = -1.0;
    for (const double* a : {first, first + 3})
        for (const double* b : {second, second + 3}) {
            const double distance = plane_distance_squared(a, b);
            if (distance <= best) continue;
            best = distance;
            std::copy(a, a + 3, segment_out);
            std::copy(b, b + 3, segment_out + 3);
        }
}

}  // namespace

void section_ends_pick(const entity_tag* annotation, double segment_out[6], std::int32_t* flag) {
    std::fill(segment_out, segment_out + 6, 0.0);
    *flag = 0;
    std::int32_t first_run = 0, second_run = 0;
    member_runs_get(annotation, &first_run, &second_run);
    const std::int32_t count = first_run + second_run;
    const std::int32_t kind = param_field_int(PARAM_CUT_FORM, *annotation);
    double first[6], second[6];
    if (kind == CUT_FORM_STEPPED) {
        double raw[3], reference[3];
        section_reference_point(annotation, raw);
        point_to_view(raw, reference, annotation_view_binding_get(*annotation));
        const std::int32_t start = param_field_int(PARAM_MEMBER_START, *annotation);
        if (start == 0 && count == 3) {
            if (!entry_line(annotation, 2, first)) return;
            // One line gives both ends, the nearer first (the second end first on a tie).
            const double* far = farther_end(reference, first);
            const double* near = far == first ? first + 3 : first;
            std::copy(near, near + 3, segment_out);
            std::copy(far, far + 3, segment_out + 3);
            return;
        }
        if (!entry_line(annotation, start != 0 ? start - 1 : 2, first) ||
            !entry_line(annotation, count - 1, second))
            return;
        const double* a = farther_end(reference, first);
        const double* b = farther_end(reference, second);
        std::copy(a, a + 3, segment_out);
        std::copy(b, b + 3, segment_out + 3);
        if (start != 0) *flag = 1;
        return;
    }
    if (kind == CUT_FORM_L) {
        entity_tag head = 0;
        std::int32_t position = 1, one = 1, ok = 0;
        if (count >= 1) entity_list_range_get(annotation, &position, &one, &head, &ok);
        std::int32_t record[MEMBER_RECORD_WORDS];
        member_record_get(head, record);
        const std::int32_t other = record[MEMBER_RECORD_KIND] == MEMBER_KIND_END ? 3 : 1;
        if (!entry_line(annotation, 2, first) || !entry_line(annotation, other, second)) return;
        farthest_pair(first, second, segment_out);
        return;
    }
    if (!entry_line(annotation, 2, first)) return;
    if (count == 3) {
        std::copy(first, first + 6, segment_out);
        return;
    }
    if (!entry_line(annotation, count - 1, second)) return;
    farthest_pair(first, second, segment_out);
}

namespace {

// The member at a list position (from 1), 0 past the list.
entity_tag entry_member(const entity_tag* annotation, std::int32_t position) {
    entity_tag member = 0;
    std::int32_t one = 1, ok = 0;
    entity_list_range_get(annotation, &position, &one, &member, &ok);
    return member;
}

bool on_line(const double point[3], const double ends[6]) {
    std::int32_t start = 0, end = 0;
    point_within_tolerance_of(point, ends, &start);
    point_within_tolerance_of(point, ends + 3, &end);
    return start != 0 || end != 0;
}

// The end of a stepped cut of two runs: of the two outer ends, the one on the line of the run the
// cut turns stays the end, carried from the view into the model, through that line's face
// placement (its direction reversed) and back into the view.
void turned_end(const entity_tag* annotation, double ends[6]) {
    std::int32_t first = 0, second = 0;
    member_runs_get(annotation, &first, &second);
    const std::int32_t start = param_field_int(PARAM_MEMBER_START, *annotation);
    const entity_tag lines[2] = {entry_member(annotation, start - 1),
                                 entry_member(annotation, first + second - 1)};
    // The run the cut turns is the one the section faces of the build turn.
    entity_tag turned = 0;
    for (const entity_tag line : lines) {
        std::int32_t second_run = 0;
        member_second_run_test(annotation, &line, &second_run);
        if (second_run != 0) turned = line;
    }
    if (turned == 0) return;
    double turned_ends[6] = {};
    (void)line_endpoints_get(&turned, turned_ends);
    if (on_line(ends, turned_ends) && !on_line(ends + 3, turned_ends)) {
        std::swap_ranges(ends, ends + 3, ends + 3);
    }
    double axes[VIEW_AXES_REALS], pivot[3], axis[3], frame[CUT_PLANE_FRAME_REALS];
    annotation_view_axes_get(annotation, axes);
    cut_plane_frame(annotation, axes, pivot, axis, frame);
    entity_tag reference = 0;
    std::int32_t flag = 0;
    entity_ref_attr_get_flag(annotation, &reference, &flag);
    if (flag == 0) reference = 0;
    const entity_tag binding = annotation_view_binding_get(*annotation);
    double matrix[FACE_MATRIX_REALS], model[3], placed[3];
    member_face_transform({frame, turned, 1, pivot, axis, *annotation, binding, matrix});
    point_convert_frames(ends + 3, &reference, &binding, model);
    face_point_place(matrix, model, placed);
    point_to_view(placed, ends + 3, binding);
}

// The section line of an L cut: the line of its second member across the parent view's content
// box (its corners scaled by the length factor): the first crossing with a side of the box
// becomes the start, the next one apart from it the end. A line that does not cross two sides
// keeps the ends it has.
void l_cut_clip(const entity_tag* annotation, double ends[6]) {
    const entity_tag binding = annotation_view_binding_get(*annotation);
    double line[6];
    std::int32_t first = 0, second = 0;
    member_runs_get(annotation, &first, &second);
    if (binding == 0 || first + second < 2 || !entry_line(annotation, 2, line)) return;
    double box[6], factor = 1.0;
    const std::int32_t mode = 1;
    member_extent_ref(&mode, &binding, box);
    length_unit_factor(&binding, &factor);
    const double low[2] = {std::min(box[0], box[3]) * factor, std::min(box[1], box[4]) * factor};
    const double high[2] = {std::max(box[0], box[3]) * factor, std::max(box[1], box[4]) * factor};
    const double corners[4][3] = {{low[0], low[1], 0.0},
                                  {high[0], low[1], 0.0},
                                  {high[0], high[1], 0.0},
                                  {low[0], high[1], 0.0}};
    double hits[2][3];
    std::int32_t found = 0;
    for (int side = 0; side < 4 && found < 2; ++side) {
        std::int32_t flag = 0;
        double t = 0.0, s = 0.0, hit[3];
        (void)segment_line_intersect_2d(corners[side], corners[(side + 1) % 4], line, line + 3,
                                        &flag, &t, &s, hit);
        if (flag == 0 || t < 0.0 || t > 1.0) continue;
        hit[2] = 0.0;
        if (found == 1) {
            std::int32_t same = 0;
            point_within_tolerance_of(hit, hits[0], &same);
            if (same != 0) continue;
        }
        std::copy(hit, hit + 3, hits[found++]);
    }
    if (found < 2) return;
    std::copy(hits[0], hits[0] + 3, ends);
    std::copy(hits[1], hits[1] + 3, ends + 3);
}

}  // namespace

void section_segment_get(const entity_tag* annotation, section_segment* out) {
    double ends[6] = {};
    std::int32_t flag = 0;
    section_ends_pick(annotation, ends, &flag);
    const std::int32_t kind = param_field_int(PARAM_CUT_FORM, *annotation);
    if (flag != 0 && kind == CUT_FORM_STEPPED) turned_end(annotation, ends);
    if (kind == CUT_FORM_L) l_cut_clip(annotation, ends);
    const entity_tag view = annotation_view_binding_get(*annotation);
    double factor = 1.0;
    if (view != 0) length_unit_factor(&view, &factor);
    if (factor == 0.0) factor = 1.0;
    out->start[0] = ends[0] / factor;
    out->start[1] = ends[1] / factor;
    out->end[0] = ends[3] / factor;
    out->end[1] = ends[4] / factor;
    out->words[0] = out->words[1] = 0;
}
