// The evaluators of the point-and-direction bodies (body_def_1 to body_def_5): one frame from
// the placed point and the two directions of the definition, the two lengths every class shows,
// the class's extra items and the depth when it is declared.
#include <cmath>
#include <cstdint>

#include "archive/entries.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_members.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/features.h"
#include "services/features/node_results.h"

namespace {

using namespace evaluator_constants;

// Definition words every class reads.
constexpr std::int32_t BODY_POINT = 0;             // the point source (a kernel point or vertex)
constexpr std::int32_t BODY_FIRST_DIRECTION = 3;   // words 3 to 5
constexpr std::int32_t BODY_SECOND_DIRECTION = 6;  // words 6 to 8
constexpr std::int32_t BODY_FIRST_VALUE = 9;       // items 0 and 1: words 9 and 10
constexpr std::int32_t BODY_EXTRA_VALUE = 11;      // the extra items' values from word 11 on

// A class: its extra items, its depth word and the rule of its mode word.
struct body_form {
    std::int32_t extras;      // items after the first two
    std::int32_t depth_word;  // the depth value object
    std::int32_t mode_word;
    bool mode_as_double;  // body_def_4 compares its mode word as a double with its mode constant
    const point_direction_constants* constants;
};
constexpr body_form body_def_1_form{1, 12, 13, false, &body_def_1_constants};
constexpr body_form body_def_2_form{2, 13, 14, false, &body_def_2_constants};
constexpr body_form body_def_3_form{1, 12, 13, false, &body_def_3_constants};
constexpr body_form body_def_4_form{0, 11, 12, true, &body_def_4_constants};
constexpr body_form body_def_5_form{0, 11, 12, false, &body_def_5_constants};

// The shared frame and the values read for the items.
struct body_frame {
    evaluator_vec origin;  // O: the point in model coordinates
    evaluator_vec w;       // W: the second direction, placed
    evaluator_vec d;       // D: the first direction placed and reversed
    evaluator_vec s;       // S = D x W
    evaluator_vec f1, f2;  // the ends of the depth along W
    double values[4];      // v_0 .. v_3
    double depth;
};

bool depth_declared(const persistent_object* definition, const body_form& form) {
    const std::uint32_t mode = object_word(definition, form.mode_word);
    if (form.mode_as_double) return static_cast<double>(mode) == BODY_DEF_4_MODE;
    return mode == 1;
}

// Sets the value references of the count items, reads the point and the directions and builds
// the frame. False, with *status set, when a read fails.
bool body_frame_build(persistent_object* node, const body_form& form, persistent_object** items,
                      std::int32_t count, body_frame* frame, std::int32_t* status) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const std::int32_t values = 2 + form.extras;
    for (std::int32_t k = 0; k < values; ++k) {
        evaluator_item_value_set(items[k], object_ref(definition, BODY_FIRST_VALUE + k));
        frame->values[k] = evaluator_item_value(items[k]);
    }
    persistent_object* depth = evaluator_value_object(definition, form.depth_word);
    if (count > values) evaluator_item_value_set(items[values], depth);
    frame->depth = depth == nullptr ? 0.0 : param_value_get(depth);

    double o[3] = {}, w[3] = {}, u[3] = {};
    point_value_read(static_cast<kernel_tag>(object_word(definition, BODY_POINT)), o, status);
    if (*status != 0) return false;
    param_vector_get(&object_words(definition)[BODY_SECOND_DIRECTION], w, status);
    if (*status != 0) return false;
    param_vector_get(&object_words(definition)[BODY_FIRST_DIRECTION], u, status);
    if (*status != 0) return false;

    const point_direction_constants& c = *form.constants;
    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    frame->origin = evaluator_placed_point(matrix, from_kernel * evaluator_vec{o[0], o[1], o[2]});
    frame->w = evaluator_normalised(evaluator_placed_vector(matrix, {w[0], w[1], w[2]}), c.tol);
    frame->d =
        -1.0 * evaluator_normalised(evaluator_placed_vector(matrix, {u[0], u[1], u[2]}), c.tol);
    frame->s = evaluator_normalised(evaluator_cross(frame->d, frame->w), c.tol);
    frame->f1 = frame->origin + (frame->depth * c.c1) * frame->w;
    frame->f2 = frame->origin + (frame->depth * c.c2) * frame->w;
    return true;
}

