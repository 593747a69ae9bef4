// The window of a cut view fitted around its section (section_segment.h), and the fit that the
// placement of a view on its sheet runs (graphics/display/cut_view_builds.h).
#include <algorithm>
#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/section_segment.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/cut_view_builds.h"
#include "graphics/display/display.h"
#include "graphics/display/sheets.h"
#include "graphics/pick/pick.h"
#include "occurrence/coord_frames.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

namespace {

// The first row of reals of the view (the values given stay where it has none).
void view_reals_get(entity_tag view, attribute_key key, std::int32_t count, double* out) {
    // An absent view or attribute leaves the array untouched, so callers preset it with the
    // default they want before calling.
    if (view == 0 || attr_value_count(&view, &key) == 0) return;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&view, &key, &row, &position, &count, out);
}

double length_factor_of(entity_tag binding) {
    double factor = 1.0;
    if (binding != 0) length_unit_factor(&binding, &factor);
    // A stored factor of zero is replaced by 1 because parent_box_clip divides by the result.
    return factor != 0.0 ? factor : 1.0;
}

// The content box of a view (lower corner, upper corner) in its frame.
void content_box(entity_tag view, double box[6]) {
    const std::int32_t mode = 1;
    member_extent_ref(&mode, &view, box);
}

// The frame axes of a view by rows: the identity when it keeps none.
void view_frame(entity_tag view, double frame[9]) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, frame);
    view_reals_get(view, access_keys::FRAME, 9, frame);
}

// The section segment clipped to the parent view's content box (in the segment's units, flat):
// false, the segment as it was, when it misses the box.
bool parent_box_clip(entity_tag binding, section_segment* segment, double box[6]) {
    // The box is overwritten even when the clip fails, and after a success it stays in the
    // segment's units, which section_axes_clip relies on when it measures the sides.
    content_box(binding, box);
    const double factor = length_factor_of(binding);
    for (int k = 0; k < 6; ++k) box[k] /= factor;
    // The segment is flat at height 0, so a slab from -1 to 1 keeps the height of the content out
    // of the clip.
    box[2] = -1.0;
    box[5] = 1.0;
    const double start[3] = {segment->start[0], segment->start[1], 0.0};
    const double along[3] = {segment->end[0] - segment->start[0],
                             segment->end[1] - segment->start[1], 0.0};
    // The section line is the segment: its parameters kept within its ends.
    double t[2];
    if (segment_box_clip(start, along, box, t) == 0) return false;
    // The clip treats the segment as an endless line. For a segment from (1, 1) to (11, 1) and a
    // box with x from -4 to 6 the parameters are -0.5 and 0.5; bounded they are 0 and 0.5, so the
    // end becomes x 6.
    t[0] = std::max(t[0], 0.0);
    t[1] = std::min(t[1], 1.0);
    // The line can meet the box wholly beyond one end of the segment: parameters 1.2 to 1.5 become
    // 1.2 and 1.0, which counts as a miss.
    if (t[0] > t[1]) return false;
    for (int k = 0; k < 2; ++k) {
        // Both ends are computed from the local copies, so overwriting the start does not disturb
        // the end.
        segment->start[k] = start[k] + t[0] * along[k];
        segment->end[k] = start[k] + t[1] * along[k];
    }
    return true;
}

}  // namespace

void section_frame_get(const entity_tag* annotation, std::int32_t* kind_out,
                       section_segment* segment, double x_axis[3], double y_axis[3]) {
    *kind_out = param_field_int(PARAM_CUT_FORM, *annotation);
    double* axes = param_field_reals(PARAM_FRAME_AXES, *annotation);
    // Six reals hold the x axis and then the y axis; they are copied out before the list, which
    // this function must release, is freed.
    std::copy(axes, axes + 3, x_axis);
    std::copy(axes + 3, axes + 6, y_axis);
    mem_free(axes);
    section_segment_get(annotation, segment);
    double frame[9];
    // When no frame can be made of the two axes, the caller gets them as stored, not made unit
    // length.
    if (frame_from_axes(x_axis, y_axis, frame) == 0) return;
    std::copy(frame, frame + 3, x_axis);
    std::copy(frame + 3, frame + 6, y_axis);
}

void section_segment_clipped(const entity_tag* annotation, section_segment* segment,
                             double y_axis[3]) {
    section_segment_get(annotation, segment);
    double* axis = param_field_reals(PARAM_FRAME_Y_AXIS, *annotation);
    std::copy(axis, axis + 3, y_axis);
    mem_free(axis);
    const entity_tag binding = annotation_view_binding_get(*annotation);
    // The y axis is already filled in here, so these early exits leave just the segment unclipped.
    if (binding == 0 || param_field_int(PARAM_CUT_FORM, *annotation) == CUT_FORM_STEPPED) return;
    double box[6];
    (void)parent_box_clip(binding, segment, box);
}

