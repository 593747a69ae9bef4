// The evaluators of the profile-driven features (swept along a direction or turned about an axis)
// and of the primitive bodies the services make (a point's diameter, a frustum, a cylinder, a
// box), with the extreme point of a profile and the split of a stored profile kind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_declarations.h"
#include "model/features/evaluator_items.h"
#include "model/features/evaluator_members.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/class_ops.h"
#include "objdb/command_marks.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/features/evaluator_frames.h"
#include "services/features/features.h"
#include "services/shared/model_links.h"

namespace {

using namespace evaluator_constants;

// ---- profile_sweep_def: definition words.
constexpr std::int32_t SWEEP_REFERENCE = 7;  // words 7 to 9: the reference vector of kind 101
// The stored kinds shown: swept along a direction (and its offset form, which shows its angle),
// turned about an axis, and the tube, which only links its values.
constexpr std::int32_t SWEPT = CURVE_VARIANT_SWEPT;
// The angled form is the plain swept kind plus the offset. profile_kind_split takes the offset
// away again and reports it through its extra result, so the declaring and evaluating routines
// compare against SWEPT after the split.
constexpr std::int32_t SWEPT_WITH_ANGLE = CURVE_VARIANT_SWEPT + CURVE_VARIANT_OFFSET;
constexpr std::int32_t TURNED = CURVE_VARIANT_TURNED;
constexpr std::int32_t LINKED_ONLY = CURVE_VARIANT_TUBE;
// The third entry is declared only for the angled form: profile_sweep_declare passes 2 + extra as
// the count, so a plain sweep stops after the two lengths. The order must match the item indices
// that profile_sweep_evaluate fills.
constexpr evaluator_input_descriptor swept_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {0, "angle", 2}};
constexpr evaluator_input_descriptor turned_inputs[] = {{0, "first angle", 0},
                                                        {0, "second angle", 1}};
constexpr evaluator_input_descriptor linked_inputs[] = {{1, "first value", 0},
                                                        {1, "second value", 1}};

// ---- The service bodies: definition words.
constexpr std::int32_t SERVICE_POINT = 0;
constexpr std::int32_t SERVICE_A_DIAMETER = 3;
// The words are not in item order. Item 1 takes word 7 and item 2 takes word 11, so
// service_def_b_evaluate goes through its own words table instead of counting up from the first
// word.
constexpr std::int32_t SERVICE_B_FIRST = 3, SERVICE_B_SECOND = 7, SERVICE_B_DIRECTION = 8;
constexpr std::int32_t SERVICE_B_LENGTH = 11, SERVICE_B_ANGLE = 12;
constexpr std::int32_t SERVICE_C_DIRECTION = 3, SERVICE_C_DIAMETER = 6, SERVICE_C_LENGTH = 7;
// Three words are read from each of these: the sizes at 3 to 5, the first direction at 12 to 14
// and the second at 15 to 17.
constexpr std::int32_t SERVICE_D_SIZES = 3, SERVICE_D_FIRST = 12, SERVICE_D_SECOND = 15;
constexpr evaluator_input_descriptor service_a_inputs[] = {{1, "diameter", 0}};
constexpr evaluator_input_descriptor service_b_inputs[] = {
    {1, "first diameter", 0}, {1, "second diameter", 1}, {1, "length", 2}, {0, "angle", 3}};
constexpr evaluator_input_descriptor service_c_inputs[] = {{1, "diameter", 0}, {1, "length", 1}};
constexpr evaluator_input_descriptor service_d_inputs[] = {
    {1, "first size", 0}, {1, "second size", 1}, {1, "third size", 2}};

evaluator_vec pvec(const double v[3]) {
    return {v[0], v[1], v[2]};
}