// The first two lengths and the depth every class shows.
void common_items_set(const body_form& form, const body_frame& f, persistent_object** items,
                      std::int32_t count) {
    const point_direction_constants& c = *form.constants;
    const double v0 = f.values[0];
    const evaluator_vec g = f.f1 + (v0 * c.c1) * f.w;
    const evaluator_vec first = g + (v0 * c.c2) * f.s;
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_ANCHOR, first);
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_END, g + (v0 * c.c1) * f.s);
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_ANCHOR, first);
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_END, first + f.values[1] * f.d);
    if (count > 2 + form.extras) {
        persistent_object* depth = items[2 + form.extras];
        evaluator_item_point_set(depth, EVALUATOR_INPUT_ANCHOR, f.f1);
        evaluator_item_point_set(depth, EVALUATOR_INPUT_END, f.f2);
    }
}

// Runs the common part for the class: answers false when the frame could not be built.
template <typename Extras>
void body_evaluate(persistent_object* node, std::int32_t* slots, std::int32_t* status,
                   const body_form& form, Extras&& extras) {
    object_assert_class(node, model_node_class());
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) return;
    const std::int32_t count = 2 + form.extras + (depth_declared(definition, form) ? 1 : 0);
    persistent_object* items[5] = {};
    evaluator_items_by_index(slots, count, items);
    body_frame frame{};
    if (!body_frame_build(node, form, items, count, &frame, status)) return;
    common_items_set(form, frame, items, count);
    extras(frame, items);
}

}  // namespace

void body_def_1_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                         std::int32_t* status) {
    body_evaluate(
        node, slots, status, body_def_1_form, [](const body_frame& f, persistent_object** items) {
            persistent_object* angle_item = items[2];
            const double a = f.values[2] * k_angle;
            const double tangent = std::tan(a);
            // A right angle's leg is finite; an angle of 0 or 180 degrees has none: its value only.
            if (!std::isfinite(tangent) || std::abs(tangent) < tol_tangent) {
                evaluator_item_state_set(angle_item, evaluator_state_value_only);
                return;
            }
            const double v0 = f.values[0], v1 = f.values[1];
            const evaluator_vec h = v1 * f.d + (v1 / tangent) * f.s;
            const evaluator_vec anchor = f.f2 + (v0 * body_def_1_constants.c1) * f.w + h;
            evaluator_item_point_set(angle_item, EVALUATOR_INPUT_ANCHOR, anchor);
            evaluator_item_point_set(angle_item, EVALUATOR_INPUT_END, anchor - std::sin(a) * h);
            evaluator_item_point_set(angle_item, EVALUATOR_INPUT_ARC, anchor - v1 * f.s);
        });
}

void body_def_2_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                         std::int32_t* status) {
    body_evaluate(
        node, slots, status, body_def_2_form, [](const body_frame& f, persistent_object** items) {
            const point_direction_constants& c = body_def_2_constants;
            const double v2 = f.values[2];
            const evaluator_vec g2 = f.f2 + (v2 * c.c2) * f.w + f.values[1] * f.d;
            const evaluator_vec anchor = g2 + (v2 * c.c2) * f.s;
            evaluator_item_point_set(items[2], EVALUATOR_INPUT_ANCHOR, anchor);
            evaluator_item_point_set(items[2], EVALUATOR_INPUT_END, g2 + (v2 * c.c1) * f.s);
            evaluator_item_point_set(items[3], EVALUATOR_INPUT_ANCHOR, anchor);
            evaluator_item_point_set(items[3], EVALUATOR_INPUT_END, anchor + f.values[3] * f.d);
        });
}

void body_def_3_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                         std::int32_t* status) {
    body_evaluate(
        node, slots, status, body_def_3_form, [](const body_frame& f, persistent_object** items) {
            const point_direction_constants& c = body_def_3_constants;
            const double v0 = f.values[0], v1 = f.values[1], v2 = f.values[2];
            const evaluator_vec anchor =
                f.f2 + (v0 * c.c1) * f.w + (v1 - v2) * f.d + (v0 * c.c2 - v2) * f.s;
            evaluator_item_point_set(items[2], EVALUATOR_INPUT_ANCHOR, anchor);
            evaluator_item_point_set(items[2], EVALUATOR_INPUT_END,
                                     anchor + (std::sqrt(c.c3) * v2 * c.c2) * (f.d - f.s));
        });
}

// The two simplest classes hold the definition record to the definition schema first.
void body_def_4_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                         std::int32_t* status) {
    persistent_object* definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    object_assert_class(definition, definition_root_class());
    if (node != nullptr) object_barrier(node);
    if (definition != nullptr) object_barrier(definition);
    body_evaluate(node, slots, status, body_def_4_form,
                  [](const body_frame&, persistent_object**) {});
}

void body_def_5_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                         std::int32_t* status) {
    persistent_object* definition = node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    object_assert_class(definition, definition_root_class());
    if (node != nullptr) object_barrier(node);
    if (definition != nullptr) object_barrier(definition);
    body_evaluate(node, slots, status, body_def_5_form,
                  [](const body_frame&, persistent_object**) {});
}
