// The cutting body of a cut annotation: box ranges along the view's directions, the member chain
// made edge by edge into a kernel profile and closed by the form of the cut, the profile placed
// at the model's near depth, capped by its plane and swept through the model's whole depth, and
// the lateral faces labelled with their members.
#include "app/cut_body.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/curve_boxes.h"
#include "app/cut_annotations.h"
#include "app/cut_vec.h"
#include "app/drawing_session.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "runtime/helpers.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "services/shared/section_geometry.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;
using vec3_math::vec_of;

// The end flags of the first and the last member.
constexpr std::int32_t END_FIRST = 1;
// A member between the two ends carries the flag 0. A chain of one member counts as its last,
// because the profile builder tests for the last position first.
constexpr std::int32_t END_LAST = 100;
// The frame comparison the arc members' frames are tested with: the first two axes.
constexpr std::int32_t FRAME_MATCH_MODE = 3;
// The range a member beyond the B range stretches it by.
constexpr double RANGE_STRETCH = 1.0;
// Kernel option 18: an added edge takes the body's vertices at its ends, so the profile's edges
// join into one loop.
constexpr std::int32_t OPTION_JOIN_VERTICES = 18;

using cut_vec::put;
using cut_vec::unit_or_short;

// Compares component by component. It serves for points and for unit directions; with directions,
// opposite vectors are not the same, so it also tells which way a vector points.
bool same(Vec a, Vec b) {
    return std::fabs(a.x - b.x) < CUT_UNIT_LENGTH_MIN &&
           std::fabs(a.y - b.y) < CUT_UNIT_LENGTH_MIN && std::fabs(a.z - b.z) < CUT_UNIT_LENGTH_MIN;
}

// Uses the library's point tolerance, unlike same, which works with the fixed limit for unit
// lengths.
bool points_coincide(const double* p, const double* q) {
    std::int32_t flag = 0;
    point_within_tolerance_of(p, q, &flag);
    return flag != 0;
}
bool points_coincide(Vec p, Vec q) {
    const double a[3] = {p.x, p.y, p.z}, b[3] = {q.x, q.y, q.z};
    return points_coincide(a, b);
}

// On an error this does not come back: the report unwinds to the innermost guard. Kernel objects
// held only in local words must therefore be deleted before the call, while those in cut_objects
// are cleaned up by the driver.
void kernel_step_check(std::int32_t error, message_code code, const char* what) {
    if (error != 0)
        report_error_code(__FILE__, __LINE__, code, "cutting body: %s (kernel error %d)", what,
                          error);
}

// Deletes a kernel object and clears its word; a failed deletion goes to the kernel status.
void kernel_object_delete(std::int32_t* tag) {
    if (*tag == 0) return;
    std::int32_t error = 0;
    kernel_delete_a(tag, &error);
    if (error != 0) (void)check_kernel_status(&error);
    *tag = 0;
}

// Positions count from 1, as everywhere in these kernel lists.
std::int32_t list_int_at(std::int32_t list, std::int32_t position) {
    std::int32_t value = 0, error = 0;
    const std::int32_t one = 1;
    kernel_list_ints_get(&list, &position, &one, &value, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "a list read");
    return value;
}

std::int32_t list_tag_at(std::int32_t list, std::int32_t position) {
    std::int32_t value = 0, error = 0;
    const std::int32_t one = 1;
    kernel_list_tags_get(&list, &position, &one, &value, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "a list read");
    return value;
}

std::int32_t list_count(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "a list length");
    return count;
}

// The annotation of the chain (through the last member curve's member) and its reference
// entity with the flag that says whether it has one.
struct chain_reference {
    // The last entry of the member list; the other members are worked out from it, or from an
    // annotation the caller already knows.
    entity_tag last_curve = 0;
    entity_tag last_member = 0;
    entity_tag annotation = 0;
    entity_tag reference = 0;
    std::int32_t flag = 0;
};

// Needs only the annotation to be set, so callers that already hold one can skip the walk through
// the member list. Without the flag the reference is forced to 0, whatever the query wrote.
void annotation_reference(chain_reference& chain) {
    if (chain.annotation == 0) return;
    entity_ref_attr_get_flag(&chain.annotation, &chain.reference, &chain.flag);
    if (chain.flag == 0) chain.reference = 0;
}

chain_reference chain_reference_of(std::int32_t member_list) {
    chain_reference chain;
    const std::int32_t n = list_count(member_list);
    // An empty chain leaves every member 0, and annotation_reference and its callers take an
    // annotation of 0 as having no reference.
    if (n < 1) return chain;
    chain.last_curve = static_cast<entity_tag>(list_int_at(member_list, n));
    // The step of -1 follows the link backwards, from the drawn curve to the member it stands for.
    const std::int32_t back = -1;
    entity_link_follow(&chain.last_member, &chain.last_curve, &back);
    if (chain.last_member == 0) chain.last_member = chain.last_curve;  // a member drawn by itself
    if (chain.last_member != 0) member_owner_get(chain.last_member, &chain.annotation);
    annotation_reference(chain);
    return chain;
}

// Converts a point, so the shift between the frames is included. For a direction, callers convert
// the zero point too and subtract it.
Vec to_model(Vec p, entity_tag reference, entity_tag binding) {
    double in[3], out[3];
    put(p, in);
    point_convert_frames(in, &reference, &binding, out);
    return vec_of(out);
}

// The start (t 0) or end (t 1) of a member curve.
Vec curve_end(entity_tag curve, double t) {
    double point[3] = {0.0, 0.0, 0.0};
    (void)curve_point_at(&curve, &t, point);
    return vec_of(point);
}

