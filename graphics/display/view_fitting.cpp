// Fitting a view slot to the extents of what it shows, with the annotation refinement, the depth
// fitting and the eye and depth planes of perspective views.
#include "graphics/display/view_fitting.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "graphics/display/view_extents.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/view_boxes.h"
#include "graphics/text_views/text_views.h"
#include "objdb/objdb.h"

namespace {

// The room added for text: c1 of the viewport's size, c2 of the text height before the box.
constexpr double TEXT_ROOM_VIEWPORT_FACTOR = 0.02;
constexpr double TEXT_ROOM_LEAD_FACTOR = 0.5;
// Floor on the multiple of the text room added at the right of the box: a layout of 5 lines still
// gets 16 times the room, one of 20 lines gets 21 times.
constexpr std::int32_t TEXT_ROOM_LINES_MINIMUM = 16;
// The smallest range of a clamped box is m = the display length factor times this; a range not
// wider than m times the widening factor g becomes c - m to c + m.
constexpr double CLAMP_WIDTH_FACTOR = 1.0e-3;
// Also used by view_eye_refit to enlarge the eye distance, so a change here alters perspective
// views as well as the clamping of narrow boxes.
constexpr double CLAMP_WIDEN_FACTOR = 10.0;
// A range whose ends multiply to no more than this holds 0.
constexpr double STRADDLE_BOUND = 0.0;
// An eye factor that moves by more than this has changed; a refitted eye no more than the refit
// bound times the old one is widened by g.
constexpr double EYE_CHANGE_TOLERANCE = 1.0e-9;
constexpr double EYE_REFIT_BOUND = 0.5;
// The depth planes of view_depth_range_get: a degenerate box is widened by this share of the
// current view box's depth, and the planes lie this factor beyond the largest depth.
constexpr double DEPTH_RANGE_WIDEN = 0.5;
// At 1.0 the planes lie exactly at the largest absolute depth of the box.
constexpr double DEPTH_RANGE_FACTOR = 1.0;
// A named constant because within_tolerance takes the tolerance kind by address.
constexpr std::int32_t DEPTH_RANGE_TOLERANCE = TOLERANCE_LENGTH_KIND;
// A window whose centre lies further than this from the origin is centred again.
constexpr double RECENTRE_THRESHOLD = 1.0e-6;
// The eye distance: the length of row four is raised to this at least; a near plane within the
// margin of the eye distance is left as it stands.
constexpr double EYE_ROW_MINIMUM = 1.0e-12;
constexpr double EYE_DISTANCE_MARGIN = 1.0e-9;
// The walk type of the depth range query.
constexpr std::int32_t DEPTH_RANGE_WALK_TYPE = VIEW_WALK_NO_ANNOTATIONS;
// The state words of the depth limits: set from the view entity, and settled by the fitting.
constexpr std::int32_t LIMIT_FROM_ENTITY = 1;
constexpr std::int32_t LIMIT_SETTLED = 2;

// What one walk hands to its callback. The flags and box point at locals of view_extent_walk, so a
// record must not outlive that call. A binding or filter of 0 switches the matching test off.
struct walk_record {
    std::int32_t type;
    std::int32_t slot;
    entity_tag binding;
    entity_tag filter;
    double matrix[16];
    std::int32_t* flags;
    double* box;
};

// Shared by every slot, so a fitting started inside another would overwrite its round count.
// view_fit_to_extents resets the count, and view_extent_text_walk raises and lowers text_walk.
constinit struct {
    std::int32_t text_walk = 0;    // 1 while the annotations are measured
    std::int32_t text_rounds = 0;  // the refinement rounds of the last fitting
} fitting;

// Looks at the x range alone, which box_init_empty leaves inverted like the other two. The negated
// comparison makes a NaN end count as empty too.
bool box_is_empty(const double box[6]) {
    return !(box[1] >= box[0]);
}

std::int32_t full_matrix(std::int32_t slot) {
    std::int32_t flag = 0;
    view_get_full_matrix_flag(&slot, &flag);
    return flag;
}

// A row of zeros gives 0, so callers that divide by the length raise it to EYE_ROW_MINIMUM first.
double row4_length(std::int32_t slot) {
    double row4[3];
    view_get_row4(&slot, row4);
    return std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
}

double clamp_width() {
    return display_pipeline_state().length_factor * CLAMP_WIDTH_FACTOR;
}

// The callback of the walk: the type filter, the filter entity, the visibility in the view, the
// marks of a marking walk and the entity's extent.
void view_extent_callback(entity_tag tag, std::int32_t class_code, std::int32_t subtype,
                          walk_record& record) {
    const bool annotation = class_code == CLASS_DIMENSION.value;
    // The flag goes up before the filter and binding tests, so view_fit_to_extents learns that the
    // container has an annotation even if those tests would have left it out.
    if (record.type == VIEW_WALK_NO_ANNOTATIONS && annotation) {
        *record.flags |= VIEW_WALK_ANNOTATION;
        return;
    }
    if (record.type >= VIEW_WALK_MARKS && !annotation) return;
    if (record.filter != 0) {
        // An entity passes the filter when the first entry of its list is the filter entity; one
        // whose list cannot be read is left out.
        const std::int32_t first = 1, count = 1;
        std::int32_t ok = 0;
        entity_tag head = 0;
        (void)entity_list_range_get(&tag, &first, &count, &head, &ok);
        if (ok == 0 || head != record.filter) return;
    }
    if (record.binding != 0 && range_exists_either_sense(tag, record.binding)) return;
    if (record.type >= VIEW_WALK_MARKS) {
        // VIEW_WALK_MARKED is raised for each annotation that gets this far, whatever the query
        // answers; VIEW_WALK_REFIT needs the answer 1. The walk merges these bits over all
        // entities.
        std::int32_t marked = 0;
        (void)view_entity_mark_query(&record.slot, &tag, &marked);
        *record.flags |= marked == 1 ? VIEW_WALK_MARKED | VIEW_WALK_REFIT : VIEW_WALK_MARKED;
    }
    // A walk of exactly VIEW_WALK_MARKS collects flags and leaves the box empty, which is why
    // view_extent_walk skips its depth fitting for that type.
    if (record.type != VIEW_WALK_MARKS) {
        const std::int32_t view = 0;
        std::int32_t included = 0;
        (void)entity_extent_accumulate(&view, &tag, &class_code, &subtype, record.matrix,
                                       record.box, &included);
    }
}

}  // namespace

