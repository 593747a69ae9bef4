// The evaluators of values shown on a frame: the offset frame's three lengths and angle, the
// angle on a frame two value entities give, and the placed values, which only name their value
// objects and say which of them apply.
#include <cmath>
#include <cstring>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_items.h"
#include "model/features/feature_handlers.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/evaluator_frames.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"

namespace {

using namespace evaluator_constants;

// ---- Offset frame: definition words. Word 0 holds the frame's form object (its word 2 the
// form), word 2 the object whose word 2 is the link to the face of the kernel frame, words 4 and
// 5 the value objects of the angle and of the width, word 7 the stored frame's values.
constexpr std::int32_t OFFSET_FORM = 0;
constexpr std::int32_t OFFSET_FORM_WORD = 2;           // in the form object; words 2 to 5 kept
constexpr std::int32_t OFFSET_FORM_CHECKED_BELOW = 5;  // forms below this are checked
constexpr std::int32_t OFFSET_FORM_WIDTH_FIRST = 6;    // the width is its value word 2
constexpr std::int32_t OFFSET_LINK_HOLDER = 2;
constexpr std::int32_t OFFSET_ANGLE = 4;
constexpr std::int32_t OFFSET_WIDTH = 5;
constexpr std::int32_t OFFSET_VALUES = 7;
constexpr std::int32_t OFFSET_VALUE_FIRST = 2;  // words 2 to 4 the point, 5 to 7 the direction
// The attributes of the offset frame's definition naming its first and second lengths.
constexpr const char* offset_first_length_name = "offset_first_length";
constexpr const char* offset_second_length_name = "offset_second_length";

// ---- Frame angle: definition word 4 holds the relation record.
constexpr std::int32_t FRAME_ANGLE_RELATION = 4;
// Shown when the frame of a frame angle cannot be had; the run goes on.
constexpr const char* frame_angle_stop_text =
    "Feature values: the frame of an angle is not defined";
constexpr std::int32_t STOP_MODE_GO_ON = 1;

// ---- Placed values.
constexpr std::int32_t PLACEMENT_3_FIRST = 7;
constexpr std::int32_t PLACEMENT_3_THIRD = 6;
constexpr std::int32_t PLACEMENT_3_RELATION = 15;
constexpr std::int32_t INSTANCE_MEMBER = 7;  // word of an instance's definition
constexpr std::int32_t PLACEMENT_4_FIRST = 0;
constexpr std::int32_t PLACEMENT_4_THIRD = 1;
constexpr std::int32_t PLACEMENT_4_SECOND_RELATION = 10;
constexpr std::int32_t PLACEMENT_4_FOURTH_RELATION = 11;

persistent_object* definition_of(persistent_object* node) {
    object_assert_class(node, model_node_class());
    return node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
}

persistent_object* word_object(const persistent_object* object, std::int32_t word) {
    return object == nullptr ? nullptr : object_ref(object, word);
}

// The object the relation record in the definition word references (the record asserted).
persistent_object* relation_reference(const persistent_object* definition, std::int32_t word) {
    const persistent_object* record = word_object(definition, word);
    object_assert_class(record, relation_record_class());
    return word_object(record, RELATION_RECORD_REFERENCE);
}

double value_of(const persistent_object* value) {
    return value == nullptr ? 0.0 : param_value_get(value);
}

double from_kernel_factor() {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    return from_kernel;
}

// The origin and direction of the kernel frame: the surface of the face the link names.
void offset_kernel_frame(const persistent_object* definition, evaluator_vec* origin,
                         evaluator_vec* direction) {
    persistent_object* link = word_object(word_object(definition, OFFSET_LINK_HOLDER), 2);
    if (link == nullptr) return;
    kernel_tag target = 0;
    link_target_find(link, link_first_end_identity_get(link), &target);
    kernel_tag surface = 0;
    if (target == 0 || kernel_entity_geometry_get(target, &surface) != 0 || surface == 0) return;
    std::int32_t kind = 0, orientation = 0;
    double first = 0.0, second = 0.0;
    (void)kernel_wrapper_199(surface, &kind, origin->data(), direction->data(), &first, &second,
                             &orientation);
}

}  // namespace

