// The evaluators of values that sit on the node's kernel body: an angle and a normal offset at
// the extreme point of the node's entity along the view, and a length at the centre of a linked
// face or of the body its link is sought in, placed in the view's axes.
#include <cmath>
#include <cstdint>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "services/shared/view_coordinates.h"

namespace {

using namespace evaluator_constants;

// Definition words.
constexpr std::int32_t EXTREME_ANGLE_VALUE = 6;
constexpr std::int32_t EXTREME_ANGLE_DIRECTION = 3;  // words 3 to 5: the direction's values
constexpr std::int32_t NORMAL_OFFSET_A_VALUE = 5;
constexpr std::int32_t NORMAL_OFFSET_B_VALUE = 4;
constexpr std::int32_t CENTRE_VALUE = 0;

struct unit_factors {
    double from_kernel = 1.0;  // U: kernel coordinates into model coordinates
    double to_kernel = 1.0;    // U2: model lengths into kernel lengths
};
unit_factors factors() {
    unit_factors f;
    (void)unit_factors_get(&f.from_kernel, &f.to_kernel);
    return f;
}

persistent_object* entity_definition(persistent_object* node) {
    object_assert_class(node, model_node_class());
    return node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
}

persistent_object* entity_word_object(const persistent_object* object, std::int32_t word) {
    return object == nullptr ? nullptr : object_ref(object, word);
}

double entity_value_of(const persistent_object* value) {
    return value == nullptr ? 0.0 : param_value_get(value);
}

evaluator_vec entity_vec(const double v[3]) {
    return {v[0], v[1], v[2]};
}

bool is_face(kernel_tag tag) {
    std::int32_t cls = 0;
    return tag != 0 && kernel_entity_class(tag, &cls) == 0 && cls == KERNEL_FACE;
}

// The node's entity: the first item of the node's identity in its context, else the entity that
// identity was made on. Identities live only while a rebuild runs, so a node without one stands
// for its own result body. 0 when there is none.
kernel_tag node_entity(persistent_object* node) {
    std::int32_t identity = 0;
    node_identity_resolve(node, &identity);
    std::int32_t tag = 0;
    if (identity != 0) node_identity_for_context(identity, node, &tag);
    if (tag == 0) return static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    kernel_tag entity = 0;
    if (kernel_entity_pair_query(tag, &count, &items) == 0 && count > 0) entity = items[0];
    mem_free(items);
    if (entity == 0 && kernel_entity_ref_a(tag, &entity) != 0) entity = 0;
    return entity;
}

// The extreme point of the node's entity along the view's axes (first axis, ties along the
// second and the normal) and the unit normal there of the face it lies on: the entity itself
// when it is a face, else the face the point was found on. False when there is no such face.
bool extreme_point_and_normal(persistent_object* node, const evaluator_context* context,
                              double tolerance, evaluator_vec* point, evaluator_vec* normal) {
    const kernel_tag entity = node_entity(node);
    if (entity == 0) return false;
    std::int32_t on = 0;
    if (kernel_entity_extreme_checked(entity, context->first_axis, context->second_axis,
                                      context->normal, point->data(), &on) != 0)
        return false;
    const kernel_tag face = is_face(entity) ? entity : on;
    if (!is_face(face)) return false;
    kernel_tag surface = 0;
    std::int32_t sense = 0;
    if (kernel_geometry_of_checked(face, &surface, &sense) != 0 || surface == 0) return false;
    double foot[3] = {}, uv[2] = {}, distance = 0.0;
    std::int32_t defined = 0;
    if (kernel_wrapper_112(surface, point->data(), normal->data(), foot, uv, &distance, &defined) !=
        0)
        return false;
    *normal = evaluator_normalised(*normal, tolerance);
    return true;
}

void normal_offset_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status, std::int32_t value_word,
                            double tolerance) {
    *status = 0;
    persistent_object* item = nullptr;
    evaluator_items_by_index(slots, 1, &item);
    evaluator_item_value_set(item, entity_word_object(entity_definition(node), value_word));
    if (node_chain_mark_find(node) != 0) return;
    evaluator_vec p{}, n{};
    if (!extreme_point_and_normal(node, context, tolerance, &p, &n)) return;
    const unit_factors f = factors();
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR,
                             f.from_kernel * (p - (f.to_kernel * evaluator_item_value(item)) * n));
    evaluator_item_point_set(item, EVALUATOR_INPUT_END, f.from_kernel * p);
}

}  // namespace