bool on_segment(Vec x, Vec a, Vec b) {
    const Vec ab = b - a;
    const double span = vec3_math::dot(ab, ab);
    // A segment without length has no parameter to divide by, so only its single point counts.
    if (span <= 0.0) return same(x, a);
    const double t = vec3_math::dot(x - a, ab) / span;
    // The length tolerance turned into a parameter tolerance: on a segment 10 long it is a tenth
    // of CUT_UNIT_LENGTH_MIN. Both ends therefore get the same slack in length however long the
    // segment is.
    const double slack = CUT_UNIT_LENGTH_MIN / std::sqrt(span);
    return t >= -slack && t <= 1.0 + slack && same(a + t * ab, x);
}

// Where the lines through a1, b1 and through a2, b2 meet; false when they do not.
bool lines_meet(Vec a1, Vec b1, Vec a2, Vec b2, Vec* out) {
    double p[4][3], point[3];
    put(a1, p[0]);
    put(b1, p[1]);
    put(a2, p[2]);
    put(b2, p[3]);
    std::int32_t code = 0;
    geometry_op_six(p[0], p[1], p[2], p[3], &code, point);
    // Only code 4 counts as a meeting point. With any other answer out stays as it was, so callers
    // must test the result before they read it.
    if (code != 4) return false;
    *out = vec_of(point);
    return true;
}

void edge_add(Vec direction, Vec from, Vec to, std::int32_t* body) {
    double d[3], a[3], b[3];
    put(direction, d);
    put(from, a);
    put(to, b);
    profile_edge_add(d, a, b, body);
}

// Kernel option 18 set for the profile and put back as it was.
struct join_option {
    // The state and value found by set. Restoring without an earlier set would write these zeros
    // into the kernel.
    std::int32_t state = 0;
    double value = 0.0;
    void set() {
        std::int32_t error = 0;
        // The old state is read before the option is switched on. The old value is passed back in
        // unchanged, so only the state differs while the profile is built.
        kernel_entry_179(&OPTION_JOIN_VERTICES, &state, &value, &error);
        const std::int32_t on = 1;
        kernel_entry_226(&OPTION_JOIN_VERTICES, &on, &value, &error);
    }
    void restore() const {
        std::int32_t error = 0;
        // Writes the saved pair and changes nothing here, so a second call is harmless; the driver
        // makes one on its normal path.
        kernel_entry_226(&OPTION_JOIN_VERTICES, &state, &value, &error);
    }
};

// The kernel objects of one cutting body, deleted when a step fails.
struct cut_objects {
    // A word of 0 means that nothing is held, and deletion skips it, so cleanup works from
    // whatever step failed. The body is left out of lists_delete because on success it is the
    // result.
    std::int32_t body = 0;
    std::int32_t profile_edges = 0;
    std::int32_t transform = 0;
    std::int32_t plane = 0;
    std::int32_t lateral_faces = 0;
    std::int32_t sweep_edges = 0;
    std::int32_t far_faces = 0;
    void lists_delete() {
        kernel_object_delete(&profile_edges);
        kernel_object_delete(&transform);
        kernel_object_delete(&plane);
        kernel_object_delete(&lateral_faces);
        kernel_object_delete(&sweep_edges);
        kernel_object_delete(&far_faces);
    }
};

}  // namespace

// ---- Ranges ------------------------------------------------------------------------------------

void box_range_on_axis(const double box[6], const double direction[3], double* low, double* high) {
    // Starts from the projection of the first corner and lets each box edge push one end of the
    // range, which gives the extent of all eight corners without visiting them. For the box (0, 0,
    // 0) to (2, 3, 0) and direction (1, -1, 0), x raises high to 2 and y lowers low to -3.
    const double start = box[0] * direction[0] + box[1] * direction[1] + box[2] * direction[2];
    *low = *high = start;
    for (int k = 0; k < 3; ++k) {
        const double c = (box[3 + k] - box[k]) * direction[k];
        if (c > 0.0)
            *high += c;
        else
            *low += c;
    }
}

void range_widen(double* low, double* high) {
    // Taken once before either end moves, so both sides get the same margin. A range of no width
    // stays that way.
    const double w = (*high - *low) * CUT_RANGE_MARGIN_FACTOR;
    *low -= w;
    *high += w;
}

void box_ranges_along(const double box[6], const double a[3], const double b[3], const double d[3],
                      const std::int32_t* cut_kind, double ranges[BOX_RANGES_REALS]) {
    // An open cut has no closing edges, so its A and B ranges are never needed and keep what the
    // caller put there.
    if (*cut_kind != CUT_FORM_OPEN) {
        box_range_on_axis(box, a, &ranges[RANGE_A], &ranges[RANGE_A + 1]);
        range_widen(&ranges[RANGE_A], &ranges[RANGE_A + 1]);
        box_range_on_axis(box, b, &ranges[RANGE_B], &ranges[RANGE_B + 1]);
        range_widen(&ranges[RANGE_B], &ranges[RANGE_B + 1]);
    }
    box_range_on_axis(box, d, &ranges[RANGE_D], &ranges[RANGE_D + 1]);
    range_widen(&ranges[RANGE_D], &ranges[RANGE_D + 1]);
}

// ---- The profile -------------------------------------------------------------------------------

void cut_body_new(std::int32_t* body_out) {
    std::int32_t error = 0;
    kernel_entry_061(body_out, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "a new body");
}

