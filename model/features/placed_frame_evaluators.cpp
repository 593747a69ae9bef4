// The evaluators of the placed-frame bodies: body_def_6 (a hole with a cone, six items) and
// body_def_7 (a hole with a step, four items). Some items stand off the body by a screen-sized
// length, and body_def_6 turns its two side directions to face the viewer.
#include <cmath>
#include <cstdint>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/features.h"

namespace {

using namespace evaluator_constants;

// Definition words: the point source, the direction (and body_def_6's second direction).
constexpr std::int32_t PLACED_POINT = 0;
constexpr std::int32_t PLACED_DIRECTION = 3;         // words 3 to 5
constexpr std::int32_t PLACED_SECOND_DIRECTION = 6;  // body_def_6: words 6 to 8
// The value words in item order; the word read through a parameter node.
constexpr std::int32_t body_def_6_values[6] = {9, 10, 11, 12, 13, 14};
constexpr std::int32_t BODY_DEF_6_THROUGH_PARAMETER = 11;
constexpr std::int32_t body_def_7_values[4] = {6, 7, 8, 9};
constexpr std::int32_t BODY_DEF_7_THROUGH_PARAMETER = 7;

evaluator_vec placed_vec(const double v[3]) {
    return {v[0], v[1], v[2]};
}

// Sets the value references of the items in order; answers the values shown.
template <std::size_t N>
void values_set(const persistent_object* definition, const std::int32_t (&words)[N],
                std::int32_t through_parameter, persistent_object** items, double* values) {
    for (std::size_t k = 0; k < N; ++k) {
        persistent_object* value = words[k] == through_parameter
                                       ? evaluator_value_object(definition, words[k])
                                       : object_ref(definition, words[k]);
        evaluator_item_value_set(items[k], value);
        values[k] = evaluator_item_value(items[k]);
    }
}

// O and u: the placed point in model coordinates and the placed unit direction. False, with the
// read's status, when a read fails.
bool placed_point_and_direction(persistent_object* definition, const double matrix[16],
                                evaluator_vec* o, evaluator_vec* u, std::int32_t* status) {
    double point[3] = {}, direction[3] = {};
    matrix4_apply_point(matrix, static_cast<kernel_tag>(object_word(definition, PLACED_POINT)),
                        point, status);
    if (*status != 0) return false;
    matrix4_apply_vector(matrix, &object_words(definition)[PLACED_DIRECTION], direction, status);
    if (*status != 0) return false;
    *o = placed_vec(point);
    *u = placed_vec(direction);
    return true;
}

// A view without a scale shows the model at its own size.
double screen_offset(const evaluator_context* context, const placed_frame_constants& c) {
    const double scale = context->scale > 0.0 ? context->scale : 1.0;
    return handle_size / scale * c.k_screen;
}

// The direction turned to face the viewer: reversed (flag 1) when its part along the view's
// normal reaches the threshold.
evaluator_vec facing(const evaluator_vec& v, const evaluator_context* context, double threshold,
                     double* flag) {
    const bool towards = evaluator_dot(placed_vec(context->normal), v) >= threshold;
    *flag = towards ? 1.0 : 0.0;
    return towards ? -1.0 * v : v;
}

}  // namespace