void offset_frame_evaluate(persistent_object* node, const evaluator_context* context,
                           std::int32_t* slots, std::int32_t* status) {
    persistent_object* definition = definition_of(node);
    if (definition == nullptr) return;
    persistent_object* form = word_object(definition, OFFSET_FORM);
    // 1. Forms below 5 ask whether the stored frame holds; the form's words are kept aside.
    bool kernel_frame = false;
    std::uint32_t form_words[4] = {};
    if (form != nullptr && static_cast<std::int32_t>(object_word(form, OFFSET_FORM_WORD)) <
                               OFFSET_FORM_CHECKED_BELOW) {
        for (std::int32_t k = 0; k < 4; ++k)
            form_words[k] = object_word(form, OFFSET_FORM_WORD + k);
        offset_frame_check(node, status);
        kernel_frame = *status != 0;
    }
    // 2. The value references, by position.
    persistent_object* items[4];
    for (std::int32_t k = 0; k < 4; ++k) items[k] = evaluator_item(slots, k);
    const auto attribute = [&](const char* name) -> persistent_object* {
        const attr_key key = attr_key_by_name(definition->class_id, name);
        return key == ATTR_KEY_NONE ? nullptr : attr_object_get(definition, key);
    };
    evaluator_item_value_set(items[0], attribute(offset_first_length_name));
    evaluator_item_value_set(items[2], attribute(offset_second_length_name));
    evaluator_item_value_set(items[3], word_object(word_object(definition, OFFSET_ANGLE), 2));
    const bool width_first =
        form != nullptr &&
        object_word(form, OFFSET_FORM_WORD) == static_cast<std::uint32_t>(OFFSET_FORM_WIDTH_FIRST);
    evaluator_item_value_set(
        items[1], word_object(word_object(definition, OFFSET_WIDTH), width_first ? 2 : 3));
    // 3. The frame: from the kernel's face, or from the stored values.
    evaluator_vec o{}, d{};
    if (kernel_frame) {
        offset_kernel_frame(definition, &o, &d);
        for (std::int32_t k = 0; k < 4; ++k)
            object_word_set(form, OFFSET_FORM_WORD + k, form_words[k]);
    } else {
        const persistent_object* values = word_object(definition, OFFSET_VALUES);
        for (std::int32_t k = 0; k < 3; ++k) {
            o[k] = value_of(word_object(values, OFFSET_VALUE_FIRST + k));
            d[k] = value_of(word_object(values, OFFSET_VALUE_FIRST + 3 + k));
        }
    }
    // 4. The origin in model coordinates; the direction is used as read.
    double matrix[16];
    node_placement_matrix_get(node, 0, 0, matrix);
    const evaluator_vec origin = evaluator_placed_point(matrix, from_kernel_factor() * o);
    // 5. The side direction, square to the view's normal and the frame's direction.
    const evaluator_vec normal{context->normal[0], context->normal[1], context->normal[2]};
    evaluator_vec side = evaluator_cross(normal, d);
    const double side_length = evaluator_length(side);
    if (side_length < tol_frame)
        side = {context->first_axis[0], context->first_axis[1], context->first_axis[2]};
    else
        side = (1.0 / side_length) * side;
    // 6. The items.
    const double half = evaluator_item_value(items[1]) * c_half;
    const evaluator_vec first_anchor = origin + half * side;
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_ANCHOR, first_anchor);
    evaluator_item_point_set(items[0], EVALUATOR_INPUT_END,
                             first_anchor + evaluator_item_value(items[0]) * d);
    const evaluator_vec width_anchor = origin - half * side;
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_ANCHOR, width_anchor);
    evaluator_item_point_set(items[1], EVALUATOR_INPUT_END, origin + half * side);
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_ANCHOR, first_anchor);
    evaluator_item_point_set(items[2], EVALUATOR_INPUT_END,
                             first_anchor + evaluator_item_value(items[2]) * d);
    const double angle = evaluator_item_value(items[3]) * k_angle;
    const evaluator_vec base = width_anchor - std::cos(angle) * side;
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_ANCHOR, width_anchor);
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_END, base - std::sin(angle) * d);
    evaluator_item_point_set(items[3], EVALUATOR_INPUT_ARC, base + std::sin(angle) * d);
}