// A null definition and an unset value reference both read as 0.0, so a caller cannot tell an
// absent value from a stored zero.
double value_in(const persistent_object* definition, std::int32_t word) {
    const persistent_object* value = definition == nullptr ? nullptr : object_ref(definition, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

// The stored kind of a profile feature: its kind value, toward zero.
std::int32_t stored_kind(const persistent_object* definition) {
    // The kind is stored as a double value object, so a stored 2.9 counts as kind 2. A null
    // definition gives kind 0 through value_in.
    return static_cast<std::int32_t>(std::trunc(value_in(definition, CURVE_DEFINITION_VARIANT)));
}

// The profile's curves: an evaluator per item linked to the node's entity.
struct profile_curves {
    // Owned by this object: the evaluators are created in the constructor and freed in the
    // destructor. Pointers taken from here must not outlive it.
    std::vector<curve_evaluator*> curves;
    explicit profile_curves(const persistent_object* node) {
        const std::uint32_t handle = object_word(node, MODEL_NODE_ENTITY);
        std::int32_t count = 0;
        link_test_a(&handle, &count);
        // Link indices run from 1 to count. An empty item, or one for which no evaluator can be
        // made, is skipped, so the vector may be shorter than count and its positions need not
        // match the link indices.
        for (std::int32_t index = 1; index <= count; ++index) {
            std::uint32_t item = 0;
            link_get_a(&handle, &index, &item);
            if (curve_evaluator* curve = item == 0 ? nullptr : curve_evaluator_create(item))
                curves.push_back(curve);
        }
    }
    ~profile_curves() {
        for (curve_evaluator* curve : curves) curve_evaluator_free(curve);
    }
    // Copying is barred because two copies would free the same evaluators twice.
    profile_curves(const profile_curves&) = delete;
    profile_curves& operator=(const profile_curves&) = delete;
};

// Returns the point at parameter t from values 0 to 2 and, when d1 is given, the first derivative
// from values 3 to 5. A caller that passes d1 must ask for order 1 or higher; with order 0 it
// passes null.
evaluator_vec curve_point(curve_evaluator* curve, double t, std::int32_t order, evaluator_vec* d1) {
    curve_eval_result result{};
    curve_evaluate(curve, order, t, &result);
    if (d1 != nullptr) *d1 = {result.values[3], result.values[4], result.values[5]};
    return {result.values[0], result.values[1], result.values[2]};
}

// A handle's length in model units: the larger the view scale, the shorter the length, so a scale
// of 2 gives half of handle_size. A zero or negative scale counts as 1, which also keeps the
// division defined.
double handle_of(const evaluator_context* context) {
    const double scale = context->scale > 0.0 ? context->scale : 1.0;
    return handle_size / scale;
}

// Points from the viewer toward o. In a perspective view it is not normalised: its length is the
// distance from the eye to o, which service_def_c_evaluate relies on when it compares a component
// of it with a length.
evaluator_vec eye_direction(const evaluator_context* context, const evaluator_vec& o) {
    return context->projection == 0.0  // exact: a parallel view has no eye distance
               ? -1.0 * pvec(context->normal)
               : o - pvec(context->eye);
}

// The place and direction of a service body through the placement; false with the status.
bool service_point(persistent_object* definition, const double matrix[16], evaluator_vec* o,
                   std::int32_t* status) {
    double point[3] = {};
    // A point that cannot be read leaves o as the caller had it and passes the status on, so
    // callers return at once on false.
    matrix4_apply_point(matrix, static_cast<kernel_tag>(object_word(definition, SERVICE_POINT)),
                        point, status);
    if (*status != 0) return false;
    *o = pvec(point);
    return true;
}
bool service_direction(persistent_object* definition, const double matrix[16], std::int32_t word,
                       evaluator_vec* d, std::int32_t* status) {
    double direction[3] = {};
    // Takes three consecutive definition words, starting at word, as the direction's parameters.
    // The result is turned by the placement but not moved by it.
    matrix4_apply_vector(matrix, &object_words(definition)[word], direction, status);
    if (*status != 0) return false;
    *d = pvec(direction);
    return true;
}

// Fills matrix only when there is a node. With a null node the array stays uninitialised and the
// answer is null, so callers must test the definition before they use the matrix.
persistent_object* service_definition(persistent_object* node, double matrix[16]) {
    object_assert_class(node, model_node_class());
    persistent_object* definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    // The two zeros ask for the delivered order without scaling, the order matrix4_apply_point and
    // matrix4_apply_vector work with.
    if (node != nullptr) node_placement_matrix_get(node, 0, 0, matrix);
    return definition;
}

void points_set(persistent_object* item, const evaluator_vec& a, const evaluator_vec& b) {
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR, a);
    evaluator_item_point_set(item, EVALUATOR_INPUT_END, b);
}
// The form for angle items: a is the vertex, b lies on one leg and c on the other.
void points_set(persistent_object* item, const evaluator_vec& a, const evaluator_vec& b,
                const evaluator_vec& c) {
    points_set(item, a, b);
    evaluator_item_point_set(item, EVALUATOR_INPUT_ARC, c);
}

// The side of a body seen along v: unit(v x d), or d's fallback perpendicular when v runs along d.
evaluator_vec seen_side(const evaluator_vec& v, const evaluator_vec& d, double tolerance) {
    const evaluator_vec cross = evaluator_cross(v, d);
    // The test is on the squared length of the cross product, so tolerance is a squared quantity
    // here. The branch also keeps a near-zero vector from reaching the normalisation below, which
    // is called with a tolerance of 0.
    if (evaluator_dot(cross, cross) < tolerance)
        return evaluator_fallback_perpendicular(d, tolerance);
    return evaluator_normalised(cross, 0.0);
}

// The third item of a swept profile with an angle: at the middle of the leftmost line or of an
// arc square to the reference vector and the direction, the angle turned off the direction.
void swept_angle_item(const profile_curves& profile, const double matrix[16],
                      const evaluator_vec& c2, const evaluator_vec& d_read, const evaluator_vec& d,
                      double a, double c, const evaluator_context* context,
                      persistent_object* item) {
    // The search is for the smallest score, so it starts from the negated no_score, the opposite
    // end from the maximum searches elsewhere in this file.
    double best = -no_score;
    bool kept = false;
    evaluator_vec q_t{}, t_t{};
    for (curve_evaluator* curve : profile.curves) {
        // A line qualifies whatever its direction; only an arc has to pass the test on its two
        // axes.
        bool qualifies = curve->kind == CLASS_LINE.value;
        if (curve->kind == CLASS_ARC.value) {
            const auto* arc = static_cast<const curve_arc_data*>(curve->data);
            // The arc's axes are in the profile's own coordinates, so they are compared with the
            // unplaced c2 and d_read. Using the placed direction d here would mix two coordinate
            // systems.
            const evaluator_vec u = pvec(arc->u), v = pvec(arc->v);
            qualifies = std::abs(evaluator_dot(u, c2)) < tol_g &&
                        std::abs(evaluator_dot(v, c2)) < tol_g &&
                        std::abs(evaluator_dot(u, d_read)) < tol_g &&
                        std::abs(evaluator_dot(v, d_read)) < tol_g;
        }
        if (!qualifies) continue;
        evaluator_vec derivative{};
        // The candidate is a point inside the curve, at start + span * k_mid, not an end point.
        // Order 1 is requested because the tangent is needed later for the plane of the angle.
        const evaluator_vec q = evaluator_placed_point(
            matrix, curve_point(curve, curve->start + curve->span * k_mid, 1, &derivative));
        const double score = evaluator_dot(pvec(context->first_axis), q);
        // The comparison is strict, so of two curves with equal scores the earlier one is kept.
        // The tangent is stored together with its point so that both come from the same curve.
        if (score < best) {
            best = score;
            kept = true;
            q_t = q;
            t_t = evaluator_placed_vector(matrix, derivative);
        }
    }
    // Without a qualifying curve there is nowhere to draw the angle, so the item is switched off.
    // Its value reference was already set by profile_sweep_evaluate and stays.
    if (!kept) {
        evaluator_item_state_set(item, evaluator_state_off);
        return;
    }
    // With d a unit vector, m comes out as -a and the anchor falls back on q_t. For a = 10 the
    // base b0 lies 10 along d from the curve point, m is -10, and anchor - m * turned is a second
    // leg of length 10.
    const evaluator_vec b0 = q_t + a * d;
    const evaluator_vec n2 = evaluator_normalised(evaluator_cross(d, t_t), tol_g);
    const double m = evaluator_dot(d, q_t) - evaluator_dot(d, b0);
    const evaluator_vec anchor = b0 + m * d;
    // Turns d by c degrees in the plane of d and n2, which is perpendicular to both the sweep and
    // the curve's tangent. An angle of 0 leaves d itself; 90 gives -n2.
    const evaluator_vec turned = std::cos(c * k_angle) * d - std::sin(c * k_angle) * n2;
    const double h = handle_of(context);
    // The legs have the sweep's own length when that is at least a handle long. Otherwise both are
    // drawn a handle long: with h = 5 and a sweep of 2, the legs measure 5.
    if (h <= std::abs(m)) {
        points_set(item, anchor, b0, anchor - m * turned);
        return;
    }
    const double leg = m < 0.0 ? -h : h;
    points_set(item, anchor, anchor + leg * d, anchor + leg * turned);
}

}  // namespace

