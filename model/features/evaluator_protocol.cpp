// The evaluator protocol and the declaration callbacks of the first classes whose inputs it shows.
// Every callback is given room for EVALUATOR_INPUTS_CAPACITY items; a delegating declaration
// gathers the items of the node it refers to and of its second reference, and refuses a total
// that the array cannot hold rather than write past it.
#include <algorithm>
#include <array>

#include "model/features/evaluator_declarations.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/features.h"

namespace {

// Turns a node into an array of its input items. class_op_evaluate_list looks up the node's
// declaration callback, lends it a fixed buffer of slots and gathers the items behind those slots
// into a heap array for the caller. A callback declares its items first and runs its evaluator
// second, since the evaluator finds the items through the slots. The status travels through every
// step and decides whether the items are kept. A node that refers to others goes through the same
// lookup for each of them and joins the results.
constexpr evaluator_input_descriptor relation_def_14_inputs[] = {{1, "length", 0}};
constexpr evaluator_input_descriptor frame_angle_inputs[] = {{0, "angle", 0}};
// The edge pair shows three lengths; in mode 2 its second item is the angle between the edges.
constexpr evaluator_input_descriptor edge_pair_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {1, "third length", 2}};
// Must keep as many entries as edge_pair_inputs, because edge_pair_declare passes the count of
// that list for both.
constexpr evaluator_input_descriptor edge_pair_inputs_mode_2[] = {
    {1, "first length", 0}, {0, "angle", 1}, {1, "third length", 2}};
constexpr evaluator_input_descriptor body_def_1_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {1, "third length", 2}, {1, "height", 3}};
constexpr std::int32_t BODY_DEF_1_FORM = 13;  // 1: the fourth input applies
constexpr evaluator_input_descriptor extreme_angle_inputs[] = {{0, "angle", 0}};
constexpr evaluator_input_descriptor normal_offset_inputs[] = {{1, "offset", 0}};

// The mode is the upper half of a 32-bit word: 0x00020005 gives mode 2, and the lower half is
// ignored.
std::uint16_t node_mode(const persistent_object* node) {
    return static_cast<std::uint16_t>(object_word(node, MODEL_NODE_SIDE_MODE) >> 16);
}

// The statuses under which declared items are still worth handing on: success, no axis found, and
// value kept. Under any other status class_op_evaluate_list builds no array.
bool keeps_array(std::int32_t status) {
    return status == 0 || status == FEATURE_AXIS_NONE || status == EVALUATOR_VALUE_KEPT;
}

// Changes the state of an item already declared at the position; an empty slot is passed over.
void item_state_set(std::int32_t* slots, std::int32_t position, std::int32_t state) {
    persistent_object* item = evaluator_input_at(slots, position);
    object_assert_class(item, evaluator_input_class());
    if (item != nullptr) object_word_set(item, EVALUATOR_INPUT_STATE, state);
}

// A double takes two words, so the coordinates go to word, word + 2 and word + 4.
void point_set(persistent_object* item, std::int32_t word, const double point[3]) {
    for (std::int32_t k = 0; k < 3; ++k) object_double_set(item, word + 2 * k, point[k]);
}

}  // namespace

std::int32_t class_op_evaluate_list(persistent_object* node, const evaluator_context* context,
                                    persistent_object*** array, std::int32_t* count,
                                    std::int32_t* status) {
    // The slots start at zero and hold integers, not pointers; evaluator_input_at turns each into
    // its item.
    std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> slots{};
    *status = 0;
    // The clamp keeps the loop below inside the buffer: a negative count becomes 0 and one above
    // the capacity becomes the capacity. It limits reading only, so a callback must itself write
    // no more than EVALUATOR_INPUTS_CAPACITY slots.
    const std::int32_t declared =
        std::clamp(definition_evaluator_get(node)(node, context, slots.data(), status), 0,
                   EVALUATOR_INPUTS_CAPACITY);
    *count = declared;
    *array = nullptr;
    // The count has been written by now but the array is still null, so a caller must check the
    // returned status or the array before using the count.
    if (!keeps_array(*status)) return *status;
    // Allocated at full capacity, then cut to the declared count once filled. The array passes to
    // the caller, as nothing here releases it.
    auto* items = static_cast<persistent_object**>(mem_alloc(
        EVALUATOR_INPUTS_CAPACITY * static_cast<std::int32_t>(sizeof(persistent_object*))));
    for (std::int32_t k = 0; k < declared; ++k) items[k] = evaluator_input_at(slots.data(), k);
    *array = static_cast<persistent_object**>(
        mem_realloc(items, declared * static_cast<std::int32_t>(sizeof(persistent_object*))));
    return *status;
}

std::int32_t relation_def_14_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status) {
    // Declaring comes first because the evaluator looks up its item in slot 0.
    evaluator_inputs_declare(node, relation_def_14_inputs, descriptor_count(relation_def_14_inputs), slots);
    relation_def_14_evaluate(node, context, slots, status);
    // Without an axis the item still counts, since it carries its value even though it has no
    // points.
    return *status == 0 || *status == FEATURE_AXIS_NONE ? 1 : 0;
}