// The ends are inverted so that the first minimum and maximum taken against them replace them.
// view_extent_walk merges into the caller's box, so a box must be set up here before a fresh
// measurement.
void box_init_empty(double box[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = VIEW_FIT_EMPTY;
        box[2 * axis + 1] = -VIEW_FIT_EMPTY;
    }
}

// ---- Walks -----------------------------------------------------------------------------------

void view_extent_matrix_get(std::int32_t slot, std::int32_t mode, double matrix_out[16]) {
    view_get_matrix(&slot, matrix_out);
    // The low two bits choose how much of the matrix survives: 3 keeps it whole, 1 resets the last
    // row to 0 0 0 1, and 0 or 2 also clear the fourth element of the other rows. The same mode
    // goes on to view_depth_fit as its flags, so matrix and depth fitting must agree on these
    // bits.
    const std::int32_t part = mode & 3;
    if (part == 3) return;
    matrix_out[12] = matrix_out[13] = matrix_out[14] = 0.0;
    matrix_out[15] = 1.0;
    if (part == 1) return;
    matrix_out[3] = matrix_out[7] = matrix_out[11] = 0.0;
}

// Every complete entity of the current second container that is not hidden is offered to the
// callback, class by class; the binding is the view entity whose parameter ranges leave entities
// out.
void view_extent_walk(view_extent_walk_request request) {
    // The walk measures into a box of its own, so that the depth fitting works on what this walk
    // found and not on what the caller's box already held. The result is then merged, and the
    // caller's box can only grow.
    std::int32_t flags = 0;
    double own[6];
    box_init_empty(own);
    walk_record record{request.type, request.slot, 0, request.filter, {}, &flags, own};
    view_extent_matrix_get(request.slot, request.mode, record.matrix);
    record.binding = static_cast<entity_tag>(view_binding_word_get(request.slot));
    if (current_second() != 0)
        for (std::int32_t class_code = 1; class_code <= EXTENT_CLASS_TABLE_LAST; ++class_code)
            for (entity_tag cursor = 0;;) {
                // The cursor starts at 0 and comes back as 0 at the end of the class, so it must
                // be reset for the next class.
                class_iter_next_second(&class_code, &cursor);
                if (cursor == 0) break;
                view_extent_callback(cursor, class_code, entity_subtype_code(&cursor), record);
            }
    if (request.type != VIEW_WALK_MARKS && !box_is_empty(own)) {
        double eye = 0.0;
        std::int32_t changed = 0;
        (void)view_depth_fit(request.slot, request.mode, own, &eye, &changed);
        // A changed eye distance is stored in the slot here, so a walk made just to measure can
        // alter a perspective view.
        if (changed == 1) (void)view_perspective_distance_set(request.slot, eye);
        box_merge(own, request.box);
        flags |= VIEW_WALK_FOUND;
    }
    *request.flags_out = flags;
}