void profile_kind_split(std::int32_t* kind, std::int32_t* extra) {
    *extra = 0;
    // Only kinds above the offset and no higher than the offset form of the last swept kind are
    // reduced; others are left as they are with extra 0. A reduced kind other than SWEPT loses its
    // offset but still reports no extra item.
    if (*kind <= CURVE_VARIANT_OFFSET || *kind > CURVE_VARIANT_OFFSET + CURVE_VARIANT_SWEPT_BETWEEN)
        return;
    *kind -= CURVE_VARIANT_OFFSET;
    if (*kind == SWEPT) *extra = 1;
}

// Answers the curve start point that lies furthest along the view's first axis, or 0 with a zeroed
// point when the node has no curves. Only start points are tried, so the bulge of an arc does not
// count, and the point is in the profile's own coordinates because no placement is applied.
std::int32_t profile_extreme_point_get(persistent_object* node, double point[3]) {
    for (std::int32_t k = 0; k < 3; ++k) point[k] = 0.0;
    evaluator_context view{};
    evaluator_context_current_get(&view);
    const profile_curves profile(node);
    double best = no_score;
    bool found = false;
    for (curve_evaluator* curve : profile.curves) {
        const evaluator_vec p = curve_point(curve, curve->start, 0, nullptr);
        const double score = evaluator_dot(pvec(view.first_axis), p);
        // Strictly greater, so on scores of 2, 5 and 5 the second curve supplies the point.
        if (score > best) {
            best = score;
            found = true;
            for (std::size_t k = 0; k < 3; ++k) point[k] = p[k];
        }
    }
    return found ? 1 : 0;
}