void frame_angle_evaluate(persistent_object* node, const evaluator_context*, std::int32_t* slots,
                          std::int32_t* status) {
    *status = 0;
    persistent_object* definition = definition_of(node);
    const persistent_object* reference = relation_reference(definition, FRAME_ANGLE_RELATION);
    persistent_object* item = evaluator_item(slots, 0);
    evaluator_item_value_set(item, word_object(reference, 0));
    const std::uint32_t first = reference == nullptr ? 0 : object_word(reference, 1);
    const std::uint32_t second = reference == nullptr ? 0 : object_word(reference, 2);
    double origin[3] = {}, axes[9] = {};
    value_frame_get(first, second, origin, axes, status);
    if (*status == FEATURE_AXIS_NONE || *status == EVALUATOR_VALUE_KEPT) {
        const auto length = static_cast<std::int32_t>(std::strlen(frame_angle_stop_text));
        stop_with_message(&STOP_MODE_GO_ON, &length, frame_angle_stop_text, nullptr);
        evaluator_item_state_set(item, evaluator_state_value_only);
        return;
    }
    if (*status != 0) return;
    // The frame as a placement (columns the three axes, the origin its translation), applied to
    // the angle's local points.
    double frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::int32_t column = 0; column < 3; ++column)
        for (std::int32_t k = 0; k < 3; ++k) frame[4 * column + k] = axes[3 * column + k];
    for (std::int32_t k = 0; k < 3; ++k) frame[12 + k] = origin[k];
    const double angle = evaluator_item_value(item) * k_angle;
    evaluator_item_point_set(item, EVALUATOR_INPUT_ANCHOR, {origin[0], origin[1], origin[2]});
    evaluator_item_point_set(item, EVALUATOR_INPUT_END,
                             evaluator_placed_point(frame, {0.0, -1.0, 0.0}));
    evaluator_item_point_set(
        item, EVALUATOR_INPUT_ARC,
        evaluator_placed_point(frame, {0.0, -std::cos(angle), std::sin(angle)}));
}

void placement_values_3_evaluate(persistent_object* node, const evaluator_context*,
                                 std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    persistent_object* items[3];
    evaluator_items_by_index(slots, 3, items);
    persistent_object* definition = definition_of(node);
    evaluator_item_value_set(items[0], word_object(definition, PLACEMENT_3_FIRST));
    evaluator_item_value_set(
        items[1],
        word_object(relation_reference(definition, PLACEMENT_3_RELATION), SEPTET_REFERENCE_SCALAR));
    evaluator_item_value_set(items[2], word_object(definition, PLACEMENT_3_THIRD));
    // The third value shows only on an instance whose pattern member keeps values of its own.
    persistent_object* placed = word_object(node, MODEL_NODE_REFERENCE);
    if (node_type_is(placed, type_name_t8)) {
        const persistent_object* member =
            word_object(word_object(placed, NODE_DEFINITION), INSTANCE_MEMBER);
        std::int32_t code = 0;
        if (node_type_is(member, type_name_t14)) {
            placed_reference_code_get(placed, &code, status);
            if (*status != 0) return;
        }
        if (code != PLACED_REFERENCE_OWN_VALUES) evaluator_item_value_set(items[2], nullptr);
    }
    for (persistent_object* item : items)
        evaluator_item_state_set(item, evaluator_item_value_ref(item) != nullptr
                                           ? evaluator_state_value_only
                                           : evaluator_state_off);
}

void placement_values_4_evaluate(persistent_object* node, const evaluator_context*,
                                 std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    persistent_object* items[4];
    evaluator_items_by_index(slots, 4, items);
    persistent_object* definition = definition_of(node);
    evaluator_item_value_set(items[0], word_object(definition, PLACEMENT_4_FIRST));
    evaluator_item_value_set(
        items[1], word_object(relation_reference(definition, PLACEMENT_4_SECOND_RELATION),
                              QUAD_REFERENCE_SCALAR));
    evaluator_item_value_set(items[2], word_object(definition, PLACEMENT_4_THIRD));
    evaluator_item_value_set(
        items[3], word_object(relation_reference(definition, PLACEMENT_4_FOURTH_RELATION),
                              QUAD_REFERENCE_SCALAR));
    for (persistent_object* item : items)
        evaluator_item_state_set(item, evaluator_state_value_only);
}