// ---- Fitting ---------------------------------------------------------------------------------

namespace {

// One round of the annotation refinement: the annotations measured into the first box; 1 when
// the fitting is done (nothing changed, or the box lies within the last one applied).
// The first round lays the texts out again only when the marks ask for it, the second always.
bool text_round(std::int32_t slot, const double first[6], double box[6], double last[6],
                double factor, std::int32_t found, std::int32_t* refit, bool second) {
    // Each round starts again from the box without annotations, so room taken by the previous text
    // layout does not pile up. The new layout is made before the comparison, and so takes place
    // even when the box already lies within the last one.
    ++fitting.text_rounds;
    std::copy(first, first + 6, box);
    std::int32_t changed = 0;
    view_extent_text_walk(slot, box, VIEW_WALK_NO_ANNOTATIONS, &changed, refit);
    if (changed == 0) return true;
    if (second || *refit != 0) annotation_texts_relayout(slot);
    if (box_within(last, box) != 0) return true;
    double applied[6];
    // view_apply_box scales its box in place, so it gets a copy; the last box is kept unscaled and
    // stays comparable with the next measurement.
    std::copy(box, box + 6, applied);
    view_apply_box(slot, applied, factor, found);
    std::copy(box, box + 6, last);
    return false;
}

}  // namespace

std::int32_t view_fit_to_extents(std::int32_t slot, std::int32_t type, entity_tag filter,
                                 double factor) {
    fitting.text_rounds = 0;
    // The filter counts only for a fitting of type VIEW_WALK_MARKS and is dropped for the others.
    // The walks below still run as VIEW_WALK_NO_ANNOTATIONS.
    const entity_tag chosen = type == VIEW_WALK_MARKS ? filter : 0;
    double box[6], first[6];
    box_init_empty(box);
    const std::int32_t full = full_matrix(slot);
    std::int32_t flags = 0;
    view_extent_walk({slot, VIEW_FIT_MODE_PLAIN, VIEW_WALK_NO_ANNOTATIONS, chosen, &flags, box});
    std::copy(box, box + 6, first);
    std::int32_t found = 0;
    // With nothing measured the view falls back on the default box at its own size, and the
    // caller's factor is ignored.
    if ((flags & VIEW_WALK_FOUND) == 0) {
        view_box_default(slot, box);
        factor = 1.0;
    } else {
        found = 1;
        // In a perspective view the box depends on the view itself, so a first fit is applied and
        // the entities are measured again through the whole matrix. The box must be emptied
        // between the two walks, or the first result would be merged into the second.
        if (full != 0) {
            view_apply_box(slot, box, factor, 1);
            box_init_empty(box);
            std::int32_t whole_flags = 0;
            view_extent_walk(
                {slot, VIEW_FIT_MODE_WHOLE, VIEW_WALK_NO_ANNOTATIONS, chosen, &whole_flags, box});
            // Both ranges are centred on 0 while the view's translation is still in the box.
            // Taking the translation off first would centre them about another point.
            range_symmetric(RANGE_LARGER, &box[0], &box[1]);
            range_symmetric(RANGE_LARGER, &box[2], &box[3]);
            box_shift_by_view_translation(slot, -1, box);
            std::copy(box, box + 6, first);
        }
    }
    double applied[6];
    std::copy(box, box + 6, applied);
    view_apply_box(slot, applied, factor, found);
    // Without annotations there is no text whose size depends on the scale, and the fitting ends
    // with the box just applied.
    if ((flags & VIEW_WALK_ANNOTATION) == 0) return flags;

    // The annotations, sized by the scale just set, are measured again: at most two rounds.
    double last[6];
    // The first round compares against the box of the geometry, so annotations lying inside it end
    // the fitting at once.
    std::copy(first, first + 6, last);
    std::int32_t refit = 0;
    if (text_round(slot, first, box, last, factor, found, &refit, false)) return flags;
    if (text_round(slot, first, box, last, factor, found, &refit, true)) return flags;
    // refit holds the answer of the second round's walk; extra room is added only if an annotation
    // still asks for it.
    if (refit == 0) return flags;

    // Room for the text that the layout adds beside the box.
    double scale = 1.0, viewport[4];
    (void)view_scale_with_factor_get(&slot, &scale);
    view_get_viewport(&slot, viewport);
    const double hx = (viewport[1] - viewport[0]) * TEXT_ROOM_VIEWPORT_FACTOR;
    const double hy = (viewport[3] - viewport[2]) * TEXT_ROOM_VIEWPORT_FACTOR;
    // The smaller of the two shares is used, and a tie within the tolerance goes to the width. For
    // a viewport of 200 by 100 the shares are 4 and 2, so e is 2.
    const double e = hy + tolerance_base_get() > hx ? hx : hy;
    // With text height 3, scale 1.5 and e of 2, t is 4; at up to 15 lines the top and bottom then
    // move out by 4 and the right side by 64. A scale of 0 adds no room instead of dividing by it.
    const double t = scale != 0.0 ? annotation_layout_text_height() / scale * e : 0.0;
    const double m = std::max(annotation_layout_line_count() + 1, TEXT_ROOM_LINES_MINIMUM);
    box[0] += t * TEXT_ROOM_LEAD_FACTOR;
    box[2] -= t;
    box[3] += t;
    box[1] += m * t;
    view_apply_box(slot, box, factor, found);
    return flags;
}