// Picks the input list by the split kind and hands over to profile_sweep_evaluate through
// declare_then_evaluate. A kind without a list declares nothing, answers 0 and leaves the status
// alone.
std::int32_t profile_sweep_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    std::int32_t kind = stored_kind(definition), extra = 0;
    profile_kind_split(&kind, &extra);
    const evaluator_input_descriptor* list = kind == SWEPT         ? swept_inputs
                                             : kind == TURNED      ? turned_inputs
                                             : kind == LINKED_ONLY ? linked_inputs
                                                                   : nullptr;
    if (list == nullptr) return 0;
    // extra can be 1 only when the split kind is SWEPT, whose list has three entries. The count
    // therefore never runs past the two-entry lists of the other kinds.
    return declare_then_evaluate(node, context, slots, status, list, 2 + extra,
                                 profile_sweep_evaluate);
}

void profile_sweep_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status) {
    double matrix[16];
    persistent_object* definition = service_definition(node, matrix);
    if (definition == nullptr) return;
    std::int32_t kind = stored_kind(definition), extra = 0;
    // Both flags are taken from the stored kind, before the split. Taken afterwards, an offset
    // form of TURNED that the split reduces would count as turned and be given points instead of
    // linked values only.
    const bool turned = kind == TURNED;
    const bool swept = kind == SWEPT || kind == SWEPT_WITH_ANGLE;
    profile_kind_split(&kind, &extra);
    double a = value_in(definition, CURVE_DEFINITION_FIRST_VALUE),
           b = value_in(definition, CURVE_DEFINITION_SECOND_VALUE);
    const double g = handle_of(context) * k_g;

    evaluator_vec axis_point{}, d_read{}, c2{};
    if (swept || turned) {
        std::int32_t found = 0, list = 0;
        entity_tag reference = 0;
        feature_link_items_get(node, CURVE_LINK_RULE_ANY, &found, &reference, &list);
        double p[3] = {}, d[3] = {};
        // A linked reference takes precedence: when one is found, the axis comes from
        // extrude_axis_get and the direction words of the definition are not read.
        if (found != 0) {
            std::int32_t first = 0;
            (void)kernel_list_ints_get_checked(list, 1, 1, &first);
            (void)kernel_wrapper_086(list);
            extrude_axis_get(node, p, d, status);
        } else if (turned) {
            // Only a turned profile needs a point on its axis. For a sweep p stays zero, which
            // does no harm because p_m is used in the turned branches alone.
            for (std::int32_t k = 0; k < 3; ++k)
                p[k] = value_in(definition, CURVE_DEFINITION_AXIS_POINT + k);
            param_vector_get(&object_words(definition)[CURVE_DEFINITION_AXIS_DIRECTION], d, status);
        } else {
            param_vector_get(&object_words(definition)[CURVE_DEFINITION_DIRECTION], d, status);
        }
        // A failed read ends the work before the items are looked up, so this routine then sets
        // neither values nor points.
        if (*status != 0) return;
        axis_point = pvec(p);
        d_read = pvec(d);
        if (extra != 0)
            for (std::size_t k = 0; k < 3; ++k)
                c2[k] = value_in(definition, SWEEP_REFERENCE + static_cast<std::int32_t>(k));
    }
    const evaluator_vec d = evaluator_normalised(evaluator_placed_vector(matrix, d_read), tol_g);
    const evaluator_vec p_m = evaluator_placed_point(matrix, axis_point);

    persistent_object* items[3] = {};
    // The count must agree with what profile_sweep_declare declared, 2 + extra. Without an angle
    // items[2] stays null.
    evaluator_items_by_index(slots, 2 + extra, items);
    evaluator_item_value_set(items[0], object_ref(definition, CURVE_DEFINITION_FIRST_VALUE));
    evaluator_item_value_set(items[1], object_ref(definition, CURVE_DEFINITION_SECOND_VALUE));
    double c = 0.0;
    if (extra != 0 && (swept || turned)) {
        evaluator_item_value_set(items[2], object_ref(definition, CURVE_DEFINITION_OFFSET));
        c = value_in(definition, CURVE_DEFINITION_OFFSET);
    }
    // The linked-only kind ends here: its two items now refer to their values, and no geometry is
    // built for them.
    if (!swept && !turned) return;

    // The profile's extreme point: furthest from the axis when turned, else along the view.
    const profile_curves profile(node);
    double best = no_score;
    bool found = false;
    evaluator_vec q_b{};
    for (curve_evaluator* curve : profile.curves) {
        const evaluator_vec q =
            evaluator_placed_point(matrix, curve_point(curve, curve->start, 0, nullptr));
        double score = evaluator_dot(pvec(context->first_axis), q);
        // For a turned profile the score is the squared distance from the axis line: the part of w
        // along d is removed first. With the axis through the origin along z, the point (3, 4, 9)
        // leaves (3, 4, 0) and scores 25.
        if (turned) {
            const evaluator_vec w = q - p_m;
            const evaluator_vec off = w - evaluator_dot(w, d) * d;
            score = evaluator_dot(off, off);
        }
        if (score > best) {
            best = score;
            found = true;
            q_b = q;
        }
    }
    // A profile without curves has no extreme point: nothing to show the values on.
    if (!found) {
        for (persistent_object* item : items) evaluator_item_state_set(item, evaluator_state_off);
        return;
    }
    // A value near zero would put the end of its item on the anchor and leave no direction to
    // show. Only the local copies used for drawing are replaced; the items still refer to the
    // stored values. The angle item below also receives the replaced a.
    if (std::abs(a) < tol_a) a = small_sweep;
    if (std::abs(b) < tol_a) b = small_sweep;
    const evaluator_vec x = pvec(context->first_axis);
    if (swept) {
        // Both lines start from the extreme point, moved along the view's first axis by a share of
        // the handle length, so the shift follows the view scale.
        const evaluator_vec first = q_b + (g * k_1) * x, second = q_b + (g * k_2) * x;
        points_set(items[0], first, first + a * d);
        points_set(items[1], second, second + b * d);
    } else {
        // The foot is the projection of the extreme point onto the axis, so r is square to d and
        // n1 has the same length as r. Then cos * r + sin * n1 is r turned about d: for d = (0, 0,
        // 1) and r = (2, 0, 0), 90 degrees gives (0, 2, 0).
        const evaluator_vec foot = p_m + evaluator_dot(q_b - p_m, d) * d;
        const evaluator_vec r = q_b - foot;
        const evaluator_vec n1 = evaluator_cross(d, r);
        const evaluator_vec shift = (g * k_1) * x;
        const double first = a * k_angle, second = b * k_angle;
        points_set(items[0], foot + shift, q_b + shift,
                   foot + std::sin(first) * n1 + std::cos(first) * r + shift);
        // The second angle uses the same vertex and shift as the first, with its radius scaled by
        // k_3.
        points_set(items[1], foot + shift, foot + k_3 * r + shift,
                   foot + k_3 * (std::sin(second) * n1 + std::cos(second) * r) + shift);
    }
    if (extra != 0) swept_angle_item(profile, matrix, c2, d_read, d, a, c, context, items[2]);
}

