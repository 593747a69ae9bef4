// The declaration callbacks of the members whose classes their class modules define, and the
// dispatch that finds them by the name of the node's definition class. Each callback declares its
// items from its list (an optional last item by a word of the definition), runs its evaluator and
// answers its count as its row of the member table says.
#include <cstring>
#include <iterator>

#include "model/features/evaluator_declarations.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "services/features/features.h"

namespace {

// Each callback pairs a constant descriptor list with an evaluator and passes both to
// declare_then_evaluate, along with the caller's slots and status. A node reaches its callback
// through evaluator_member_by_class, which matches the class name of the node's definition against
// a table. The callbacks keep no state between calls; what varies from node to node is the number
// of descriptors passed, which some of them take from a word of the definition. In these lists the
// first field is 0 for angles and 1 for the other inputs, and the last field repeats the entry's
// position.
constexpr evaluator_input_descriptor placement_values_3_inputs[] = {
    {1, "first value", 0}, {1, "second value", 1}, {1, "third value", 2}};
constexpr evaluator_input_descriptor placement_values_4_inputs[] = {
    {1, "first value", 0}, {1, "second value", 1}, {1, "third value", 2}, {1, "fourth value", 3}};
constexpr evaluator_input_descriptor offset_inputs[] = {{1, "offset", 0}};
constexpr evaluator_input_descriptor centre_inputs[] = {{1, "length", 0}};
// The height has to stay the last entry, because the optional input is dropped from the end of the
// list: without it the first four entries keep their positions 0 to 3.
constexpr evaluator_input_descriptor body_def_2_inputs[] = {{1, "first length", 0},
                                                            {1, "second length", 1},
                                                            {1, "third length", 2},
                                                            {1, "depth", 3},
                                                            {1, "height", 4}};
constexpr evaluator_input_descriptor body_def_3_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {1, "third length", 2}, {1, "height", 3}};
constexpr evaluator_input_descriptor body_def_4_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {1, "depth", 2}};
// The entries equal those of body_def_4_inputs, but the lists stay separate because each class
// decides by its own test whether the depth applies.
constexpr evaluator_input_descriptor body_def_5_inputs[] = {
    {1, "first length", 0}, {1, "second length", 1}, {1, "depth", 2}};
// The angle is last here too, yet it is not optional: body_def_6_declare passes the full count of
// six.
constexpr evaluator_input_descriptor body_def_6_inputs[] = {
    {1, "diameter", 0},      {1, "depth", 1},        {1, "first offset", 2},
    {1, "second offset", 3}, {1, "third offset", 4}, {0, "angle", 5}};
constexpr evaluator_input_descriptor body_def_7_inputs[] = {
    {1, "diameter", 0}, {1, "depth", 1}, {1, "offset", 2}, {0, "angle", 3}};

// The words of the definitions that say whether the last input applies.
constexpr std::int32_t BODY_DEF_2_FORM = 14;
constexpr std::int32_t BODY_DEF_3_FORM = 13;
// The same word number as BODY_DEF_5_FORM, but read from a definition of another class, so the two
// constants can change independently.
constexpr std::int32_t BODY_DEF_4_MODE_WORD = 12;
constexpr std::int32_t BODY_DEF_5_FORM = 12;

// The definition word, as an integer; 0 for a node without definition.
std::int32_t definition_word(const persistent_object* node, std::int32_t word) {
    // A missing definition reads as 0, which never equals the 1 that the callers test for, so such
    // a node gets the list without its optional last input.
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition == nullptr ? 0 : static_cast<std::int32_t>(object_word(definition, word));
}

// One row of the dispatch table. All callbacks share one signature, so the row's pointer can be
// returned to the caller as it is.
struct Member {
    const char* name;
    node_evaluate_fn declare;
};
// The members, by the name their class module gives the class.
constexpr Member members[] = {
    {"offset_frame_def", offset_frame_declare},
    {"placement_values_def_3", placement_values_3_declare},
    {"placement_values_def_4", placement_values_4_declare},
    {"normal_offset_def_a", normal_offset_a_declare},
    {"edge_pair_def", edge_pair_declare},
    {"centre_value_def", centre_value_declare},
    {"body_def_1", body_def_1_declare},
    {"body_def_2", body_def_2_declare},
    {"body_def_3", body_def_3_declare},
    {"body_def_4", body_def_4_declare},
    {"body_def_5", body_def_5_declare},
    {"body_def_6", body_def_6_declare},
    {"body_def_7", body_def_7_declare},
    {"body_def_8", body_def_8_declare},
    {"body_def_9", body_def_9_declare},
    {"body_def_10", body_def_10_declare},
    {"body_def_11", body_def_11_declare},
    {"body_def_12", body_def_12_declare},
    {"body_def_13", body_def_13_declare},
    {"body_def_14", body_def_14_declare},
    {"body_def_15", body_def_15_declare},
    {"profile_sweep_def", profile_sweep_declare},
    {"service_def_a", service_def_a_declare},
    {"service_def_b", service_def_b_declare},
    {"service_def_c", service_def_c_declare},
    {"service_def_d", service_def_d_declare},
};

}  // namespace

