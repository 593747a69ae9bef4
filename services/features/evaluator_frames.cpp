// The frames the frame and placed-value evaluators are shown on: the stored frame of an offset
// frame, the frame of two value entities, and the code of a pattern instance's member.
#include "services/features/evaluator_frames.h"

#include <cmath>

#include "model/features/evaluator_constants.h"
#include "model/features/evaluator_protocol.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "services/features/node_results.h"

namespace {

// The definition word of an offset frame that holds its stored frame, and the words of that
// object naming the point's three values and then the direction's.
constexpr std::int32_t OFFSET_FRAME_VALUES = 7;
// Six consecutive words are read as one run: 2, 3 and 4 for the point, 5, 6 and 7 for the
// direction. offset_frame_check counts through all six from this word, so the two constants must
// stay three apart.
constexpr std::int32_t OFFSET_FRAME_POINT = 2;
constexpr std::int32_t OFFSET_FRAME_DIRECTION = 5;
// The definition word of a pattern instance that names the member it repeats.
constexpr std::int32_t INSTANCE_MEMBER = 7;

double length_of(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

// The status starts as CURVE_DIRECTION_NONE and turns 0 only on the last line, so each early
// return, including the one for a null node, already carries the right answer.
void offset_frame_check(persistent_object* node, std::int32_t* status) {
    *status = CURVE_DIRECTION_NONE;
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    const persistent_object* values =
        definition == nullptr ? nullptr : object_ref(definition, OFFSET_FRAME_VALUES);
    if (values == nullptr) return;
    // All six values must exist before any is read. The point's three are tested for presence
    // only, since no position can make the frame unusable.
    for (std::int32_t k = 0; k < 6; ++k)
        if (object_ref(values, OFFSET_FRAME_POINT + k) == nullptr) return;
    double direction[3];
    for (std::int32_t k = 0; k < 3; ++k)
        direction[k] = param_value_get(object_ref(values, OFFSET_FRAME_DIRECTION + k));
    // The comparison is strict: a direction exactly as long as the tolerance still counts as none.
    if (length_of(direction) > evaluator_constants::tol_frame) *status = 0;
}

// Builds the axes by taking from the second direction its part along the first. For directions (0,
// 0, 1) and (0, 0.6, 0.8), along is 0.8, the remainder (0, 0.6, 0) becomes (0, 1, 0), and the
// third axis is (-1, 0, 0).
void value_frame_get(std::uint32_t first, std::uint32_t second, double origin[3], double axes[9],
                     std::int32_t* status) {
    double point[3] = {}, first_axis[3] = {}, other_point[3] = {}, second_axis[3] = {};
    std::int32_t kind = 0;
    feature_axis_get(&first, point, first_axis, &kind, status);
    if (*status != 0) return;
    // Only the direction of the second entity matters; its point is fetched because the call fills
    // it, and is then dropped.
    feature_axis_get(&second, other_point, second_axis, &kind, status);
    if (*status != 0) return;
    const double first_length = length_of(first_axis);
    if (first_length <= evaluator_constants::tol_value_frame) {
        *status = FEATURE_AXIS_NONE;
        return;
    }
    double a1[3], a2[3], a3[3];
    for (std::int32_t k = 0; k < 3; ++k) a1[k] = first_axis[k] / first_length;
    // The second direction without its part along the first.
    const double along = a1[0] * second_axis[0] + a1[1] * second_axis[1] + a1[2] * second_axis[2];
    for (std::int32_t k = 0; k < 3; ++k) a2[k] = second_axis[k] - along * a1[k];
    const double second_length = length_of(a2);
    // Parallel and opposite directions both leave a remainder near zero, which must be caught
    // before the division below.
    if (second_length <= evaluator_constants::tol_value_frame) {
        *status = EVALUATOR_VALUE_KEPT;
        return;
    }
    for (double& c : a2) c /= second_length;
    // The cross product of two unit vectors at right angles already has length 1, so this axis
    // needs no scaling.
    a3[0] = a1[1] * a2[2] - a1[2] * a2[1];
    a3[1] = a1[2] * a2[0] - a1[0] * a2[2];
    a3[2] = a1[0] * a2[1] - a1[1] * a2[0];
    // The outputs are written only here, after the last return on failure, which keeps the
    // caller's values intact when no frame is found.
    for (std::int32_t k = 0; k < 3; ++k) {
        origin[k] = point[k];
        axes[k] = a1[k];
        axes[3 + k] = a2[k];
        axes[6 + k] = a3[k];
    }
}

void placed_reference_code_get(persistent_object* node, std::int32_t* code, std::int32_t* status) {
    *code = 0;
    *status = 0;
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    if (definition == nullptr) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    // A definition that names no member is not an error: the code and the status both stay 0.
    const persistent_object* member = object_ref(definition, INSTANCE_MEMBER);
    if (member != nullptr && object_word(member, MODEL_NODE_OBJECT_WORD_B) != 0)
        *code = PLACED_REFERENCE_OWN_VALUES;
}

void point_record_check(const std::uint32_t* record, std::uint32_t words_out[3],
                        double point_out[3], std::int32_t* status) {
    // The words are copied before the point is read, so words_out is filled even when the status
    // comes back nonzero.
    for (std::int32_t k = 0; k < 3; ++k) words_out[k] = record[k];
    point_value_read(static_cast<kernel_tag>(record[0]), point_out, status);
}

void definition_values_check(std::int32_t first, std::int32_t check_positive,
                             const persistent_object* definition, message_code* code) {
    *code = 0;
    if (definition == nullptr || check_positive == 0) return;
    const std::int32_t words = class_word_count(definition->class_id);
    // A negative first starts at word 0, and one at or past the class's word count reads nothing
    // and leaves the code 0.
    for (std::int32_t word = first < 0 ? 0 : first; word < words; ++word) {
        const persistent_object* value = object_at_checked(object_word(definition, word));
        if (value == nullptr || value->class_id != param_value_class()) continue;
        // Zero fails as well as negative values, and the first such value ends the scan.
        if (param_value_get(value) <= 0.0) {
            *code = DEFINITION_VALUE_NOT_POSITIVE;
            return;
        }
    }
}