// ---- The service bodies

std::int32_t service_def_a_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    return declare_then_evaluate(node, context, slots, status, service_a_inputs,
                                 descriptor_count(service_a_inputs), service_def_a_evaluate);
}

void service_def_a_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status) {
    persistent_object* item = evaluator_item(slots, 0);
    double matrix[16];
    persistent_object* definition = service_definition(node, matrix);
    evaluator_vec o{};
    // The value reference is set only after the point has been read, so a failed read leaves the
    // item as it was declared.
    if (definition == nullptr || !service_point(definition, matrix, &o, status)) return;
    evaluator_item_value_set(item, object_ref(definition, SERVICE_A_DIAMETER));
    // The line is centred on the point and runs along the view's first axis, u to either side, so
    // it turns with the view and not with the body.
    const double u = value_in(definition, SERVICE_A_DIAMETER) * k_service_a;
    points_set(item, o - u * pvec(context->first_axis), o + u * pvec(context->first_axis));
}

// The node's mode switches one of the four items off: 1 and 5 the angle, 2 the length, 3 the
// second diameter, 4 the first; another mode is a damaged node.
std::int32_t service_def_b_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    // Declaring and evaluating are done separately here, unlike in the other service bodies,
    // because one item has to be switched off in between.
    const std::int32_t count =
        evaluator_inputs_declare(node, service_b_inputs, descriptor_count(service_b_inputs), slots);
    // The mode is the upper half of the word. A word of 0x00030001 gives mode 3, which switches
    // off item 1, the second diameter.
    const auto mode = static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) >> 16);
    std::int32_t off = -1;
    switch (mode) {
        case 1:
        case 5:
            off = 3;
            break;
        case 2:
            off = 2;
            break;
        case 3:
            off = 1;
            break;
        case 4:
            off = 0;
            break;
        default:
            report_error(__FILE__, __LINE__, "frustum node %u has mode %d", object_id(node), mode);
    }
    evaluator_item_state_set(evaluator_item(slots, off), evaluator_state_off);
    service_def_b_evaluate(node, context, slots, status);
    return count;
}