std::int32_t view_fit_to_extents_ref(const std::int32_t* slot, const std::int32_t* type,
                                     const entity_tag* filter, const double* factor) {
    return view_fit_to_extents(*slot, *type, *filter, *factor);
}

std::int32_t view_fit_default(std::int32_t slot, double factor) {
    return view_fit_to_extents(slot, VIEW_WALK_NO_ANNOTATIONS, 0, factor);
}

std::int32_t view_fit_default_ref(const std::int32_t* slot, const double* factor) {
    return view_fit_default(*slot, *factor);
}

// 0 when the last fitting had no annotations to refine, otherwise 1 or 2.
std::int32_t view_fit_text_rounds() {
    return fitting.text_rounds;
}

// The annotation flag alone does not count as found, since it tells of entities that were skipped.
// When nothing is found the box can stay inverted, so found_out must be checked before the box is
// used.
void view_extent_get(std::int32_t slot, std::int32_t type, std::int32_t* found_out, double box[6]) {
    box_init_empty(box);
    std::int32_t flags = 0;
    view_extent_walk({slot, VIEW_FIT_MODE_QUERY, type, 0, &flags, box});
    *found_out = (flags & ~VIEW_WALK_ANNOTATION) != 0 ? 1 : 0;
}

void view_extent_get_shifted(const std::int32_t* slot, const std::int32_t* type,
                             std::int32_t* found_out, double box[6]) {
    view_extent_get(*slot, *type, found_out, box);
    box_shift_by_view_translation(*slot, 1, box);
}

void view_extent_get_filtered(std::int32_t slot, std::int32_t type, entity_tag filter,
                              std::int32_t* found_out, double box[6]) {
    box_init_empty(box);
    *found_out = 0;
    // Here a filter of 0 finds nothing, whereas view_extent_walk takes 0 as no filter at all.
    if (filter == 0) return;
    std::int32_t flags = 0;
    view_extent_walk({slot, VIEW_FIT_MODE_QUERY, type, filter, &flags, box});
    *found_out = (flags & ~VIEW_WALK_ANNOTATION) != 0 ? 1 : 0;
}

// Adding VIEW_WALK_MARKS to the type restricts the walk to annotations. The box is not emptied
// first: what the caller put in it is widened by what is measured. Afterwards the layout mode is
// set to normal, not to the mode it had before.
void view_extent_text_walk(std::int32_t slot, double box[6], std::int32_t type,
                           std::int32_t* changed_out, std::int32_t* refit_out) {
    annotation_layout_mode_set(ANNOTATION_LAYOUT_SUSPENDED);
    bridge_context_push();
    // Raised just around the walk, so that code called during it can ask
    // view_extent_text_walk_active.
    fitting.text_walk = 1;
    std::int32_t flags = 0;
    view_extent_walk({slot, VIEW_FIT_MODE_QUERY, type + VIEW_WALK_MARKS, 0, &flags, box});
    fitting.text_walk = 0;
    *changed_out = (flags & VIEW_WALK_MARKED) != 0 ? 1 : 0;
    *refit_out = (flags & VIEW_WALK_REFIT) != 0 ? 1 : 0;
    annotation_layout_mode_set(ANNOTATION_LAYOUT_NORMAL);
    bridge_context_pop();
}