// Lays an unbounded line through the from point and cuts an edge out of it between the two points.
// The direction should therefore run from the first point towards the second.
void profile_edge_add(const double direction[3], const double from[3], const double to[3],
                      std::int32_t* body) {
    std::int32_t curve = 0, error = 0;
    kernel_entry_059(from, direction, &curve, &error);
    kernel_step_check(error, CUT_BODY_STEP_FAILED, "a closing line");
    std::int32_t count = 0, edges = 0, body_count = 0, bodies = 0;
    kernel_entry_223(body, &curve, from, to, &count, &edges, &body_count, &bodies, &error);
    kernel_object_delete(&curve);  // the edge keeps its own geometry
    kernel_object_delete(&edges);
    // The body list exists only in this function, so it has to go before the check unwinds.
    if (error != 0) {
        kernel_object_delete(&bodies);
        kernel_step_check(error, CUT_BODY_STEP_FAILED, "a closing edge");
    }
    // The kernel may answer with a body of its own for the new edge. The caller's word then
    // changes to that one, which is why the body is passed by address through all the closing
    // steps.
    if (body_count >= 1) {
        const std::int32_t first = 1, one = 1;
        std::int32_t made = 0;
        kernel_list_tags_get(&bodies, &first, &one, &made, &error);
        kernel_object_delete(&bodies);
        kernel_step_check(error, CUT_CAP_FAILED, "the body of a closing edge");
        *body = made;
    }
    kernel_object_delete(&bodies);
}

void frame_handle_for(const entity_tag* frame_handle, const double frame[9],
                      const double reference_frame[9], entity_tag* handle_out) {
    // With the first two axes equal, the handle already in use is kept. Otherwise a frame entity
    // with the wanted axes is looked up, or made, in the current container.
    std::int32_t mode = FRAME_MATCH_MODE, match = 0;
    frames_match(&mode, frame, reference_frame, &match);
    if (match != 0) {
        *handle_out = *frame_handle;
        return;
    }
    (void)frame_entity_find_or_create(
        {current_container(), reference_frame, FRAME_MATCH_MODE, handle_out});
}

void arc_frame_rebind(const entity_tag* arc, entity_tag* frame_handle, const double member_frame[9],
                      const double reference_frame[9]) {
    entity_tag handle = 0;
    frame_handle_for(frame_handle, member_frame, reference_frame, &handle);
    // Writes to the arc only when the handle really changes, and tells the caller about the new
    // one.
    if (handle != *frame_handle) {
        entity_frame_handle_set_b(*arc, handle);
        *frame_handle = handle;
    }
}

// Converts a member and writes the result into the entity itself, since the kernel curve is then
// made from the entity. The unconverted values go to raw_out, and the caller must put them back.
// For a line the six reals are its two ends; for an arc they are two angles, the centre and the
// radius.
void cut_member_geometry(const entity_tag* member, const std::int32_t* end_flag,
                         const entity_tag* view_binding, const double reference_points[6],
                         const entity_tag* reference, const std::int32_t* reference_flag,
                         double raw_out[6], std::int32_t* class_out, double converted_out[6]) {
    *class_out = entity_class_code(member);
    if (*class_out == CLASS_LINE.value) {
        line_endpoints_get(member, raw_out);
        double ends[6];
        // The turn is made on a copy, so raw_out keeps the member's own order of ends for the
        // later restore.
        std::copy(raw_out, raw_out + 6, ends);
        // The outer ends of the chain's first and last members are the section's end points:
        // such a member is turned to run from (first) or to (last) its end point.
        bool swap = false;
        if (*reference_flag != 0 && *end_flag == END_FIRST)
            swap = !points_coincide(ends, reference_points);
        if (*reference_flag != 0 && *end_flag == END_LAST)
            swap = !points_coincide(ends + 3, reference_points + 3);
        if (swap) {
            std::swap_ranges(ends, ends + 3, ends + 3);
        }
        // Both ends go through the frame conversion after the turn, so converted_out runs in the
        // chain's direction.
        for (int k = 0; k < 2; ++k)
            put(to_model(vec_of(ends + 3 * k), *reference, *view_binding), converted_out + 3 * k);
        line_points_set(member, converted_out);
        return;
    }
    if (*class_out != CLASS_ARC.value)
        report_error_code(__FILE__, __LINE__, CUT_BODY_STEP_FAILED,
                          "cutting body: member %u is neither a line nor an arc", *member);
    entity_geometry_block_get_ref(member, raw_out);
    // For an arc only the centre and the radius are replaced further down. The angles pass through
    // unchanged and are read against the frame the arc is rebound to.
    std::copy(raw_out, raw_out + 6, converted_out);
    if (*view_binding == 0) return;  // drawn in the model itself
    entity_tag handle = 0;
    entity_frame_handle_get_ref(member, &handle);
    double member_frame[9], binding_frame[9], scale[3] = {1.0, 1.0, 1.0};
    entity_frame_get_ref(member, member_frame);
    entity_frame_reals_get(view_binding, binding_frame);
    arc_frame_rebind(member, &handle, member_frame, binding_frame);
    double centre[3];
    put(to_model(vec_of(raw_out + 2), *reference, *view_binding), centre);
    // An arc's centre is stored along the axes of its own frame, so the converted point is turned
    // into the binding's frame.
    mat3_mul_vec(centre, binding_frame, converted_out + 2);
    entity_reals_get_c(view_binding, scale);
    // Only the first scale factor is used, since an arc has a single radius: radius 6 at scale 2
    // becomes 3. A zero factor leaves the radius alone instead of dividing by it.
    if (scale[0] != 0.0) converted_out[5] = raw_out[5] / scale[0];
    geometry_block_set_ref(member, converted_out);
}