void service_def_b_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status) {
    persistent_object* items[4] = {};
    evaluator_items_by_index(slots, 4, items);
    double matrix[16];
    persistent_object* definition = service_definition(node, matrix);
    if (definition == nullptr) return;
    object_assert_class(definition, definition_root_class());
    object_barrier(node);
    object_barrier(definition);
    evaluator_vec o{}, d{};
    if (!service_point(definition, matrix, &o, status)) return;
    if (!service_direction(definition, matrix, SERVICE_B_DIRECTION, &d, status)) return;
    const std::int32_t words[4] = {SERVICE_B_FIRST, SERVICE_B_SECOND, SERVICE_B_LENGTH,
                                   SERVICE_B_ANGLE};
    for (std::int32_t k = 0; k < 4; ++k)
        evaluator_item_value_set(items[k], object_ref(definition, words[k]));
    const double d0 = value_in(definition, SERVICE_B_FIRST),
                 d1 = value_in(definition, SERVICE_B_SECOND);
    const double l = value_in(definition, SERVICE_B_LENGTH);
    // The diameters are drawn across the body, square to both its axis and the line of sight, so
    // they stay visible as the view turns.
    const evaluator_vec s = seen_side(eye_direction(context, o), d, tol_f);
    const bool narrowing = d1 < d0;
    const double larger = narrowing ? d0 : d1;
    const evaluator_vec a0 = o + (d0 * k_p) * s;
    points_set(items[0], a0, o + (d0 * k_n) * s);
    const evaluator_vec far = o + l * d;
    const evaluator_vec a1 = far + (d1 * k_p) * s;
    points_set(items[1], a1, far + (d1 * k_n) * s);
    // The length line is set off by a multiple of the larger diameter, so its distance from the
    // axis follows whichever end is wider.
    const evaluator_vec a2 = o + (larger * k_s) * s;
    points_set(items[2], a2, a2 + l * d);
    // Similar triangles give the distance from o to the apex. For diameters 10 and 6 and length 8,
    // t is 8 / 4 * 10 = 20, beyond the far end; for 6 and 10 it is -12, behind o. Nearly equal
    // diameters have no apex and would divide by almost zero, so the far end stands in.
    const double t = std::abs(d0 - d1) >= tol_f ? l / (d0 - d1) * d0 : l;
    const evaluator_vec apex = o + t * d;
    const evaluator_vec slant = a1 - a0;
    const double slant_length = evaluator_length(slant);
    // If the two wall points coincide, u stays zero and the angle's end point falls on the apex
    // instead of dividing by zero.
    evaluator_vec u = slant_length > tol_f ? (k_u / slant_length) * slant : evaluator_vec{};
    // The slant runs from o's end to the far end: toward the apex when the body narrows, away from
    // it when it widens. The flip gives u the same relation to the apex in both cases.
    if (narrowing) u = -1.0 * u;
    // The t in r cancels against the one in the apex, so the arc point apex - r * d lies at o - (l
    // * k_p) * d for a narrowing body and at o - (l * k_n) * d otherwise.
    const double r = narrowing ? l * k_p + t : l * k_n + t;
    points_set(items[3], apex, apex + r * u, apex - r * d);
}