std::int32_t view_extent_text_walk_active() {
    return fitting.text_walk;
}

// ---- Boxes -----------------------------------------------------------------------------------

void box_merge(const double from[6], double into[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        into[2 * axis] = std::min(into[2 * axis], from[2 * axis]);
        into[2 * axis + 1] = std::max(into[2 * axis + 1], from[2 * axis + 1]);
    }
}

// 1 when b lies inside a widened by the base tolerance. The comparisons are strict and negated, so
// a NaN end in either box gives 0.
std::int32_t box_within(const double a[6], const double b[6]) {
    const double tol = tolerance_base_get();
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = a[2 * axis] - tol, hi = a[2 * axis + 1] + tol;
        for (int end = 0; end < 2; ++end) {
            const double v = b[2 * axis + end];
            if (!(v > lo && v < hi)) return 0;
        }
    }
    return 1;
}

// A negative sign subtracts the vector; 0 counts as plus.
void box_shift(std::int32_t sign, const double v[3], double box[6]) {
    const double s = sign < 0 ? -1.0 : 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] += s * v[axis];
        box[2 * axis + 1] += s * v[axis];
    }
}

void box_shift_by_view_translation(std::int32_t slot, std::int32_t sign, double box[6]) {
    double t[3];
    view_get_translation(&slot, t);
    box_shift(sign, t, box);
}

void range_symmetric(std::int32_t mode, double* lo, double* hi) {
    // The three modes differ in the half width: for -2 to 5 the plain one gives 3.5 (the width is
    // kept), RANGE_LARGER 5 and RANGE_SMALLER 2. The old ends are read before either is
    // overwritten.
    double v = (*hi - *lo) / 2.0;
    if (mode == RANGE_LARGER) v = std::max(std::fabs(*lo), std::fabs(*hi));
    if (mode == RANGE_SMALLER) v = std::min(std::fabs(*lo), std::fabs(*hi));
    *lo = -v;
    *hi = v;
}

// The factor divides the size, so 2 turns 0 to 10 into 2.5 to 7.5 and the view shows less, larger.
// It must not be 0. The depth range is left alone.
void box_scale_about_centre(double box[6], double factor) {
    for (int axis = 0; axis < 2; ++axis) {
        const double mid = (box[2 * axis] + box[2 * axis + 1]) / 2.0;
        const double half = (box[2 * axis + 1] - box[2 * axis]) / 2.0 / factor;
        box[2 * axis] = mid - half;
        box[2 * axis + 1] = mid + half;
    }
}

// The current view's box, moved by the view origin turned through the slot's rotation. The matrix
// that comes with the origin is not used.
void view_box_default(std::int32_t slot, double box[6]) {
    (void)current_view_box(box);
    double matrix[9], origin[3], rotation[9];
    view_origin_matrix_get(matrix, origin);
    view_get_rotation(&slot, rotation);
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = rotation[3 * i] * origin[0] + rotation[3 * i + 1] * origin[1] +
               rotation[3 * i + 2] * origin[2];
    box_shift(1, v, box);
}

// Scales the caller's box in place; pass a copy if the unscaled box is still needed. The flag
// tells view_fit_to_box whether the box was measured (1) or is the default (0).
void view_apply_box(std::int32_t slot, double box[6], double factor, std::int32_t flag) {
    box_scale_about_centre(box, factor);
    (void)view_fit_to_box(&slot, box, &flag);
    (void)view_window_to_viewport(&slot);
}

// ---- Depth and perspective ---------------------------------------------------------------------

std::int32_t view_depth_fit(std::int32_t slot, std::int32_t flags, double box[6], double* eye_out,
                            std::int32_t* changed_out) {
    // Clamping comes first so that the size measure, used later to extend the depth, is not taken
    // from huge or flat ranges.
    box_clamp_huge(box);
    const double size = box_size_measure(box);
    double t[3];
    view_get_translation(&slot, t);
    // Tracks whether the box currently contains the view's translation. The perspective fitting
    // needs it in, and the end of the function adds or removes it once, so the box leaves
    // translated unless DEPTH_FIT_UNSHIFTED is set.
    bool shifted = (flags & DEPTH_FIT_SHIFTED) != 0;
    std::int32_t result = 1;
    if (full_matrix(slot) != 0) {
        if (!shifted) {
            box_shift(1, t, box);
            shifted = true;
        }
        // The original flags are passed on, so a box shifted just above does not count as
        // DEPTH_FIT_SHIFTED for the eye test.
        result = view_perspective_fit(slot, flags, size, box, eye_out, changed_out);
    } else {
        *eye_out = 0.0;
        *changed_out = 0;
        if ((flags & DEPTH_FIT_DEPTH) != 0) box_depth_extend(0, size, box);
    }
    if ((flags & DEPTH_FIT_UNSHIFTED) != 0) {
        if (shifted) box_shift(-1, t, box);
    } else if (!shifted) {
        box_shift(1, t, box);
    }
    return result;
}

