// The evaluation of solid features: the handles of their distances and angles, placed near the
// profile's point that faces the viewer (or, measured about the axis, the farthest from it), the
// frame with that extreme origin, the distance of a point from kernel entities, and the tests on
// the end points of links. The taper step and the references are in solid_feature_refs.cpp.
#include "model/rebuild/solid_feature_eval.h"

#include <array>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_entity_maps.h"
#include "model/features/body_records.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/features/solid_body_pairs.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_chains.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_feature_refs.h"
#include "model/rebuild/solid_op.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/evaluator_inputs.h"
#include "services/kernel/kernel.h"

namespace {

// The inputs of the sweeps along their frame (two distances and the taper angle), of the turns
// (two angles) and of the tubes (two radii).
constexpr evaluator_input_descriptor eval_sweep_inputs[] = {
    {1, "first distance", 0}, {1, "second distance", 1}, {0, "taper angle", 2}};
// Row order matters: solid_feature_evaluate gives items 0 and 1 the value pair and item 2 the
// taper parameter. Turns and tubes have only two rows, so they must never be declared with a third
// input.
constexpr evaluator_input_descriptor eval_turn_inputs[] = {{0, "first angle", 0},
                                                           {0, "second angle", 1}};
constexpr evaluator_input_descriptor eval_tube_inputs[] = {{1, "outer radius", 0},
                                                           {1, "inner radius", 1}};
// The translation of a placement matrix (column-major, four columns).
constexpr std::int32_t EVAL_MATRIX_TRANSLATION = 12;

using EvalVec = std::array<double, 3>;

EvalVec eval_vec(const double v[3]) {
    return {v[0], v[1], v[2]};
}
EvalVec eval_add(const EvalVec& a, const EvalVec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
EvalVec eval_sub(const EvalVec& a, const EvalVec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
EvalVec eval_scaled(const EvalVec& a, double factor) {
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}
double eval_dot(const EvalVec& a, const EvalVec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
EvalVec eval_cross(const EvalVec& a, const EvalVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The eval_unit vector along a, or a itself when it is shorter than the tolerance.
EvalVec eval_unit(const EvalVec& a) {
    // A vector under 1e-6 comes back unscaled, which avoids dividing by zero. The result is
    // therefore not guaranteed to have length 1.
    const double length = std::sqrt(eval_dot(a, a));
    return length < SOLID_HANDLE_NORMAL_TOLERANCE ? a : eval_scaled(a, 1.0 / length);
}
// P x: the point moved by the placement; R x: the vector turned by its rotation alone.
EvalVec eval_place(const double matrix[16], const EvalVec& x) {
    // Column-major storage puts row i of column j at 4 * j + i, so elements 12 to 14 are added
    // once as the translation, before the rotated components.
    EvalVec out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = matrix[EVAL_MATRIX_TRANSLATION + i];
        for (std::size_t j = 0; j < 3; ++j) out[i] += matrix[4 * j + i] * x[j];
    }
    return out;
}
// Leaves out the translation, so it suits directions and tangents; a position passed through here
// would lose the placement's shift.
EvalVec eval_turn(const double matrix[16], const EvalVec& x) {
    EvalVec out{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) out[i] += matrix[4 * j + i] * x[j];
    return out;
}

// A double fills two words of the object, so the three coordinates go to word, word + 2 and word +
// 4.
void eval_point_set(persistent_object* item, std::int32_t word, const EvalVec& point) {
    for (std::int32_t k = 0; k < 3; ++k)
        object_double_set(item, word + 2 * k, point[static_cast<std::size_t>(k)]);
}

// The curve evaluators of the entities (those that make none left out); freed by the owner.
struct EvalCurves {
    std::vector<curve_evaluator*> list;
    // Entities without an evaluator are skipped, so an index into list need not match the index
    // into entities. The array is read only here and may be freed once the constructor returns.
    EvalCurves(const entity_tag* entities, std::int32_t count) {
        for (std::int32_t k = 0; k < count; ++k)
            if (curve_evaluator* made = curve_evaluator_create(entities[k])) list.push_back(made);
    }
    ~EvalCurves() {
        for (curve_evaluator* evaluator : list) curve_evaluator_free(evaluator);
    }
    // A copy would hold the same evaluator pointers, and both destructors would free them.
    EvalCurves(const EvalCurves&) = delete;
    EvalCurves& operator=(const EvalCurves&) = delete;
};

// Evaluates the position alone (order 0) at the start of the parameter range. The placement is not
// applied here; solid_feature_evaluate applies it to the result.
EvalVec eval_start(curve_evaluator* evaluator) {
    curve_eval_result result{};
    curve_evaluate(evaluator, /*order=*/0, evaluator->start, &result);
    return {result.values[0], result.values[1], result.values[2]};
}

// Whether the curve lies in a plane perpendicular to the direction: a line along it nowhere, an
// arc with both its axes across it.
bool eval_curve_across(const curve_evaluator* evaluator, const EvalVec& direction) {
    // Only the axis is normalised, so the caller must pass a unit direction for the 1e-6 limit to
    // act on the cosine between the two. A zero axis has dot product 0 and counts as across.
    const auto across = [&](const double axis[3]) {
        return std::fabs(eval_dot(eval_unit(eval_vec(axis)), direction)) <=
               SOLID_HANDLE_NORMAL_TOLERANCE;
    };
    if (evaluator->kind == 3) {
        const auto* line = static_cast<const curve_line_data*>(evaluator->data);
        return across(line->direction);
    }
    // The arc's two axes span its plane, so the plane is perpendicular to the direction only when
    // both are; one alone would also accept a tilted arc.
    if (evaluator->kind == 5) {
        const auto* arc = static_cast<const curve_arc_data*>(evaluator->data);
        return across(arc->u) && across(arc->v);
    }
    // Curves of other kinds never qualify, so a profile made only of them gets no taper handle.
    return false;
}

// The taper handle (item 2) on the profile curve nearest the viewer whose plane is across the
// stored direction: false when no curve qualifies.
bool eval_taper_place(persistent_object* item, const EvalCurves& curves, const double matrix[16],
                      const EvalVec& stored, const EvalVec& view, const EvalVec& axis,
                      double distance, double angle, double size) {
    double nearest = SOLID_EXTREME_START;
    EvalVec on_curve{}, along{};
    bool found = false;
    for (curve_evaluator* evaluator : curves.list) {
        // The test uses the unplaced curve data and the unplaced stored direction, so both are in
        // the same coordinates. The placement is applied only to the curves that pass.
        if (!eval_curve_across(evaluator, eval_unit(stored))) continue;
        curve_eval_result result{};
        // Order 1 gives the position in values 0 to 2 and the first derivative in values 3 to 5.
        // With the fraction 0.5, the side from (0, 5, 0) to (0, 0, 0) is evaluated at (0, 2.5, 0).
        curve_evaluate(evaluator, /*order=*/1,
                       evaluator->start + evaluator->span * SOLID_HANDLE_CURVE_FRACTION, &result);
        const EvalVec position = eval_place(matrix, eval_vec(result.values));
        const double measure = eval_dot(view, position);
        // Keeps the smallest measure; on a tie the earlier curve stays.
        if (measure >= nearest) continue;
        nearest = measure;
        on_curve = position;
        along = eval_turn(matrix, eval_vec(result.values + 3));
        found = true;
    }
    if (!found) return false;
    const EvalVec shifted = eval_add(on_curve, eval_scaled(axis, distance));
    // The normal's sign follows the curve's sense: for axis z, a side running along -y gives +x,
    // and the same side reversed gives -x. The arc leg then leans the other way.
    const EvalVec normal = eval_unit(eval_cross(axis, along));
    // For a unit axis h is minus the distance, so the anchor below falls back onto the curve
    // point. The caller replaces near-zero distances first, which keeps h away from 0.
    const double h = eval_dot(axis, on_curve) - eval_dot(axis, shifted);
    const EvalVec anchor = eval_add(shifted, eval_scaled(axis, h));
    const double phi = angle * SOLID_OP_ANGLE_FACTOR;
    const EvalVec leg =
        eval_sub(eval_scaled(axis, std::cos(phi)), eval_scaled(normal, std::sin(phi)));
    eval_point_set(item, EVALUATOR_INPUT_ANCHOR, anchor);
    // With size 20 and distance 30, h is -30: the end point is the shifted point, 30 along the
    // axis, and subtracting leg * h puts the arc point 30 along the leg.
    if (size <= std::fabs(h)) {
        eval_point_set(item, EVALUATOR_INPUT_END, shifted);
        eval_point_set(item, EVALUATOR_INPUT_ARC, eval_sub(anchor, eval_scaled(leg, h)));
        return true;
    }
    // The short case takes the handle size with the sign of h. With size 20 and distance 10, h is
    // -10 and r is -20, so both legs are 20 long and run against the axis.
    const double r = h < 0.0 ? -size : size;
    eval_point_set(item, EVALUATOR_INPUT_END, eval_add(anchor, eval_scaled(axis, r)));
    eval_point_set(item, EVALUATOR_INPUT_ARC, eval_add(anchor, eval_scaled(leg, r)));
    return true;
}

// A null result means the sub-kind shows no handles; solid_feature_evaluate then returns 0 before
// it declares anything. A new sub-kind with handles needs a table here.
const evaluator_input_descriptor* eval_inputs_of(std::int32_t sub_kind) {
    if (sub_kind >= 101 && sub_kind <= 103) return eval_sweep_inputs;
    if (sub_kind == 201) return eval_turn_inputs;
    if (sub_kind == 400) return eval_tube_inputs;
    return nullptr;
}

}  // namespace

// The outputs are cleared first, so callers can test *entities for null whatever the status. A
// non-null array belongs to the caller.
void body_record_entities_mapped(std::int32_t which, persistent_object* node, std::uint8_t* flag,
                                 std::int32_t* count, entity_tag** entities, message_code* status) {
    *flag = 0;
    *count = 0;
    *entities = nullptr;
    *status = 0;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* second = object_ref(definition, SOLID_SECOND_BODY);
    persistent_object* first = object_ref(definition, SOLID_FIRST_BODY);
    std::int32_t list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    // The second record is read before the first, which gives the order promised for
    // SOLID_BODY_RECORDS_BOTH; swapping the two steps would change it.
    if (which == SOLID_BODY_RECORDS_SECOND || which == SOLID_BODY_RECORDS_BOTH)
        body_entities_by_kind(BODY_CODE_ALL, second, &list);
    if (which == SOLID_BODY_RECORDS_FIRST || which == SOLID_BODY_RECORDS_BOTH)
        body_entities_by_kind(BODY_CODE_ALL, first, &list);
    if (which == SOLID_BODY_RECORDS_FIRST && first != nullptr)
        *flag = (object_word(first, BODY_RECORD_FLAGS) & SOLID_BODY_RECORD_REVERSED) != 0 ? 1 : 0;
    body_entities_map(list, node, count, entities, status);
    kernel_wrapper_086(list);
}

// Since direction[k] = -t[j] and direction[j] = t[k], the dot product with t cancels. Taking the
// largest component for k keeps the result from vanishing for a unit tangent. The two arrays must
// not overlap, because direction is cleared before the tangent is read.
void tangent_perpendicular(const double tangent[3], double direction[3]) {
    std::size_t k = std::fabs(tangent[1]) > std::fabs(tangent[0]) ? 1 : 0;
    if (std::fabs(tangent[2]) > std::fabs(tangent[k])) k = 2;
    const std::size_t j = (k + 1) % 3;
    direction[0] = direction[1] = direction[2] = 0.0;
    direction[k] = -tangent[j];
    direction[j] = tangent[k];
}

// Declares the inputs, finds the feature's axis and the profile's extreme point in placed
// coordinates, then writes each handle's anchor, end and arc points. The taper handle comes last,
// because it reuses the curve evaluators and the adjusted first distance.
std::int32_t solid_feature_evaluate(persistent_object* node, const evaluator_context* context,
                                    std::int32_t* slots, std::int32_t* status) {
    // The inner statuses stay here: the caller's status word is always 0.
    *status = 0;
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    double angle = 0.0, origin[3] = {}, direction[3] = {};
    persistent_object* taper = nullptr;
    const std::int32_t n =
        solid_feature_frame_and_angle(node, &angle, origin, direction, &taper) == 1 ? 1 : 0;
    const evaluator_input_descriptor* inputs = eval_inputs_of(sub_kind);
    if (inputs == nullptr) return 0;
    const std::int32_t declared = evaluator_inputs_declare(node, inputs, n + 2, slots);
    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    double values[2] = {};
    persistent_object* objects[2] = {};
    (void)solid_feature_value_pair_get(node, values, objects);
    // A zero or negative scale falls back to 1, which avoids a division by zero. Dividing by the
    // scale keeps the handle's size on the screen: at scale 2 the 20 units become 10 model units.
    const double scale = context->scale > 0.0 ? context->scale : 1.0;
    const double size = SOLID_HANDLE_SIZE / scale;
    const double length = size * SOLID_HANDLE_LENGTH_FACTOR;
    const bool group2 = solid_sub_kind_is_group2(sub_kind);

    std::uint8_t reversed = 0;
    std::int32_t count = 0;
    entity_tag* entities = nullptr;
    message_code inner = 0;
    if (sub_kind == 400) {
        body_record_entities_mapped(SOLID_BODY_RECORDS_FIRST, node, &reversed, &count, &entities,
                                    &inner);
        // A tube needs at least one path curve, because entities[0] is read next; an empty path
        // therefore ends the evaluation just as a failed mapping does.
        if (inner != 0 || count == 0) {
            if (entities != nullptr) mem_free(entities);
            return 0;
        }
        curve_end_record start{}, end{};
        (void)curve_ends_with_tangents(entities[0], &start, &end);
        const EvalVec tangent = eval_unit(eval_vec(reversed != 0 ? end.tangent : start.tangent));
        // The result need not have length 1: the tangent (0.1, -0.9, 0.2) gives (0, -0.2, -0.9).
        // It is normalised when axis is computed below.
        tangent_perpendicular(tangent.data(), direction);
        count = 1;  // the tube's handles measure from its first path curve only
    } else {
        body_record_entities_mapped(SOLID_BODY_RECORDS_SECOND, node, &reversed, &count, &entities,
                                    &inner);
        if (inner != 0) return 0;
        std::uint32_t edge = 0;
        (void)feature_frame_get(node, &edge, origin, direction, &inner);
        if (inner != 0) {
            if (entities != nullptr) mem_free(entities);
            return 0;
        }
    }
    // The stored direction is kept unplaced for the taper handle's test on the raw curves; axis
    // and centre carry the placement and serve the handle points.
    const EvalVec stored = eval_vec(direction);
    const EvalVec axis = eval_unit(eval_turn(matrix, stored));
    const EvalVec centre = eval_place(matrix, eval_vec(origin));
    const EvalVec view = eval_vec(context->first_axis);

    persistent_object* items[3] = {};
    // items[2] stays null when there is no taper, so later steps must test each item before
    // writing to it.
    for (std::int32_t k = 0; k < n + 2; ++k) {
        items[k] = evaluator_input_at(slots, k);
        if (items[k] != nullptr) object_barrier(items[k]);
    }
    for (std::int32_t k = 0; k < 2; ++k)
        if (items[k] != nullptr) object_ref_set(items[k], EVALUATOR_INPUT_VALUE, objects[k]);
    if (n == 1 && items[2] != nullptr) object_ref_set(items[2], EVALUATOR_INPUT_VALUE, taper);

    // The profile's extreme point: nearest the viewer along the view vector, or, for a turn,
    // farthest from its axis.
    const EvalCurves curves(entities, count);
    // The evaluators are already made, so the tag array can go. The evaluators themselves live
    // until the function returns, as eval_taper_place walks them again.
    if (entities != nullptr) mem_free(entities);
    // The largest measure wins and a tie keeps the earlier curve: with the view along x, the
    // rectangle's starts (10, 0, 0) and (10, 5, 0) both measure 10 and the first is used. Without
    // evaluators the extreme point stays at zero.
    double best = -SOLID_EXTREME_START;
    EvalVec extreme{};
    for (curve_evaluator* evaluator : curves.list) {
        const EvalVec x = eval_place(matrix, eval_start(evaluator));
        const EvalVec offset = eval_sub(x, centre);
        // Removing the part along the unit axis leaves the offset from the axis itself. For an
        // axis along y through (-5, 0, 0), the start (10, 5, 0) has offset (15, 5, 0) and across
        // (15, 0, 0).
        const EvalVec across = eval_sub(offset, eval_scaled(axis, eval_dot(offset, axis)));
        // The squared distance orders the points as the distance would, so a turn needs no square
        // root.
        const double measure = group2 ? eval_dot(across, across) : eval_dot(view, x);
        if (measure <= best) continue;
        best = measure;
        extreme = x;
    }
    double first = values[0], second = values[1];
    // The comparison uses the absolute value, so 0 and -1e-7 both become +1e-4, while a larger
    // negative value keeps its sign and its handle points backwards.
    if (std::fabs(first) < SOLID_HANDLE_SMALL_VALUE) first = SOLID_HANDLE_MIN_VALUE;
    if (std::fabs(second) < SOLID_HANDLE_SMALL_VALUE) second = SOLID_HANDLE_MIN_VALUE;

    if (group2) {
        // Two angular handles about the axis; the leg r turned by theta is
        // r cos theta + (D x r) sin theta.
        const EvalVec foot =
            eval_add(centre, eval_scaled(axis, eval_dot(eval_sub(extreme, centre), axis)));
        // The leg is perpendicular to the axis, which the rotation formula above relies on: it has
        // no term for a component along the axis.
        const EvalVec leg = eval_sub(extreme, foot);
        const auto turned = [&](const EvalVec& r, double theta) {
            return eval_add(eval_scaled(r, std::cos(theta)),
                            eval_scaled(eval_cross(axis, r), std::sin(theta)));
        };
        const EvalVec lift = eval_scaled(view, length * SOLID_HANDLE_FIRST_OFFSET);
        // Each row holds anchor, end and arc point. With a leg of 15 and angles of 90 and 45
        // degrees, the first handle has legs of 15 and the second legs of 7.5, so the two do not
        // overlap at full length.
        const EvalVec points[2][3] = {
            {foot, extreme, eval_add(foot, turned(leg, first * SOLID_OP_ANGLE_FACTOR))},
            {foot, eval_add(foot, eval_scaled(leg, SOLID_HANDLE_LEG_FACTOR)),
             eval_add(foot, eval_scaled(turned(leg, second * SOLID_OP_ANGLE_FACTOR),
                                        SOLID_HANDLE_LEG_FACTOR))}};
        for (std::size_t k = 0; k < 2; ++k) {
            if (items[k] == nullptr) continue;
            eval_point_set(items[k], EVALUATOR_INPUT_ANCHOR, eval_add(points[k][0], lift));
            eval_point_set(items[k], EVALUATOR_INPUT_END, eval_add(points[k][1], lift));
            eval_point_set(items[k], EVALUATOR_INPUT_ARC, eval_add(points[k][2], lift));
        }
    } else {
        // Two linear handles along the axis, lifted towards the viewer.
        const EvalVec anchors[2] = {
            eval_add(extreme, eval_scaled(view, length * SOLID_HANDLE_FIRST_OFFSET)),
            eval_add(extreme, eval_scaled(view, length * SOLID_HANDLE_SECOND_OFFSET))};
        // Both handles run along the same axis from the same profile point, so only their
        // different offsets along the view keep them apart: 10 and 20 at scale 1.
        const double along[2] = {first, second};
        for (std::size_t k = 0; k < 2; ++k) {
            if (items[k] == nullptr) continue;
            eval_point_set(items[k], EVALUATOR_INPUT_ANCHOR, anchors[k]);
            eval_point_set(items[k], EVALUATOR_INPUT_END,
                           eval_add(anchors[k], eval_scaled(axis, along[k])));
        }
    }
    // The call in the condition also places the handle. Only when no curve qualifies is the item
    // switched off; it stays declared and counted, so the returned number does not change.
    if (n == 1 && items[2] != nullptr &&
        !eval_taper_place(items[2], curves, matrix, stored, view, axis, first, angle, size))
        object_word_set(items[2], EVALUATOR_INPUT_STATE, evaluator_state_off);
    return declared;
}

// Fills the stored frame first and replaces only the origin, for sub-kinds 101 to 103. The
// direction is always the stored one, and other sub-kinds return with the frame as read.
void feature_frame_extreme_get(persistent_object* node, double origin[3], double direction[3]) {
    std::uint32_t edge = 0;
    message_code status = 0;
    (void)feature_frame_get(node, &edge, origin, direction, &status);
    const std::int32_t sub_kind = solid_feature_sub_kind(node);
    if (sub_kind < 101 || sub_kind > 103) return;
    evaluator_context context{};
    evaluator_context_current_get(&context);
    const EvalVec view = eval_vec(context.first_axis);
    std::uint8_t flag = 0;
    std::int32_t count = 0;
    entity_tag* entities = nullptr;
    message_code mapped = 0;
    body_record_entities_mapped(SOLID_BODY_RECORDS_SECOND, node, &flag, &count, &entities, &mapped);
    // A failed mapping counts as no curves; the loop then finds nothing and the stored origin
    // stays.
    const EvalCurves curves(entities, mapped == 0 ? count : 0);
    if (entities != nullptr) mem_free(entities);
    double best = -SOLID_EXTREME_START;
    for (curve_evaluator* evaluator : curves.list) {
        const EvalVec position = eval_start(evaluator);
        const double measure = eval_dot(view, position);
        if (measure <= best) continue;
        best = measure;
        for (std::size_t k = 0; k < 3; ++k) origin[k] = position[k];
    }
}

// With flag 0 the point, foot and result are in model units; otherwise all are in kernel units.
// With factors 0.5 and 2, the point (1, 0.5, 0.5) becomes (2, 1, 1); a block face at x = 6 is 4
// away there, which is returned as 2.
double point_entity_distance(std::int32_t flag, const double point[3], kernel_tag entity,
                             double foot[3]) {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double factor = flag != 0 ? 1.0 : to_kernel;
    const double at[3] = {point[0] * factor, point[1] * factor, point[2] * factor};
    const double no_direction[3] = {};
    std::int32_t hits = 0, points = 0, parameters = 0;
    double parameter[2] = {}, position[3] = {};
    (void)kernel_ignore_errors(KERNEL_MISSED, 0);
    const std::int32_t error = kernel_wrapper_021(at, entity, 0, nullptr, nullptr, no_direction,
                                                  &hits, &points, &parameters, parameter, position);
    // The lists are released before the error test so that the failing path drops them too.
    for (std::int32_t* list : {&hits, &points, &parameters}) solid_op_tag_delete(list);
    // Failure is reported as the far distance, unscaled, and foot is left untouched. Callers
    // compare against this constant before they use the foot.
    if (error != 0) return SOLID_OP_FAR_DISTANCE;
    const EvalVec gap = eval_sub(eval_vec(position), eval_vec(at));
    const double back = flag != 0 ? 1.0 : from_kernel;
    if (foot != nullptr)
        for (std::int32_t k = 0; k < 3; ++k) foot[k] = position[k] * back;
    return std::sqrt(eval_dot(gap, gap)) * back;
}

void nearest_entity_find(std::int32_t flag, const double point[3], std::int32_t count,
                         const kernel_tag* entities, std::int32_t* index, kernel_tag* entity) {
    *index = -1;
    *entity = 0;
    // Starting at the far distance rules out both unreachable entities and those at or beyond it,
    // which leaves index -1 and entity 0. The limit applies in the units chosen by flag.
    double best = SOLID_OP_FAR_DISTANCE;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!solid_op_tag_live(entities[k])) continue;
        const double distance = point_entity_distance(flag, point, entities[k], nullptr);
        // The strict improvement keeps the earlier entity when two are equally near.
        if (distance >= best) continue;
        best = distance;
        *index = k;
        *entity = entities[k];
    }
}

// A point at or beyond the far distance is left alone as well, since that distance cannot be told
// from a failure.
void engine_plane_point_adjust(kernel_tag plane, double point[3]) {
    double foot[3] = {};
    if (point_entity_distance(0, point, plane, foot) < SOLID_OP_FAR_DISTANCE)
        for (std::int32_t k = 0; k < 3; ++k) point[k] = foot[k];
}

std::int32_t feature_point_get(persistent_object* link, kernel_tag entity, double point[3],
                               double*) {
    if (link == nullptr) return 0;
    kernel_tag reached = 0;
    double direction[3] = {}, first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0, status = 0;
    point_node_eval(&link, &reached, point, direction, &first_size, &second_size, &kind, &status);
    if (status != 0) return 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // The evaluated point is converted to model units before the plane correction, which expects
    // them. It is written even when the kind is not a plane and 0 is returned, so callers must go
    // by the result.
    for (std::int32_t k = 0; k < 3; ++k) point[k] *= from_kernel;
    if (kind != KERNEL_PLANE) return 0;
    if (solid_op_tag_live(entity)) engine_plane_point_adjust(entity, point);
    return 1;
}

bool link_end_is_surface(persistent_object* link) {
    kernel_tag reached = 0;
    double point[3] = {}, direction[3] = {}, first_size = 0.0, second_size = 0.0;
    std::int32_t kind = 0, status = 0;
    point_node_eval(&link, &reached, point, direction, &first_size, &second_size, &kind, &status);
    // The range test relies on the surface kinds being numbered without gaps from KERNEL_PLANE to
    // KERNEL_TORUS.
    return status == 0 && kind >= KERNEL_PLANE && kind <= KERNEL_TORUS;
}

void engine_angle_step(std::int32_t list, double angle, const double point[3],
                       const double direction[3], std::int32_t* result, std::int32_t* status,
                       std::int32_t* error) {
    taper_kernel_call(list, angle, point, direction, result, status, error);
}

// Turns the collected side faces about the stored frame's plane. A feature outside group 1 or an
// angle below the tolerance leaves status 0 with nothing changed; missing links are reported as
// SOLID_ANGLE_NO_LINKS.
void solid_feature_angle_apply(persistent_object* node, message_code* status) {
    *status = 0;
    if (!solid_feature_is_group1(node)) return;
    const double angle = solid_feature_angle_value(node);
    if (std::fabs(angle) < SOLID_ANGLE_TOLERANCE) return;
    std::int32_t count = 0;
    persistent_object* links[2] = {};
    kernel_tag entities[2] = {};
    solid_feature_angle_links(node, &count, links, entities);
    if (count == 0) {
        *status = SOLID_ANGLE_NO_LINKS;
        return;
    }
    // The faces to turn: those of the node's own children outside both edge slots.
    const auto slot_of = [](const persistent_object* link) {
        // A missing edge link gives -1, so it does not match a child with an ordinary slot number.
        return link == nullptr ? -1 : static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    };
    // The list is made only after the early returns, which therefore have nothing to release.
    std::int32_t list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_TAGS, &list);
    for (const std::uint32_t child : object_list_payloads(object_word(node, MODEL_NODE_CHILDREN))) {
        persistent_object* link = object_at(child);
        if (link == nullptr || link_is_two_ended(link) || object_ref(link, LINK_END_NODE) != node)
            continue;
        const std::int32_t slot = slot_of(link);
        // If the edge links have slots 1 and 2, a child in slot 3 is collected, while every child
        // sharing slot 1 or 2 is passed over, not just the edge links themselves.
        if (slot == slot_of(links[0]) || slot == slot_of(links[1])) continue;
        kernel_tag face = node_reference_get(link);
        if (solid_op_tag_live(face)) (void)kernel_list_tags_add_checked(list, 0, 1, &face);
    }
    // With no live face the kernel is not called and the status stays 0.
    if (!solid_op_list_words(list).empty()) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        double origin[3], direction[3];
        solid_stored_frame_get(definition, origin, direction);
        std::int32_t result = 0, answer = 0, error = 0;
        engine_angle_step(list, angle, origin, direction, &result, &answer, &error);
        *status = kernel_outcome_code(error, answer, KERNEL_CHECK_OK);
        // This step takes both the list and the result piece, so it must come before either is
        // deleted.
        if (*status != 0) kernel_body_pair_op(list, result, origin, direction);
        solid_op_tag_delete(&result);
    }
    solid_op_tag_delete(&list);
}