void square_edge_hit(const double square[12], const double pair[6], const double direction[3],
                     double hit_out[3], std::int32_t* index_out) {
    // The pair holds the chain's outer end and then the point next to it, and the direction runs
    // from the outer end inwards.
    const Vec first = vec_of(pair), second = vec_of(pair + 3), along = vec_of(direction);
    for (std::int32_t k = 0; k < 4; ++k) {
        const Vec c0 = vec_of(square + 3 * k), c1 = vec_of(square + 3 * ((k + 1) % 4));
        Vec x;
        if (!lines_meet(c0, c1, first, second, &x)) continue;
        // The line crosses the square on both sides of the chain. Only the crossing behind the
        // outer end counts: with the end at (0, 0), direction (-1, 0) and sides at x = 10 and x =
        // -10, the hit is (10, 0), because from there the end lies along (-1, 0).
        if (!on_segment(x, c0, c1) || !same(unit_or_short(first - x), along)) continue;
        put(x, hit_out);
        *index_out = k;
        return;
    }
    // Without a hit there is nothing to close with, so this raises and hit_out is not used.
    report_error(__FILE__, __LINE__, "cutting body: a member's line meets no side of the square");
}

std::int32_t profile_close_by_square(const double first[6], const double last[6],
                                     const double third[3], const double* far_distance,
                                     std::int32_t* body) {
    const std::int32_t tolerance_kind = TOLERANCE_LENGTH_KIND;
    const double zero = 0.0;
    std::int32_t on_first = 0, on_second = 0;
    // Both points of the first member are measured against the line of the last one. If only one
    // lies on it, the lines cross and still span a plane.
    const double d1 = point_line_distance(last, last + 3, first);
    const double d2 = point_line_distance(last, last + 3, first + 3);
    within_tolerance(&d1, &zero, &tolerance_kind, &on_first);
    within_tolerance(&d2, &zero, &tolerance_kind, &on_second);
    if (on_first != 0 && on_second != 0) return 0;  // one line: closed as to the low plane

    const Vec f1 = vec_of(first), f2 = vec_of(first + 3), l1 = vec_of(last), l2 = vec_of(last + 3);
    const Vec u1 = unit_or_short(f2 - f1), u2 = unit_or_short(l2 - l1);
    // Half the side of the square. It grows with the farthest reach of the chain, so that the
    // square surrounds the whole chain.
    const double h = *far_distance * CUT_SQUARE_SIZE_FACTOR;
    double plane[6];
    std::int32_t ok = 0;
    plane_from_three_points(first, first + 3, third, plane, &ok);
    if (ok == 0) report_error(__FILE__, __LINE__, "cutting body: the chain's points give no plane");
    double axes[9];
    frame_from_normal(plane + 3, axes);
    // The square lies in the chain's plane, centred between the chain's two first points, so that
    // a chain far from the model's origin closes as one near it.
    const Vec e1 = vec_of(axes), e2 = vec_of(axes + 3);
    const Vec centre = 0.5 * (f1 + l1);
    // The corners go round in order, so side k joins corner k to corner k + 1 and side 3 returns
    // to corner 0. square_edge_hit and the walk below both depend on this numbering.
    const double signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    Vec c[4];
    double square[12];
    for (int k = 0; k < 4; ++k) {
        c[k] = centre + (h * signs[k][0]) * e1 + (h * signs[k][1]) * e2;
        put(c[k], square + 3 * k);
    }
    double u1v[3], u2v[3], hit1[3], hit2[3];
    put(u1, u1v);
    put(u2, u2v);
    std::int32_t k1 = 0, k2 = 0;
    square_edge_hit(square, first, u1v, hit1, &k1);
    square_edge_hit(square, last, u2v, hit2, &k2);
    const Vec h1 = vec_of(hit1), h2 = vec_of(hit2);

    // The two extended members meet before they reach the square: they close the profile alone.
    Vec x;
    // The meeting point must lie on the first extension and behind both outer ends. A crossing on
    // the inner side would run the closing edges back over the members themselves.
    if (lines_meet(h1, f1, h2, l1, &x) && on_segment(x, h1, f1) &&
        same(unit_or_short(f1 - x), u1) && same(unit_or_short(l1 - x), u2)) {
        edge_add(u1, x, f1, body);
        edge_add(u2, x, l1, body);
        return 1;
    }
    edge_add(u1, h1, f1, body);
    edge_add(u2, h2, l1, body);
    // With both hits on one side, a single edge between them closes the loop and no corner is
    // needed.
    if (k1 == k2) {
        edge_add(unit_or_short(h2 - h1), h1, h2, body);
        return 1;
    }
    // The walk goes round in rising side order, whichever way is shorter. With k1 = 0 and k2 = 2
    // it adds corner 1 to the first hit, corner 1 to corner 2, and corner 2 to the second hit.
    const Vec corner = c[(k1 + 1) % 4];
    // A hit that falls on the corner itself would give an edge of no length, so that edge is left
    // out; the last one below is treated alike.
    if (!same(h1, corner)) edge_add(unit_or_short(h1 - corner), corner, h1, body);
    // The two sides differ here, so side k2 is reached by j = 3 at the latest and the loop leaves
    // through the break.
    for (std::int32_t j = 1; j <= 4; ++j) {
        const std::int32_t e = (k1 + j) % 4;
        if (e == k2) {
            if (!same(h2, c[e])) edge_add(unit_or_short(h2 - c[e]), c[e], h2, body);
            break;
        }
        const Vec next = c[(e + 1) % 4];
        edge_add(unit_or_short(next - c[e]), c[e], next, body);
    }
    return 1;
}