void section_axes_clip(const entity_tag* annotation, section_segment* out, double margins[4],
                       std::int32_t* kind_out) {
    section_segment_get(annotation, out);
    *kind_out = param_field_int(PARAM_CUT_FORM, *annotation);
    // Forms other than the two low plane ones leave with a margin of 1 on each side; those two
    // start from 0 and gain a margin only where the clipped section ends on a side.
    std::fill(margins, margins + 4, 1.0);
    if (*kind_out != CUT_FORM_LOW_PLANE && *kind_out != CUT_FORM_LOW_PLANE_B) return;
    std::fill(margins, margins + 4, 0.0);
    const entity_tag binding = annotation_view_binding_get(*annotation);
    if (binding == 0) return;
    // A copy is clipped, so the caller receives the whole segment; the clipped ends serve only to
    // choose the margins.
    section_segment clipped = *out;
    double box[6];
    if (!parent_box_clip(binding, &clipped, box)) return;
    for (const double* end : {clipped.start, clipped.end}) {
        const double x = end[0], y = end[1];
        // The order is x low, x high, y low, y high, the same as in the stored window. A section
        // clipped at x 6 of a box ending at x 6 gives 0 for the second side, so only that margin
        // becomes 1.
        const double sides[4] = {x - box[0], box[3] - x, y - box[1], box[4] - y};
        for (int side = 0; side < 4; ++side)
            if (std::fabs(sides[side]) <= CUT_FIT_TOLERANCE) margins[side] = 1.0;
    }
}

void view_box_edges(const entity_tag* view, double edges[VIEW_BOX_EDGES][6]) {
    double box[6];
    content_box(*view, box);
    std::int32_t edge = 0;
    // Four edges along each axis: the other two axes at their lower or upper bound.
    for (int axis = 0; axis < 3; ++axis) {
        // Bit 0 of the corner picks the bound on axis a and bit 1 the bound on b. For axis 0,
        // corner 1 is the edge along x at upper y and lower z. Twelve edges result, each as two
        // end points.
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            double* e = edges[edge++];
            e[a] = e[3 + a] = corner & 1 ? box[3 + a] : box[a];
            e[b] = e[3 + b] = corner & 2 ? box[3 + b] : box[b];
            e[axis] = box[axis];
            e[3 + axis] = box[3 + axis];
        }
    }
}