std::int32_t service_def_c_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    return declare_then_evaluate(node, context, slots, status, service_c_inputs,
                                 descriptor_count(service_c_inputs), service_def_c_evaluate);
}

void service_def_c_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status) {
    persistent_object* items[2] = {};
    evaluator_items_by_index(slots, 2, items);
    double matrix[16];
    persistent_object* definition = service_definition(node, matrix);
    evaluator_vec o{}, d{};
    if (definition == nullptr || !service_point(definition, matrix, &o, status)) return;
    if (!service_direction(definition, matrix, SERVICE_C_DIRECTION, &d, status)) return;
    evaluator_item_value_set(items[0], object_ref(definition, SERVICE_C_DIAMETER));
    evaluator_item_value_set(items[1], object_ref(definition, SERVICE_C_LENGTH));
    const double diameter = value_in(definition, SERVICE_C_DIAMETER);
    const double length = value_in(definition, SERVICE_C_LENGTH);
    const evaluator_vec eye = eye_direction(context, o);
    const double e = evaluator_dot(eye, d);
    double shown_length = length;
    // When the axis points far enough back toward the viewer, the items are drawn from the other
    // end. With o at the origin, d along z and length 10, o becomes (0, 0, 10) and the length line
    // runs back by 10 to z = 0. The shown value is not changed by the negative length.
    if (length * k_e > e) {
        o = o + length * d;
        shown_length = -length;
    }
    // The part of the view vector that is square to the axis. Moving o along d does not change
    // this part, so the eye vector taken from the first end serves for either one. It vanishes
    // when the view runs along the axis, hence the fallback below.
    const evaluator_vec p = eye - e * d;
    const evaluator_vec s = evaluator_length(p) >= tol_c
                                ? evaluator_cross(d, evaluator_normalised(p, tol_c))
                                : evaluator_fallback_perpendicular(d, tol_c);
    const evaluator_vec g = (diameter * k_r_c) * s;
    points_set(items[0], o + g, o - g);
    const evaluator_vec a1 = o + k_s_c * g;
    points_set(items[1], a1, a1 + shown_length * d);
}