std::int32_t view_depth_fit_ref(const std::int32_t* slot, const std::int32_t* flags, double box[6],
                                double* eye_out, std::int32_t* changed_out) {
    return view_depth_fit(*slot, *flags, box, eye_out, changed_out);
}

// Repairs a box in place in stages: huge ends are replaced, then guessed from their partner or
// from the mean of the good ends, then put in order, and flat ranges are widened. With x huge to
// 4, y -3 to 3 and both z ends huge, x becomes -4 to 4, and z gets the mean of 4, 4, 3, 3: -3.5 to
// 3.5.
void box_clamp_huge(double box[6]) {
    const double m = clamp_width();
    double current[6];
    (void)current_view_box(current);
    bool marked[6] = {};
    bool any = false;
    for (int k = 0; k < 6; ++k)
        if (std::fabs(box[k]) > EXTENT_COORDINATE_LIMIT) {
            box[k] = current[k];
            marked[k] = any = true;
        }
    if (any) {
        for (int k = 0; k < 6; ++k) {
            const int partner = k ^ 1;
            // An end with a good partner mirrors it. If the partner is so near 0 that the range
            // would be no wider than m, the end stays marked and waits for the mean.
            if (!marked[k] || marked[partner]) continue;
            box[k] = -box[partner];
            if (std::fabs(box[k] - box[partner]) > m) marked[k] = false;
        }
        double sum = 0.0;
        std::int32_t counted = 0;
        for (int k = 0; k < 6; ++k)
            if (!marked[k]) {
                sum += std::fabs(box[k]);
                ++counted;
            }
        // With fewer than two good ends there is no useful mean, and the marked ends keep the
        // values they have so far.
        if (counted >= 2) {
            const double mean = sum / counted;
            for (int k = 0; k < 6; ++k)
                if (marked[k]) box[k] = k % 2 == 1 ? mean : -mean;
        }
        for (int axis = 0; axis < 3; ++axis)
            if (box[2 * axis + 1] < box[2 * axis]) std::swap(box[2 * axis], box[2 * axis + 1]);
    }
    // The negated comparison also catches a NaN width. With m of 0.1, a flat range at 3 becomes
    // 2.9 to 3.1.
    for (int axis = 0; axis < 3; ++axis)
        if (!(box[2 * axis + 1] - box[2 * axis] > m * CLAMP_WIDEN_FACTOR)) {
            const double c = (box[2 * axis] + box[2 * axis + 1]) / 2.0;
            box[2 * axis] = c - m;
            box[2 * axis + 1] = c + m;
        }
}

std::int32_t view_perspective_fit(std::int32_t slot, std::int32_t flags, double size, double box[6],
                                  double* eye_out, std::int32_t* changed_out) {
    std::int32_t result = 1;
    const double length = row4_length(slot);
    // The eye distance is the constant over the length of row four; start is kept to tell at the
    // end whether the eye has moved.
    const double start = VIEW_EYE_CONSTANT / std::max(length, EYE_ROW_MINIMUM);
    double e = start;
    *changed_out = 0;
    bool skip = false;
    if ((flags & (DEPTH_FIT_SHIFTED | DEPTH_FIT_EYE_TEST)) == 3) {
        if ((flags & (DEPTH_FIT_CENTRED | DEPTH_FIT_DEPTH)) == 0) {
            // Without centring or depth work the test reads the lower depth end alone and leaves
            // the box as it is. skip then holds back the scaling and the depth planes, unless the
            // test fails and the eye is refitted.
            result = box[4] * length + VIEW_EYE_CONSTANT > VIEW_EYE_FRONT_BOUND ? 1 : 0;
            skip = true;
        } else {
            result = perspective_box_fit(box, length);
        }
        if (result == 0) {
            view_eye_refit(slot, e, size, box, &e);
            skip = false;
        }
    }
    double centre[3] = {};
    const bool centred = (flags & DEPTH_FIT_CENTRED) != 0;
    // Scaling and depth planes then work relative to the box's centre; the same centre is added
    // back below, so the two shifts must stay paired.
    if (centred) {
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] = (box[2 * axis] + box[2 * axis + 1]) / 2.0;
        box_shift(-1, centre, box);
    }
    // The scaling comes first because view_depth_planes_set may replace e and extends the depths
    // that the divisors are computed from.
    if ((flags & DEPTH_FIT_PERSPECTIVE) != 0 && !skip) (void)perspective_box_scale(box, 1.0 / e);
    if ((flags & DEPTH_FIT_DEPTH) != 0 && !skip) view_depth_planes_set(slot, e, size, box, &e);
    if (centred) box_shift(1, centre, box);
    *changed_out = std::fabs(e - start) > EYE_CHANGE_TOLERANCE ? 1 : 0;
    *eye_out = e;
    return result;
}