void cut_view_window_fit(const std::int32_t* mode, const entity_tag* binding,
                         const entity_tag* view, const entity_tag* annotation) {
    section_segment segment{};
    double margins[4];
    std::int32_t kind = 0;
    section_axes_clip(annotation, &segment, margins, &kind);
    const double factor = length_factor_of(*binding);
    // The segment from the centre of the parent's content, in the view's frame.
    double parent[6];
    content_box(*binding, parent);
    const double centre[2] = {(parent[0] + parent[3]) * CUT_FIT_CENTRING,
                              (parent[1] + parent[4]) * CUT_FIT_CENTRING};
    double frame[9];
    view_frame(*view, frame);
    const auto into_view = [&](const double point[2], double out[3]) {
        // The factor takes the segment into the units of the parent's content box, the reverse of
        // the division in parent_box_clip.
        const double p[3] = {point[0] * factor - centre[0], point[1] * factor - centre[1], 0.0};
        for (int r = 0; r < 3; ++r)
            out[r] = frame[3 * r] * p[0] + frame[3 * r + 1] * p[1] + frame[3 * r + 2] * p[2];
    };
    double first[3], second[3];
    into_view(segment.start, first);
    into_view(segment.end, second);
    // The direction turned by a quarter: from (0, 0) to (10, 0) the second line runs through (0,
    // 10). Both lines pass through the section's start.
    const double across[3] = {first[0] - (second[1] - first[1]), first[1] + (second[0] - first[0]),
                              0.0};
    // The window the crossings must lie in.
    double window[4] = {0.0, 0.0, 0.0, 0.0};  // x min, x max, y min, y max
    view_reals_get(*view, access_keys::VIEW_STORED_WINDOW, 4, window);
    for (double& value : window) value *= CUT_FIT_WINDOW_FACTOR;
    double edges[VIEW_BOX_EDGES][6];
    view_box_edges(view, edges);
    double low[2] = {1e10, 1e10}, high[2] = {-1e10, -1e10};
    for (const double* line_end : {static_cast<const double*>(second), across}) {
        for (const auto& e : edges) {
            std::int32_t flag = 0;
            double t = 0.0, s = 0.0, hit[3];
            (void)segment_line_intersect_2d(e, e + 3, first, line_end, &flag, &t, &s, hit);
            // Only the position on the box edge is bounded. The section line itself is endless, so
            // crossings before its start or past its end count too.
            if (flag == 0 || t < -CUT_FIT_TOLERANCE || t > 1.0 + CUT_FIT_TOLERANCE) continue;
            if (hit[0] < window[0] || hit[0] > window[1] || hit[1] < window[2] ||
                hit[1] > window[3])
                continue;
            for (int k = 0; k < 2; ++k) {
                low[k] = std::min(low[k], hit[k]);
                high[k] = std::max(high[k], hit[k]);
            }
        }
    }
    // Without a range in both directions there is nothing to fit. The exit comes before the first
    // write, so the view is left wholly as it was.
    for (int k = 0; k < 2; ++k)
        if (low[k] == 1e10 || high[k] == -1e10 || high[k] - low[k] <= CUT_FIT_TOLERANCE) return;
    // The origin moved onto the crossings' centre; the second triple follows it.
    double origin[3] = {0.0, 0.0, 0.0}, old_triple[3] = {0.0, 0.0, 0.0}, triple[3];
    view_reals_get(*view, access_keys::VIEW_STORED_TRANSLATION, 3, origin);
    view_reals_get(*view, access_keys::VIEW_STORED_TRIPLE, 3, old_triple);
    // With crossings from -4 to 6 in x and -2 to 4 in y, an origin of (0, 0) becomes (-1, -1).
    origin[0] -= (low[0] + high[0]) * CUT_FIT_CENTRING;
    origin[1] -= (low[1] + high[1]) * CUT_FIT_CENTRING;
    origin[2] = 0.0;
    first_row_reals_write(*view, access_keys::VIEW_STORED_TRANSLATION, origin);
    // The triple is the negated origin multiplied by the transposed frame; with the identity
    // frame, (-1, -1, 0) gives (1, 1, 0).
    for (int c = 0; c < 3; ++c)
        triple[c] = -(frame[c] * origin[0] + frame[3 + c] * origin[1] + frame[6 + c] * origin[2]);
    first_row_reals_write(*view, access_keys::VIEW_STORED_TRIPLE, triple);
    double scale = 1.0;
    view_reals_get(*view, access_keys::VIEW_STORED_SCALE, 1, &scale);
    // The scale is a divisor below, so zero, negative and not-a-number values fall back to 1.
    if (!(scale > 0.0)) scale = 1.0;
    if (*mode == 2) {
        // The drawing keeps its place on the sheet: the view's place moves with the triple.
        entity_tag sheet = class62_owner_of(*view);
        const auto value = static_cast<std::int32_t>(*view);
        std::int32_t row = 0;
        if (sheet != 0) entity_list_find(&sheet, &value, &row);
        // The row stays 0 when the sheet does not list the view, and then no placement is touched.
        if (row > 0) {
            double placement[3] = {0.0, 0.0, 0.0};
            entity_reals_get_at(&sheet, &row, placement);
            // The change is measured against the triple read before it was overwritten. From 0 to
            // 1 at scale 2, a place at x 50 moves to 52.
            for (int k = 0; k < 2; ++k) placement[k] += (triple[k] - old_triple[k]) * scale;
            entity_reals_put_at_b(&sheet, &row, placement);
        }
    }
    const double half[2] = {(high[0] - low[0]) * CUT_FIT_CENTRING,
                            (high[1] - low[1]) * CUT_FIT_CENTRING};
    // The window is centred on the moved origin. Dividing by the scale keeps a margin the same
    // size on the sheet: a half range of 5 with margin 1 at scale 2 ends at 5.5, and without a
    // margin at 5.
    const double fitted[4] = {-(half[0] + margins[0] / scale), half[0] + margins[1] / scale,
                              -(half[1] + margins[2] / scale), half[1] + margins[3] / scale};
    first_row_reals_write(*view, access_keys::VIEW_STORED_WINDOW, fitted);
}

std::int32_t cut_view_fit(entity_tag view) {
    const attribute_key fixed = access_keys::MEMBER_FIXED_FRAME;
    // A view with a fixed frame is refused before its annotation is looked up. The result 1 says
    // that the fit was run, even if it found no range and changed nothing.
    if (attr_value_count(&view, &fixed) > 0) return 0;
    const entity_tag annotation = member_cut_record(view);
    if (annotation == 0) return 0;
    const entity_tag binding = annotation_view_binding_get(annotation);
    if (binding == 0) return 0;
    // Mode 2 also shifts the view's place on its sheet, so the drawing does not jump when the
    // origin moves.
    const std::int32_t mode = 2;
    cut_view_window_fit(&mode, &binding, &view, &annotation);
    return 1;
}