void extreme_angle_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t*) {
    persistent_object* item = evaluator_item(slots, 0);
    persistent_object* definition = entity_definition(node);
    evaluator_item_value_set(item, entity_word_object(definition, EXTREME_ANGLE_VALUE));
    if (node_chain_mark_find(node) != 0) return;
    const double a = evaluator_item_value(item) * k_angle;
    evaluator_vec local{};
    for (std::int32_t k = 0; k < 3; ++k)
        local[static_cast<std::size_t>(k)] =
            entity_value_of(entity_word_object(definition, EXTREME_ANGLE_DIRECTION + k));
    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    const evaluator_vec d =
        evaluator_normalised(evaluator_placed_vector(matrix, local), tol_extreme_angle);
    evaluator_vec p{}, n{};
    if (!extreme_point_and_normal(node, context, tol_extreme_angle, &p, &n)) return;
    // The part of d square to the normal, and the leg turned from the normal towards it.
    const evaluator_vec e =
        evaluator_normalised(evaluator_cross(evaluator_cross(n, d), n), tol_extreme_angle);
    const evaluator_vec leg = std::sin(a) * e + std::cos(a) * n;
    const evaluator_vec anchor = factors().from_kernel * p;
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR, anchor);
    evaluator_item_point_set(item, EVALUATOR_INPUT_END, anchor + L_fixed * n);
    evaluator_item_point_set(item, EVALUATOR_INPUT_ARC, anchor + L_fixed * leg);
}

void normal_offset_a_evaluate(persistent_object* node, const evaluator_context* context,
                              std::int32_t* slots, std::int32_t* status) {
    normal_offset_evaluate(node, context, slots, status, NORMAL_OFFSET_A_VALUE,
                           tol_normal_offset_a);
}

void normal_offset_b_evaluate(persistent_object* node, const evaluator_context* context,
                              std::int32_t* slots, std::int32_t* status) {
    normal_offset_evaluate(node, context, slots, status, NORMAL_OFFSET_B_VALUE,
                           tol_normal_offset_b);
}

void centre_value_evaluate(persistent_object* node, const evaluator_context* context,
                           std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    persistent_object* item = evaluator_item(slots, 0);
    evaluator_item_value_set(item, entity_word_object(entity_definition(node), CENTRE_VALUE));
    if (object_word(node, MODEL_NODE_CHILDREN) == 0) return;
    // The first link whose target is a face; else the body the last link is sought in.
    kernel_tag face = 0;
    kernel_tag searched = 0;
    node_list_each(&object_words(node)[MODEL_NODE_CHILDREN], [&](persistent_object* link) {
        if (face != 0 || link == nullptr) return;
        const std::int32_t identity = link_first_end_identity_get(link);
        kernel_tag target = 0;
        link_target_find(link, identity, &target);
        if (target != 0 && entity_is_kind22(target) != 0)
            face = target;
        else
            searched = link_search_body(link, identity);
    });
    evaluator_vec centre{};
    if (face == 0) {
        if (searched == 0) return;
        double box[6] = {};
        if (kernel_entity_box_checked(searched, box) != 0) return;
        centre = k_mid * evaluator_vec{box[0], box[1], box[2]} +
                 k_mid * evaluator_vec{box[3], box[4], box[5]};
    } else {
        kernel_tag surface = 0;
        std::int32_t sense = 0;
        double u_range[2] = {}, v_range[2] = {};
        if (kernel_geometry_of_checked(face, &surface, &sense) != 0 ||
            kernel_parameter_box_checked(face, u_range, v_range) != 0)
            return;
        const double u = k_mid * (u_range[0] + u_range[1]);
        const double v = k_mid * (v_range[0] + v_range[1]);
        double position[3] = {}, unused[3] = {};
        if (kernel_wrapper_114(surface, u, v, 0, 0, 0, position, unused) != 0) return;
        centre = entity_vec(position);
    }
    centre = factors().from_kernel * centre;
    double in_view[3] = {};
    point_view_coordinates(centre.data(), in_view);
    const evaluator_vec x = entity_vec(context->first_axis), y = entity_vec(context->second_axis);
    const evaluator_vec anchor =
        in_view[0] * x + in_view[1] * y + in_view[2] * entity_vec(context->normal);
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR, anchor);
    evaluator_item_point_set(
        item, EVALUATOR_INPUT_END,
        anchor + (evaluator_item_value(item) * std::sqrt(c_diag) * k_mid) * (x + y));
}