// Turns every member into an edge of the profile, in list order, and then closes the loop as the
// form of the cut asks. On the way it gathers what closing needs: the outer ends of the chain, the
// stretched B range, the farthest reach and a third point for the plane. An open cut gets no
// closing edges.
void cut_profile_build(const std::int32_t* member_list, const double a[3], const double b[3],
                       const double d[3], double ranges[BOX_RANGES_REALS],
                       const std::int32_t* cut_kind, const entity_tag* view_binding,
                       const entity_tag* annotation, const double p1[3], const std::int32_t* body,
                       std::int32_t* body_out, double* offset_out, std::int32_t* count_out,
                       std::int32_t* edges_out) {
    const std::int32_t kind = *cut_kind;
    const std::int32_t n = list_count(*member_list);
    *count_out = n;
    // The list goes straight into the caller's word, so the driver can delete it even when a later
    // step unwinds.
    std::int32_t error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, edges_out, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "the profile edge list");
    chain_reference chain;
    chain.annotation = *annotation;
    annotation_reference(chain);
    // The section's two end points, the first at 0 to 2 and the last at 3 to 5. They are
    // meaningful only while present is not 0.
    double reference_points[6] = {};
    std::int32_t present = 0;
    if (chain.annotation != 0) section_ends_pick(&chain.annotation, reference_points, &present);
    const Vec along_a = vec_of(a), along_b = vec_of(b), along_d = vec_of(d), anchor = vec_of(p1);
    // References into the caller's array: stretching the range below changes the ranges record
    // itself.
    double& low = ranges[RANGE_B];
    double& high = ranges[RANGE_B + 1];
    double far = 0.0;
    // In each pair the outer end of the chain comes first and the point next to it second. The
    // closing steps take their directions from this order.
    Vec fp[2], lp[2], x3;
    bool x3_set = false;
    std::int32_t profile = *body;

    for (std::int32_t i = 1; i <= n; ++i) {
        entity_tag tag = static_cast<entity_tag>(list_int_at(*member_list, i));
        std::int32_t end_flag = i == n ? END_LAST : i == 1 ? END_FIRST : 0;
        // A stepped chain is not turned member by member. Its outer ends are sorted out below, by
        // swapping the points in fp and lp.
        if (kind == CUT_FORM_STEPPED && present != 0) end_flag = 0;
        double raw[6], converted[6];
        std::int32_t class_code = 0;
        cut_member_geometry(&tag, &end_flag, view_binding, reference_points, &chain.reference,
                            &present, raw, &class_code, converted);
        std::int32_t curve = 0;
        double start[3], end[3];
        // The error is only kept at this point. The entity still holds converted geometry, which
        // has to be put back before anything unwinds.
        geometry_pair_query(tag, &curve, start, end, &error);
        // The member is given back its own geometry before anything can fail.
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double record[CURVE_GEOMETRY_DOUBLES] = {};
        // The arc's record is loaded before its raw values return, so it describes the converted
        // arc, the one the box further down must cover.
        if (class_code == CLASS_LINE.value) {
            line_points_set(&tag, raw);
        } else {
            (void)curve_record_load(&tag, header, record);
            geometry_block_set_ref(&tag, raw);
            if (*view_binding != 0 && chain.reference != 0) {
                entity_tag handle = 0;
                entity_frame_handle_get_ref(&tag, &handle);
                double member_frame[9], reference_frame[9];
                entity_frame_get_ref(&tag, member_frame);
                entity_frame_reals_get(&chain.reference, reference_frame);
                arc_frame_rebind(&tag, &handle, member_frame, reference_frame);
            }
        }
        if (error != 0) {
            kernel_object_delete(&curve);
            kernel_step_check(error, CUT_BODY_STEP_FAILED, "a member's kernel curve");
        }
        Vec s = vec_of(start), e = vec_of(end);
        if (i == 1) {
            // The start of the first member is taken as the outer end. In a stepped chain with
            // known section ends, it gives way to the other end when it is not the anchor.
            fp[0] = s;
            fp[1] = e;
            if (kind == CUT_FORM_STEPPED && present != 0 && !same(s, anchor))
                std::swap(fp[0], fp[1]);
            *offset_out = vec3_math::dot(along_d, s);
        }
        if (i == n) {
            lp[0] = e;
            lp[1] = s;
            if (kind == CUT_FORM_STEPPED && present != 0 &&
                (points_coincide(raw, reference_points) ||
                 points_coincide(raw, reference_points + 3))) {
                lp[0] = s;
                lp[1] = e;
            }
            // The last leg of an L is lengthened down to the low end of the B range. With its end
            // at 5 along B and low at -1, it moves by -6. The end handed to the kernel moves too,
            // so the member's own edge gets the new length.
            if (kind == CUT_FORM_L) {
                const double dd = vec3_math::dot(along_b, lp[0]);
                if (low < dd) {
                    lp[0] = lp[0] + (low - dd) * along_b;
                    e = e + (low - dd) * along_b;
                    put(e, end);
                }
            }
        }
        if (kind == CUT_FORM_STEPPED && n > 1) {
            if (class_code == CLASS_LINE.value) {
                // The reach is measured from the anchor and later sets the size of the closing
                // square.
                far = std::max({far, vec3_math::length(s - anchor), vec3_math::length(e - anchor)});
            } else {
                // The arc's record holds its angles first: the box covers the arc as drawn.
                double box[CURVE_BOX_REALS], range[2] = {record[0], record[1]}, corners[6];
                std::int32_t status = 0;
                curve_box_evaluate(header, record, range, box, &status);
                curve_box_points_get(box, corners);
                const Vec c0 = vec_of(corners), c1 = vec_of(corners + 3);
                // The distance to one box point plus the distance between the two is never less
                // than the distance to the second, so this errs on the large side.
                far = std::max(far, vec3_math::length(c0 - anchor) + vec3_math::length(c1 - c0));
            }
            // The third member's start lies beyond the first two members and serves as the third
            // point of the chain's plane.
            if (i == 3) {
                x3 = s;
                x3_set = true;
            }
        }
        if (kind == CUT_FORM_LOW_PLANE || kind == CUT_FORM_LOW_PLANE_B ||
            kind == CUT_FORM_STEPPED) {
            // A member starting outside the B range moves that end one unit beyond it, so the
            // closing line does not run through the start. With low at 0 and a start at -2, low
            // becomes -3.
            const double dd = vec3_math::dot(along_b, s);
            if (dd > high) high = dd + RANGE_STRETCH;
            if (dd < low) low = dd - RANGE_STRETCH;
        }
        std::int32_t count = 0, edges = 0, body_count = 0, bodies = 0;
        kernel_entry_223(&profile, &curve, start, end, &count, &edges, &body_count, &bodies,
                         &error);
        kernel_object_delete(&curve);
        kernel_object_delete(&bodies);
        if (error != 0) {
            kernel_object_delete(&edges);
            kernel_step_check(error, CUT_BODY_STEP_FAILED, "a member's edge");
        }
        // Stays 0 when the kernel returns no edge, and is appended all the same. Entry i of the
        // list must belong to member i, because the labelling pairs the two by position.
        std::int32_t edge = 0;
        if (count > 0) {
            const std::int32_t first = 1, one = 1;
            kernel_list_tags_get(&edges, &first, &one, &edge, &error);
        }
        kernel_object_delete(&edges);
        kernel_step_check(error, CUT_CAP_FAILED, "a member's edge list");
        const std::int32_t append = 0, one = 1;
        kernel_list_tags_add(edges_out, &append, &one, &edge, &error);
        kernel_step_check(error, CUT_CAP_FAILED, "the profile edge list");
    }
    *body_out = profile;
    // An empty chain has no ends to close, and fp and lp were never filled.
    if (n < 1) return;

    bool closed = false;
    if (kind == CUT_FORM_STEPPED && n >= 2) {
        // Two members give no third point: the plane is the chain's own, through the last
        // member's point off the first member's line.
        if (!x3_set) {
            double f0[3], f1[3], l0[3];
            put(fp[0], f0);
            put(fp[1], f1);
            put(lp[0], l0);
            x3 = point_line_distance(f0, f1, l0) > CUT_UNIT_LENGTH_MIN ? lp[0] : lp[1];
        }
        // Packed as the closing step expects: each pair starts with its outer end.
        double first[6], last[6], third[3];
        put(fp[0], first);
        put(fp[1], first + 3);
        put(lp[0], last);
        put(lp[1], last + 3);
        put(x3, third);
        closed = profile_close_by_square(first, last, third, &far, &profile) != 0;
    }
    if (kind == CUT_FORM_LOW_PLANE || kind == CUT_FORM_LOW_PLANE_B ||
        (kind == CUT_FORM_STEPPED && !closed)) {
        // Both outer ends are dropped along B to the low plane: an end at 4 with low at -1 moves
        // by -5. Two edges along B and one across the bottom then complete the loop. A stepped
        // chain comes here when it has one member, or when its first and last members lie on one
        // line.
        const Vec a_low = fp[0] + (low - vec3_math::dot(along_b, fp[0])) * along_b;
        const Vec b_low = lp[0] + (low - vec3_math::dot(along_b, lp[0])) * along_b;
        edge_add(along_b, a_low, fp[0], &profile);
        edge_add(along_b, b_low, lp[0], &profile);
        edge_add(unit_or_short(b_low - a_low), a_low, b_low, &profile);
    } else if (kind == CUT_FORM_L) {
        // The missing corner of the L takes its place along A from the first end and the rest from
        // the last. With the first end at 0 and the last at 5 along A, the corner is the last end
        // moved by -5.
        const Vec c =
            lp[0] + (vec3_math::dot(along_a, fp[0]) - vec3_math::dot(along_a, lp[0])) * along_a;
        edge_add(along_b, c, fp[0], &profile);
        // The edge line is given the direction A, so the end points are ordered to run that way
        // whichever side of the corner the last member is on.
        if (same(unit_or_short(lp[0] - c), along_a))
            edge_add(along_a, c, lp[0], &profile);
        else
            edge_add(along_a, lp[0], c, &profile);
    }
    *body_out = profile;
}