void body_def_6_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status) {
    const placed_frame_constants& k = body_def_6_constants;
    object_assert_class(node, model_node_class());
    persistent_object* definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    persistent_object* items[6] = {};
    evaluator_items_by_index(slots, 6, items);
    double v[6] = {};
    values_set(definition, body_def_6_values, BODY_DEF_6_THROUGH_PARAMETER, items, v);
    const double a = v[0], b = v[1], c = v[2], f = v[3], e = v[4], g = v[5] * k_angle;
    const double t = std::tan(g) * c;

    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    evaluator_vec o{}, u{};
    if (!placed_point_and_direction(definition, matrix, &o, &u, status)) return;
    double second[3] = {};
    matrix4_apply_vector(matrix, &object_words(definition)[PLACED_SECOND_DIRECTION], second,
                         status);
    if (*status != 0) return;
    const evaluator_vec w = evaluator_normalised(placed_vec(second), k.tol);
    const evaluator_vec n = evaluator_normalised(evaluator_cross(u, w), k.tol);
    double f_w = 0.0, f_n = 0.0;
    const evaluator_vec w_shown = facing(w, context, k.k_face, &f_w);
    const evaluator_vec n_shown = facing(n, context, k.k_face, &f_n);
    const evaluator_vec q0 = o + (a * f_w * k.k_half) * w + (b * f_n * k.k_half) * n;
    const double s = screen_offset(context, k);

    const evaluator_vec a0 = q0 + s * n_shown;
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_ANCHOR, a0);
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_END, a0 + a * w_shown);
    const evaluator_vec a1 = q0 + s * u;
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_ANCHOR, a1);
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_END, a1 + b * n_shown);
    const evaluator_vec a2 = q0 + s * w_shown;
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_ANCHOR, a2);
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_END, a2 + c * u);
    const evaluator_vec a3 = o + f * w + (b - f) * n;
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_ANCHOR, a3);
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_END,
                             a3 + (f * std::sqrt(k.k_diag) * k.k_half) * (n - w));

    // The cone: along p from the axis; undefined when p vanishes or the cone is flat.
    const evaluator_vec p = c * u + t * w;
    const double p_length = evaluator_length(p);
    const double sine = std::sin(g * k.k_half + k.k_tilt);
    const evaluator_vec a5 = o + (b - f) * n;
    evaluator_item_point_set(items[5], EVALUATOR_INPUT_ANCHOR, a5);
    evaluator_item_point_set(items[5], EVALUATOR_INPUT_END, a5 + c * u);
    if (p_length <= k.tol) {
        evaluator_item_state_set(items[4], evaluator_state_value_only);
        evaluator_item_state_set(items[5], evaluator_state_value_only);
        return;
    }
    const evaluator_vec along = (1.0 / p_length) * p;
    evaluator_item_point_set(items[5], EVALUATOR_INPUT_ARC, a5 + c * along);
    if (std::abs(sine) <= k.tol) {
        evaluator_item_state_set(items[4], evaluator_state_value_only);
        return;
    }
    const evaluator_vec q = evaluator_normalised(w - along, k.tol);
    const evaluator_vec a4 =
        o + p + ((std::sqrt(k.k_diag) * k.k_a + k.k_b) * f) * (n + w) + (e / sine) * q;
    evaluator_item_point_set(items[4], EVALUATOR_INPUT_ANCHOR, a4);
    evaluator_item_point_set(items[4], EVALUATOR_INPUT_END, a4 - e * q);
}

void body_def_7_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status) {
    const placed_frame_constants& k = body_def_7_constants;
    object_assert_class(node, model_node_class());
    persistent_object* definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    persistent_object* items[4] = {};
    evaluator_items_by_index(slots, 4, items);
    double v[4] = {};
    values_set(definition, body_def_7_values, BODY_DEF_7_THROUGH_PARAMETER, items, v);
    const double a = v[0], c = v[1], e = v[2], g = v[3] * k_angle;
    const double t = std::tan(g) * c;

    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    evaluator_vec o{}, u{};
    if (!placed_point_and_direction(definition, matrix, &o, &u, status)) return;
    // The side: square to the direction and the view's normal, else the view's first axis.
    evaluator_vec r = evaluator_cross(u, placed_vec(context->normal));
    const double r_squared = evaluator_dot(r, r);
    if (r_squared < k.tol * k.tol)
        r = placed_vec(context->first_axis);
    else
        r = (1.0 / std::sqrt(r_squared)) * r;
    const double h = a * k.k_half;
    const double s = screen_offset(context, k);

    evaluator_item_point_set(items[0], EVALUATOR_INPUT_ANCHOR, o + h * r);
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_END, o - h * r);
    const evaluator_vec a1 = o + (s + h) * r;
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_ANCHOR, a1);
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_END, a1 + c * u);
    const evaluator_vec p = evaluator_normalised(t * r + c * u, k.tol);
    const evaluator_vec a3 = o + (a * k.k_side) * r;
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_ANCHOR, a3);
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_END, a3 + c * u);
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_ARC, a3 + c * p);

    const double sine = std::sin(g * k.k_half + k.k_tilt);
    if (std::abs(sine) <= k.tol) {
        evaluator_item_state_set(items[2], evaluator_state_value_only);
        return;
    }
    const evaluator_vec p0 = o + (h - t) * r + c * u;
    const evaluator_vec d = evaluator_normalised(t * r - c * u, k.tol);
    const evaluator_vec q = evaluator_normalised(d - r, k.tol);
    const evaluator_vec a2 = p0 + (e / sine) * q;
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_ANCHOR, a2);
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_END, a2 - e * q);
}