// Searches the table from top to bottom and answers the callback of the first row with the same
// name. A new member needs a row here as well as its callback, or the search passes it by.
node_evaluate_fn evaluator_member_by_class(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // This return has to come before the class name is looked up, since that reads class_id
    // through the definition.
    if (definition == nullptr) return nullptr;
    const char* name = class_name(definition->class_id);
    // The whole name is compared, so "body_def_1" does not match "body_def_10". The names in the
    // table are all different, so the order of the rows does not affect the result.
    for (const Member& member : members)
        if (std::strcmp(member.name, name) == 0) return member.declare;
    return nullptr;
}

// Its list is built here: three lengths and the angle.
std::int32_t offset_frame_declare(persistent_object* node, const evaluator_context* context,
                                  std::int32_t* slots, std::int32_t* status) {
    // The list lives only until this function returns, so nothing may keep a pointer to it after
    // the evaluation.
    const evaluator_input_descriptor list[] = {
        {1, "first length", 0}, {1, "half length", 1}, {1, "second length", 2}, {0, "angle", 3}};
    (void)declare_then_evaluate(node, context, slots, status, list, descriptor_count(list),
                                offset_frame_evaluate);
    // The helper's own count is dropped and the length of the list, 4, is answered even when the
    // evaluation failed. The caller has to read the status to learn of a failure.
    return descriptor_count(list);
}

// The status is cleared first, so that the test at the end does not mistake a value left by an
// earlier call for a failure of this one.
std::int32_t placement_values_3_declare(persistent_object* node, const evaluator_context* context,
                                        std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    // The count is held back until the evaluator has run inside this call, because only then is
    // the status known.
    const std::int32_t count = declare_then_evaluate(
        node, context, slots, status, placement_values_3_inputs,
        descriptor_count(placement_values_3_inputs), placement_values_3_evaluate);
    // Every nonzero status gives 0 here, whereas relation_def_14_declare still counts its item
    // under FEATURE_AXIS_NONE.
    return *status == 0 ? count : 0;
}

// Works as the three-value callback does, with its own list and evaluator: the answer is the
// helper's count or 0, never a part of the items.
std::int32_t placement_values_4_declare(persistent_object* node, const evaluator_context* context,
                                        std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    const std::int32_t count = declare_then_evaluate(
        node, context, slots, status, placement_values_4_inputs,
        descriptor_count(placement_values_4_inputs), placement_values_4_evaluate);
    return *status == 0 ? count : 0;
}

// The status starts at 0, but the count does not depend on it afterwards, so a caller has to look
// at both.
std::int32_t normal_offset_a_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    return declare_then_evaluate(node, context, slots, status, offset_inputs,
                                 descriptor_count(offset_inputs), normal_offset_a_evaluate);
}

std::int32_t centre_value_declare(persistent_object* node, const evaluator_context* context,
                                  std::int32_t* slots, std::int32_t* status) {
    *status = 0;
    return declare_then_evaluate(node, context, slots, status, centre_inputs,
                                 descriptor_count(centre_inputs), centre_value_evaluate);
}

std::int32_t body_def_2_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // Only the value 1 adds the height: 1 declares five inputs, while 0, 2 or a missing definition
    // declares four.
    const bool last = definition_word(node, BODY_DEF_2_FORM) == 1;
    return declare_then_evaluate(node, context, slots, status, body_def_2_inputs,
                                 optional_last(body_def_2_inputs, last), body_def_2_evaluate);
}

std::int32_t body_def_3_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // With 1 in word 13 all four inputs are declared; otherwise the height is left out and three
    // remain.
    const bool last = definition_word(node, BODY_DEF_3_FORM) == 1;
    return declare_then_evaluate(node, context, slots, status, body_def_3_inputs,
                                 optional_last(body_def_3_inputs, last), body_def_3_evaluate);
}

// The mode word holds an integer, compared with the class's mode.
std::int32_t body_def_4_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // The word is converted to double to match the type of BODY_DEF_4_MODE. Every 32-bit integer
    // is exact as a double, so the equality test is reliable: 1 becomes 1.0 and matches, 2 does
    // not.
    const bool last =
        static_cast<double>(definition_word(node, BODY_DEF_4_MODE_WORD)) == BODY_DEF_4_MODE;
    return declare_then_evaluate(node, context, slots, status, body_def_4_inputs,
                                 optional_last(body_def_4_inputs, last), body_def_4_evaluate);
}

std::int32_t body_def_5_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // With 1 in word 12 the depth is declared as the third input; otherwise the two lengths stand
    // alone.
    const bool last = definition_word(node, BODY_DEF_5_FORM) == 1;
    return declare_then_evaluate(node, context, slots, status, body_def_5_inputs,
                                 optional_last(body_def_5_inputs, last), body_def_5_evaluate);
}

std::int32_t body_def_6_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // No word of the definition is consulted, so a node of this class shows the same six inputs in
    // every form.
    return declare_then_evaluate(node, context, slots, status, body_def_6_inputs,
                                 descriptor_count(body_def_6_inputs), body_def_6_evaluate);
}

std::int32_t body_def_7_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status) {
    // The count is fixed at four in the same way, the angle included.
    return declare_then_evaluate(node, context, slots, status, body_def_7_inputs,
                                 descriptor_count(body_def_7_inputs), body_def_7_evaluate);
}