// Shows the relation's value as a length along an axis: the anchor is the axis point and the end
// lies that length further along the direction.
void relation_def_14_evaluate(persistent_object* node, const evaluator_context*,
                              std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    object_assert_class(node, model_node_class());
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* record = object_ref(definition, 2);
    object_assert_class(record, relation_record_class());
    const persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
    // The reference holds the value in word 0 and the handle of the axis feature in word 1.
    // Without a reference the value is null and the handle 0, and the status from feature_axis_get
    // decides how to go on.
    persistent_object* value = reference == nullptr ? nullptr : object_ref(reference, 0);
    const std::uint32_t handle = reference == nullptr ? 0 : object_word(reference, 1);
    persistent_object* item = evaluator_input_at(slots, 0);
    object_assert_class(item, evaluator_input_class());
    if (item == nullptr) return;
    // Set before the axis is looked up, so that the item already has its value when the lookup
    // finds no axis.
    object_ref_set(item, EVALUATOR_INPUT_VALUE, value);
    double point[3] = {}, direction[3] = {};
    std::int32_t kind = 0;
    feature_axis_get(&handle, point, direction, &kind, status);
    if (*status == FEATURE_AXIS_NONE) {
        // The points are left unwritten on this path; the state marks the item as having a value
        // only.
        object_word_set(item, EVALUATOR_INPUT_STATE, evaluator_state_value_only);
        return;
    }
    if (*status != 0) return;
    const double length = value == nullptr ? 0.0 : param_value_get(value);
    // For point (1, 0, 0), direction (0, 0, 1) and length 5 the end is (1, 0, 5). A null value
    // gives length 0, so the end falls on the anchor.
    const double end[3] = {point[0] + length * direction[0], point[1] + length * direction[1],
                           point[2] + length * direction[2]};
    point_set(item, EVALUATOR_INPUT_ANCHOR, point);
    point_set(item, EVALUATOR_INPUT_END, end);
}

std::int32_t frame_angle_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status) {
    evaluator_inputs_declare(node, frame_angle_inputs, descriptor_count(frame_angle_inputs), slots);
    frame_angle_evaluate(node, context, slots, status);
    // Wider than the test in relation_def_14_declare: EVALUATOR_VALUE_KEPT also counts the item.
    return keeps_array(*status) ? 1 : 0;
}

// The items of the node this one refers to, declared under this node's placement, then those of
// its second reference.
std::int32_t referenced_node_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    persistent_object* target = nullptr;
    node_resolve_reference(node, &target);
    // A node that resolves to itself would call this same callback again without end, so it
    // answers no items, as does one without a target.
    if (target == nullptr || target == node) return 0;
    persistent_object* saved = nullptr;
    // The relation is baked before the target's callback runs, and what is saved here is needed to
    // put it back afterwards.
    node_reference_relation_bake(node, &saved, status);
    if (*status != 0) return 0;
    const std::int32_t count = definition_evaluator_get(target)(target, context, slots, status);
    std::int32_t replaced = 0;
    // Runs whatever status the target's callback left, so no return may be placed between the bake
    // and this call.
    node_reference_relation_replace(node, saved, &replaced);
    // A failure to put the relation back replaces the target's status and discards its count.
    if (replaced != 0) {
        *status = replaced;
        return 0;
    }
    persistent_object* second = nullptr;
    node_t8_reference_get(&node, &second);
    if (second == nullptr) return count;
    // A callback fills its slots from position 0, so the second reference needs a buffer of its
    // own; writing into slots would overwrite the target's items.
    std::array<std::int32_t, EVALUATOR_INPUTS_CAPACITY> more{};
    const std::int32_t added =
        definition_evaluator_get(second)(second, context, more.data(), status);
    return evaluator_inputs_append(slots, count, more.data(), added, status);
}

std::int32_t evaluator_inputs_append(std::int32_t* slots, std::int32_t count,
                                     const std::int32_t* more, std::int32_t added,
                                     std::int32_t* status) {
    // Checked before anything is copied, so a refusal leaves slots as they were. A total equal to
    // the capacity still fits.
    if (count < 0 || added < 0 || count + added > EVALUATOR_INPUTS_CAPACITY) {
        *status = EVALUATOR_INPUTS_FULL;
        return 0;
    }
    // The added slots follow the existing ones in order: with count 3 and added 2 they land at
    // positions 3 and 4, and the answer is 5.
    std::copy_n(more, added, slots + count);
    return count + added;
}

// The list by the node's mode; items the mode leaves out are switched off before the evaluator
// runs: mode 1 items 1 and 2, mode 2 item 2, mode 3 item 1.
std::int32_t edge_pair_declare(persistent_object* node, const evaluator_context* context,
                               std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    const std::uint16_t mode = node_mode(node);
    const evaluator_input_descriptor* list = mode == 2 ? edge_pair_inputs_mode_2 : edge_pair_inputs;
    // The count is three in every mode: items switched off below keep their place in the list, so
    // positions do not shift.
    const std::int32_t count =
        evaluator_inputs_declare(node, list, descriptor_count(edge_pair_inputs), slots);
    // Positions start at 0, so this switches off the second entry. It has to follow the
    // declaration, before which the slot has no item.
    if (mode == 1 || mode == 3) item_state_set(slots, 1, evaluator_state_off);
    if (mode == 1 || mode == 2) item_state_set(slots, 2, evaluator_state_off);
    edge_pair_evaluate(node, context, slots, status);
    return count;
}

std::int32_t body_def_1_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // Without a definition, or with any word other than 1, the height is left out and three inputs
    // are declared.
    const bool fourth = definition != nullptr && object_word(definition, BODY_DEF_1_FORM) == 1;
    return declare_then_evaluate(node, context, slots, status, body_def_1_inputs,
                                 optional_last(body_def_1_inputs, fourth), body_def_1_evaluate);
}

std::int32_t extreme_angle_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status) {
    // The status is not cleared here, unlike in normal_offset_b_declare, and the helper's count is
    // answered without looking at it.
    return declare_then_evaluate(node, context, slots, status, extreme_angle_inputs,
                                 descriptor_count(extreme_angle_inputs), extreme_angle_evaluate);
}

std::int32_t normal_offset_b_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    return declare_then_evaluate(node, context, slots, status, normal_offset_inputs,
                                 descriptor_count(normal_offset_inputs), normal_offset_b_evaluate);
}