// ---- Cap, sweep and labels ------------------------------------------------------------------

void cut_cap_plane_attach(const std::int32_t* body, const std::int32_t* profile_body,
                          const double d[3], const double* offset, std::int32_t* plane_out) {
    (void)body;  // the profile body is the body being built
    // With d of unit length, this is the point at depth offset on the line through the origin, and
    // the plane through it is normal to d. For d = (0, 0, 1) and offset -5 it is (0, 0, -5). The
    // offset must be the depth at which the profile lies now, after any move.
    const double point[3] = {d[0] * *offset, d[1] * *offset, d[2] * *offset};
    std::int32_t error = 0;
    kernel_entry_063(point, d, plane_out, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "the cap plane");
    const std::int32_t flag = 1;
    kernel_entry_005(profile_body, plane_out, &flag, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "the cap face");
}

// Gives the faces of the swept body the number of the member they came from, so that a face can be
// traced back to its member. For closed forms the path is member i, profile edge i, its position
// in the swept edges, and the lateral face at that same position.
void cut_faces_label(const std::int32_t* cut_kind, const std::int32_t* member_list,
                     const double sweep[3], const std::int32_t* body, const std::int32_t* count,
                     const std::int32_t* profile_edges, const std::int32_t* profile_body,
                     const std::int32_t* lateral_faces, const std::int32_t* sweep_edges,
                     const std::int32_t* third_list) {
    (void)sweep;
    (void)third_list;
    std::int32_t label = 0, error = 0;
    kernel_entry_044(&KERNEL_LABEL, body, &label, &error);
    kernel_step_check(error, CUT_CAP_FAILED, "the body's label");
    const std::int32_t definition = kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
    const std::int32_t one = 1, none = 0;
    // Attaches one integer to a kernel object under the member label's definition; the other value
    // groups are empty.
    auto label_with = [&](std::int32_t owner, std::int32_t value) {
        kernel_entry_043(&owner, &definition, &one, &value, &none, nullptr, &none, nullptr, &none,
                         nullptr, &error);
        kernel_step_check(error, CUT_CAP_FAILED, "a face label");
    };
    // The label object itself carries a 1, and the faces labelled below are then added to it.
    label_with(label, 1);
    if (*cut_kind == CUT_FORM_OPEN) {
        const std::int32_t first_member = list_int_at(*member_list, 1);
        std::int32_t faces = 0, face_count = 0;
        kernel_entity_list_of_kind(body, &KERNEL_FACE, &faces, &face_count, &error);
        kernel_step_check(error, CUT_CAP_FAILED, "the body's faces");
        for (std::int32_t k = 1; k <= face_count; ++k) {
            std::int32_t face = 0, position = 0;
            const std::int32_t start = 1;
            kernel_list_tags_get(&faces, &k, &one, &face, &error);
            // A position of 0 means that the face is not among the lateral ones. For an open cut
            // it is these other faces that take the first member's number.
            if (error == 0) kernel_entry_236(lateral_faces, &face, &start, &position, &error);
            if (error == 0 && position == 0 && face != *profile_body) {
                label_with(face, first_member);
                kernel_entry_203(&label, &face, &error);
            }
            // The errors of the steps above meet here, so the face list can be deleted before the
            // check unwinds.
            if (error != 0) {
                kernel_object_delete(&faces);
                kernel_step_check(error, CUT_CAP_FAILED, "a face of the body");
            }
        }
        kernel_object_delete(&faces);
        return;
    }
    // Only edges made from members are in the list. Faces swept from closing edges have no entry,
    // so they get no label.
    for (std::int32_t i = 1; i <= *count; ++i) {
        std::int32_t edge = list_tag_at(*profile_edges, i);
        if (edge == 0) continue;
        std::int32_t position = 0;
        kernel_entry_236(sweep_edges, &edge, &one, &position, &error);
        kernel_step_check(error, CUT_CAP_FAILED, "a swept edge");
        // An edge the sweep did not carry along has no lateral face to label.
        if (position == 0) continue;
        std::int32_t face = list_tag_at(*lateral_faces, position);
        label_with(face, list_int_at(*member_list, i));
        kernel_entry_203(&label, &face, &error);
        kernel_step_check(error, CUT_CAP_FAILED, "a face label");
    }
}