// The box's values are checked first; a check's message is shown and the items are evaluated.
std::int32_t service_def_d_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    message_code code = 0;
    definition_values_check(0, 1, node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION),
                            &code);
    if (code != 0) message_show(nullptr, code);
    return declare_then_evaluate(node, context, slots, status, service_d_inputs,
                                 descriptor_count(service_d_inputs), service_def_d_evaluate);
}

void service_def_d_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status) {
    persistent_object* items[3] = {};
    evaluator_items_by_index(slots, 3, items);
    double matrix[16];
    persistent_object* definition = service_definition(node, matrix);
    evaluator_vec o{}, u{}, w{};
    if (definition == nullptr || !service_point(definition, matrix, &o, status)) return;
    if (!service_direction(definition, matrix, SERVICE_D_FIRST, &u, status)) return;
    if (!service_direction(definition, matrix, SERVICE_D_SECOND, &w, status)) return;
    for (std::int32_t k = 0; k < 3; ++k)
        evaluator_item_value_set(items[k], object_ref(definition, SERVICE_D_SIZES + k));
    u = evaluator_normalised(u, tol_b);
    w = evaluator_normalised(w, tol_b);
    // Nothing here makes u and w square to each other. n is a unit vector, and the third size
    // drawn at its true length, only when they are perpendicular.
    const evaluator_vec n = evaluator_cross(u, w);
    const double sizes[3] = {value_in(definition, SERVICE_D_SIZES),
                             value_in(definition, SERVICE_D_SIZES + 1),
                             value_in(definition, SERVICE_D_SIZES + 2)};
    const evaluator_vec axes[3] = {u, w, n};
    // The corner the view sees: past each axis whose far side faces the viewer.
    evaluator_vec corner = o;
    bool flags[3] = {};
    // Measured from the box's own point and not from the moving corner, so the three axis tests do
    // not depend on the order they run in.
    const evaluator_vec from_eye = o - pvec(context->eye);
    for (std::int32_t k = 0; k < 3; ++k) {
        flags[k] = context->projection == 0.0  // exact: a parallel view
                       ? evaluator_dot(axes[k], pvec(context->normal)) >= tol_v
                       : sizes[k] * k_v > evaluator_dot(axes[k], from_eye);
        if (flags[k]) corner = corner + sizes[k] * axes[k];
    }
    evaluator_vec neighbours[3], edges[3];
    for (std::int32_t k = 0; k < 3; ++k) {
        // Steps from the chosen corner back along a flagged axis and forward along the others. For
        // sizes 2, 3, 4 on x, y, z from the origin with the first and third flagged, the corner is
        // (2, 0, 4) and the neighbours are (0, 0, 4), (2, 3, 4) and (2, 0, 0).
        neighbours[k] = corner + ((flags[k] ? -1.0 : 1.0) * sizes[k]) * axes[k];
        edges[k] = evaluator_normalised(neighbours[k] - corner, tol_b);
    }
    // The pairing is cyclic: item k is moved along the next edge by a share of that edge's own
    // size. The offsets and the edges below must be kept in step, or a line would be moved by the
    // size of a different edge.
    const double offsets[3] = {sizes[1] * k_o, sizes[2] * k_o, sizes[0] * k_o};
    points_set(items[0], corner + offsets[0] * edges[1], neighbours[0] + offsets[0] * edges[1]);
    points_set(items[1], corner + offsets[1] * edges[2], neighbours[1] + offsets[1] * edges[2]);
    points_set(items[2], corner + offsets[2] * edges[0], neighbours[2] + offsets[2] * edges[0]);
}