// Takes the upper end before the lower one. With a first divisor of 0.5 and a second of 1, 2 to 6
// becomes 2 to 12, -6 to -2 becomes -12 to -2, and -2 to 6, which holds 0, becomes -4 to 12. When
// the first divisor is the smaller, as in perspective_box_scale, the ends move as far out as the
// depths allow.
void perspective_range_divide(double first, double second, double* hi, double* lo) {
    if (*hi * *lo <= STRADDLE_BOUND) {
        *hi /= first;
        *lo /= first;
    } else if (*hi > 0.0) {
        *hi /= first;
        *lo /= second;
    } else {
        *hi /= second;
        *lo /= first;
    }
}

std::int32_t perspective_box_fit(double box[6], double row_length) {
    const double f = row_length * box[5] + VIEW_EYE_CONSTANT;
    const double n = row_length * box[4] + VIEW_EYE_CONSTANT;
    // Tested before anything is divided, so a result of 0 leaves the box unchanged for
    // view_eye_refit.
    if (n < VIEW_EYE_FRONT_BOUND) return 0;
    perspective_range_divide(f, n, &box[1], &box[0]);
    perspective_range_divide(f, n, &box[3], &box[2]);
    box[5] /= f;
    box[4] /= n;
    return 1;
}

// Unlike perspective_box_fit this leaves the depths alone. It returns 0 with the box unchanged
// when the upper depth end comes too close to the eye; view_perspective_fit ignores that and goes
// on with the unscaled box.
std::int32_t perspective_box_scale(double box[6], double scale) {
    const double a = VIEW_EYE_CONSTANT - scale * box[5];
    const double b = VIEW_EYE_CONSTANT - scale * box[4];
    if (a < VIEW_EYE_FRONT_BOUND) return 0;
    perspective_range_divide(a, b, &box[1], &box[0]);
    perspective_range_divide(a, b, &box[3], &box[2]);
    return 1;
}

void view_eye_refit(std::int32_t slot, double eye, double size, double box[6], double* eye_out) {
    view_eye_window_update(slot, box);
    view_depth_planes_set(slot, eye, size, box, eye_out);
    // An old eye of 100 refitted to 50 becomes 500, while one refitted to 60 stays. The old eye
    // comes in by value, so eye_out may point at the caller's same variable.
    if (eye * EYE_REFIT_BOUND >= *eye_out) *eye_out *= CLAMP_WIDEN_FACTOR;
}

void view_eye_window_update(std::int32_t slot, const double box[6]) {
    const double window[4] = {box[0], box[1], box[2], box[3]};
    view_set_window(&slot, window);
    view_set_mode_param_a(&slot, &box[5]);
    view_set_mode_param_b(&slot, &box[4]);
    // The values read back are dropped; the call is made for the near limit it may store in the
    // slot.
    std::int32_t word_a = 0, word_b = 0;
    double a = 0.0, b = 0.0;
    view_eye_distance_update(slot, &word_a, &a, &word_b, &b);
}

void view_depth_planes_set(std::int32_t slot, double eye, double size, double box[6],
                           double* eye_out) {
    // The eye is clamped against the upper depth end before box_depth_extend changes the box.
    perspective_distance_clamp(slot, eye, box[5], eye_out);
    box_depth_extend(0, size, box);
}

