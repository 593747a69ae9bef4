// The feature services of evaluations: the evaluator input items a node declares (kept per node
// and reused across evaluations), the view an evaluation shows them in, and the axis of the entity
// a handle names. Included through services/features/features.h.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// An evaluator input item: the value it shows and the points that show it in the model. Words:
constexpr std::int32_t EVALUATOR_INPUT_ANCHOR = 7;  // 3 doubles: where the shown value starts
constexpr std::int32_t EVALUATOR_INPUT_END = 13;    // 3 doubles
constexpr std::int32_t EVALUATOR_INPUT_ARC = 19;    // 3 doubles: angles only
constexpr std::int32_t EVALUATOR_INPUT_MEASURE =
    43;  // what the value measures: 1 a length, 0 an angle
constexpr std::int32_t EVALUATOR_INPUT_VALUE = 44;  // the value object shown, null when none
constexpr std::int32_t EVALUATOR_INPUT_NODE = 45;   // the node that declared it
constexpr std::int32_t EVALUATOR_INPUT_INDEX = 46;  // the index of the descriptor that declared it
constexpr std::int32_t EVALUATOR_INPUT_STATE = 47;
constexpr std::int32_t EVALUATOR_INPUT_WORDS = 48;
// States: the input does not apply; its points are computed; it keeps its value only.
constexpr std::int32_t evaluator_state_off = 0;
constexpr std::int32_t evaluator_state_shown = 1;
constexpr std::int32_t evaluator_state_value_only = 2;
class_id evaluator_input_class();

// One entry of a class's list of inputs: the kind of value (1 a length, 0 an angle), its label,
// its index.
struct evaluator_input_descriptor {
    std::int32_t kind;
    const char* label;
    std::int32_t index;
};

// Fills slots 0 to count - 1 with the node's items, one per descriptor in order, each with the
// descriptor's index and kind and the shown state; an item the node declared before at that
// position is reused, any other made. Answers count.
std::int32_t evaluator_inputs_declare(persistent_object* node,
                                      const evaluator_input_descriptor* descriptors,
                                      std::int32_t count, std::int32_t* slots);
// The item in a slot (null for an empty or stale one).
persistent_object* evaluator_input_at(const std::int32_t* slots, std::int32_t position);

// The current view: a batch run shows no view, so this is the top view (x, y, z as its axes,
// parallel, scale 1) with its eye on the point the current view is centred on.
void evaluator_context_current_get(evaluator_context* out);

// The axis of the entity the handle names in model units: a line's point and unit direction, a
// circle's centre and normal; *kind the curve's kind (KERNEL_LINE or KERNEL_CIRCLE). Any other
// entity: FEATURE_AXIS_NONE with the outputs unchanged.
void feature_axis_get(const std::uint32_t* handle, double point[3], double direction[3],
                      std::int32_t* kind, std::int32_t* status);