// ---- The driver --------------------------------------------------------------------------------

void cut_second_direction(const entity_tag* annotation, const entity_tag* last_member,
                          const entity_tag* view_binding, double out[3]) {
    if (*annotation == 0)
        report_error(__FILE__, __LINE__, "cutting body: the chain belongs to no annotation");
    // The stored starting row picks the member that gives direction B. A row of 0, or one before
    // the run limit of the last member, is replaced by the last row of the member list.
    std::int32_t k = param_field_int(PARAM_MEMBER_START, *annotation);
    if (k == 0 || k < member_run_limit_get(annotation, last_member))
        k = entity_list_count_a(annotation);  // the member list's rows
    entity_tag member = 0;
    std::int32_t ok = 0;
    const std::int32_t one = 1;
    entity_list_range_get(annotation, &k, &one, &member, &ok);
    entity_tag line = member_curve_get(member);
    if (line == member && member != 0 && entity_class_code(&member) != CLASS_LINE.value)
        line = 0;  // no partner, and no line of its own
    // Stays zero when no line was found, so the direction is then built from a zero vector.
    double ends[6] = {};
    if (line != 0) line_endpoints_get(&line, ends);
    const Vec u = unit_or_short(vec_of(ends + 3) - vec_of(ends));
    chain_reference chain;
    chain.annotation = *annotation;
    annotation_reference(chain);
    // Converting both the direction and the zero point and subtracting removes the shift between
    // the frames. If the frames are 10 apart in x, (1, 0, 0) goes to (11, 0, 0) and zero to (10,
    // 0, 0), which leaves (1, 0, 0).
    const Vec v = to_model(u, chain.reference, *view_binding) -
                  to_model(Vec{}, chain.reference, *view_binding);
    put(unit_or_short(v), out);
}