// Reads the slot's limits and, for a perspective view, keeps the near limit from passing the eye.
// The outputs hold the values after any change; the far limit is not altered.
void view_eye_distance_update(std::int32_t slot, std::int32_t* word_a_out, double* near_out,
                              std::int32_t* word_b_out, double* far_out) {
    view_get_word_a(&slot, word_a_out);
    view_get_mode_param_a(&slot, near_out);
    view_get_word_b(&slot, word_b_out);
    view_get_mode_param_b(&slot, far_out);
    if (full_matrix(slot) != 1) return;
    double e = 1.0 / std::max(row4_length(slot), EYE_ROW_MINIMUM);
    // A settled far limit closer than the eye takes the eye's place, provided the near limit does
    // not come from the entity: with an eye distance of 100 and a far limit of -40, e becomes 40.
    if (-*far_out < e && *word_b_out == LIMIT_SETTLED && *word_a_out != LIMIT_FROM_ENTITY &&
        *far_out < 0.0)
        e = -*far_out;
    // A near limit from the entity stands while it is no further than the eye: at 100 a limit of
    // 80 stays, and one of 120 becomes 100 and counts as settled. A near limit of another origin
    // is replaced on every call.
    if (e + EYE_DISTANCE_MARGIN < *near_out || *word_a_out != LIMIT_FROM_ENTITY) {
        *word_a_out = LIMIT_SETTLED;
        *near_out = e;
        view_set_word_a(&slot, word_a_out);
        view_set_mode_param_a(&slot, near_out);
    }
}

void view_depth_range_get(const std::int32_t* slot, double* far_out, double* near_out) {
    const std::int32_t type = DEPTH_RANGE_WALK_TYPE;
    std::int32_t found = 0;
    double box[6], current[6];
    view_extent_get_shifted(slot, &type, &found, box);
    (void)current_view_box(current);
    // With nothing to measure the planes are the depth ends of the current view box, which need
    // not be symmetric.
    if (found == 0) {
        *far_out = current[5];
        *near_out = current[4];
        return;
    }
    // Degenerate means that all three ranges have shrunk to a point; one flat axis is not enough.
    bool degenerate = true;
    for (int axis = 0; axis < 3; ++axis) {
        std::int32_t same = 0;
        (void)within_tolerance(&box[2 * axis], &box[2 * axis + 1], &DEPTH_RANGE_TOLERANCE, &same);
        degenerate = degenerate && same == 1;
    }
    if (degenerate) {
        // A point at depth 7 in a current box 40 deep gives a of 20, depths -13 to 27 and planes
        // at 27 and -27. box[4] must be set first, since it is computed from the old box[5].
        const double a = (current[5] - current[4]) * DEPTH_RANGE_WIDEN;
        box[4] = box[5] - a;
        box[5] = box[5] + a;
    } else {
        box_depth_extend(*slot, 0.0, box);
    }
    const double v = std::max(std::fabs(box[5]), std::fabs(box[4]));
    *far_out = v * DEPTH_RANGE_FACTOR;
    *near_out = -v * DEPTH_RANGE_FACTOR;
}

void view_window_recentre(std::int32_t slot, double* x_out, double* y_out) {
    *x_out = *y_out = 0.0;
    // When the device does the viewing the window is left alone and the centre is reported as 0,
    // 0.
    if (device_does_viewing() != 0) return;
    double w[4];
    view_get_window(&slot, w);
    const double cx = (w[0] + w[1]) / 2.0, cy = (w[2] + w[3]) / 2.0;
    // A window of 2 to 10 by 0 to 4 becomes -4 to 4 by -2 to 2, and 6 and 2 are returned. The old
    // centre is returned even when it is too small to move the window.
    if (std::fabs(cx) + std::fabs(cy) > RECENTRE_THRESHOLD) {
        const double hx = (w[1] - w[0]) / 2.0, hy = (w[3] - w[2]) / 2.0;
        const double centred[4] = {-hx, hx, -hy, hy};
        view_set_window(&slot, centred);
        (void)view_window_to_viewport(&slot);
    }
    *x_out = cx;
    *y_out = cy;
}

// ---- For the view frames: the extent box of the current view ------------------------------------

void display_extent_box_get(double* box_out) {
    std::int32_t slot = 0, found = 0;
    view_get_current(&slot);
    if (slot >= 1 && slot <= VIEW_SLOT_COUNT)
        view_extent_get(slot, VIEW_WALK_NO_ANNOTATIONS, &found, box_out);
    // Covers both a current slot out of range and a view in which nothing was found; the caller
    // gets zeros instead of an inverted box.
    if (found == 0)
        for (std::int32_t k = 0; k < 6; ++k) box_out[k] = 0.0;
}