// Runs the steps in a fixed order: profile, move to the near depth, cap, sweep, labels. Each one
// works on the body the step before left behind. On success the caller owns the body; on failure
// body_out is 0 and the error goes on to the caller.
void cut_body_from_box(const std::int32_t* cut_kind, const std::int32_t* member_list,
                       const entity_tag* view_binding, const double box[6], const double a[3],
                       const double b[3], const double d[3], const double p1[3],
                       std::int32_t* body_out) {
    const std::int32_t kind = *cut_kind;
    double ranges[BOX_RANGES_REALS] = {};
    box_ranges_along(box, a, b, d, cut_kind, ranges);
    const chain_reference chain = chain_reference_of(*member_list);
    cut_objects made;
    join_option join;
    // Must be on before the first edge is added, or the edges would not share their end vertices
    // and could not form one loop.
    join.set();
    const bool finished = guard_cleanup([&] {
        cut_body_new(&made.body);
        std::int32_t profile = 0, n = 0;
        double offset = 0.0;
        cut_profile_build(member_list, a, b, d, ranges, cut_kind, view_binding, &chain.annotation,
                          p1, &made.body, &profile, &offset, &n, &made.profile_edges);
        // The closing edges may have replaced the body, so the word used for cleanup has to
        // follow.
        made.body = profile;
        // Only adding edges needs the option, so it is put back before the cap and the sweep.
        join.restore();

        // The profile moved along D to the near end of the model's depth (an open chain stays
        // where it is).
        const Vec along_d = vec_of(d);
        double low = offset;
        std::int32_t error = 0;
        if (kind != CUT_FORM_OPEN) {
            low = ranges[RANGE_D];
            double t = low - offset;
            double v[3];
            // The move is passed as a direction and a distance that is not negative: a shift of -3
            // becomes 3 along the reversed direction.
            put(t < 0.0 ? -along_d : along_d, v);
            t = std::fabs(t);
            kernel_entry_051(v, &t, &made.transform, &error);
            kernel_step_check(error, CUT_CAP_FAILED, "the placement");
            kernel_entry_003(&made.body, &made.transform, &error);
            kernel_step_check(error, CUT_CAP_FAILED, "the placement");
        }
        cut_cap_plane_attach(&made.body, &made.body, d, &low, &made.plane);
        // A closed form whose profile did not close (a gap in the chain) has no cap: it would
        // sweep into a sheet that cuts nothing.
        if (kind != CUT_FORM_OPEN) {
            std::int32_t faces = 0, face_count = 0;
            kernel_entity_list_of_kind(&made.body, &KERNEL_FACE, &faces, &face_count, &error);
            kernel_object_delete(&faces);
            if (error == 0 && face_count == 0) error = KERNEL_BAD_ARGUMENT;
            kernel_step_check(error, CUT_CAP_FAILED, "the profile does not close");
        }

        // From the cap to the far end of the widened depth range: with the cap at -5 and the far
        // end at 20, the sweep is 25 long.
        const double length = ranges[RANGE_D + 1] - low;
        double sweep[3];
        // A length too close to zero would give the sweep no usable vector, so one unit along D is
        // taken instead.
        put(std::fabs(length) >= CUT_SWEEP_LENGTH_MIN ? length * along_d : along_d, sweep);
        std::int32_t lateral_count = 0;
        kernel_entry_240(&made.body, sweep, &made.lateral_faces, &made.sweep_edges, &made.far_faces,
                         &lateral_count, &error);
        kernel_step_check(error, CUT_BODY_STEP_FAILED, "the sweep");
        cut_faces_label(cut_kind, member_list, sweep, &made.body, &n, &made.profile_edges,
                        &made.body, &made.lateral_faces, &made.sweep_edges, &made.far_faces);
    });
    // Needed for the path where a step failed before the option was put back inside the guard.
    join.restore();
    if (!finished) {
        // Everything is deleted before the error is raised again, because nothing after that call
        // would run.
        made.lists_delete();
        kernel_object_delete(&made.body);
        *body_out = 0;
        error_reraise();
    }
    // The lists and the helper objects have served their purpose; only the body lives on, and it
    // passes to the caller.
    made.lists_delete();
    *body_out = made.body;
}

// Prepares what cut_body_from_box needs: the model's box, the directions A and B and the anchor
// point. For a stepped cut the directions come from the section's own points and members; for the
// other forms they come from the view's axes.
void cut_body_build(const std::int32_t* cut_kind, const std::int32_t* member_list,
                    const entity_tag* view_binding, const entity_tag* model_entity,
                    const double view_axes[VIEW_AXES_REALS], std::int32_t* body_out) {
    double box[6];
    if (*cut_kind != CUT_FORM_STEPPED) {
        get_entity_box_scaled(*model_entity, box);
        double first = 1.0, second = 1.0;
        (void)unit_factors_get(&first, &second);
        // Brings all six box values into the same length unit as the profile through the second
        // unit factor.
        for (double& value : box) value *= second;
    } else {
        cut_model_box_get(box);
    }
    const chain_reference chain = chain_reference_of(*member_list);
    Vec a, b, p1;
    if (*cut_kind != CUT_FORM_STEPPED) {
        const Vec origin = to_model(Vec{}, chain.reference, *view_binding);
        // The first two view axes are given as points, so the converted origin is taken off to
        // leave pure directions.
        a = unit_or_short(vec_of(view_axes) - origin);
        b = unit_or_short(vec_of(view_axes + 3) - origin);
    } else {
        double raw[3], point[3];
        section_reference_point(&chain.annotation, raw);
        point_to_entity_frame(raw, view_binding, point);
        p1 = vec_of(point);
        link_anchor_point_get(&chain.last_member, raw);
        point_to_entity_frame(raw, view_binding, point);
        Vec p2 = vec_of(point);
        // When both points fall together they give no direction. The start of the last curve then
        // stands in for the second, or its end when the start is that same point too.
        if (points_coincide(p1, p2)) {
            const Vec start =
                to_model(curve_end(chain.last_curve, 0.0), chain.reference, *view_binding);
            p2 = points_coincide(start, p2)
                     ? to_model(curve_end(chain.last_curve, 1.0), chain.reference, *view_binding)
                     : start;
        }
        a = unit_or_short(p2 - p1);
        double second[3];
        cut_second_direction(&chain.annotation, &chain.last_member, view_binding, second);
        b = vec_of(second);
    }
    double av[3], bv[3], anchor[3];
    put(a, av);
    put(b, bv);
    // The anchor is read only for stepped cuts; the other forms pass it along unused.
    put(p1, anchor);
    cut_body_from_box(cut_kind, member_list, view_binding, box, av, bv, view_axes + 6, anchor,
                      body_out);
}
