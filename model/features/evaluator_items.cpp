// The items of an evaluation and the vector arithmetic the evaluators share.
#include "model/features/evaluator_items.h"

#include <algorithm>
#include <cmath>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/features.h"

// Reads and writes the item objects behind an evaluation's slots, and supplies the small vector
// arithmetic used to place their geometry. Items are fetched by slot position or rearranged by
// their stored index, then receive a value reference, a state and points. The setters ignore a
// null item, so an evaluator can fill optional items without testing each one.
persistent_object* evaluator_item(const std::int32_t* slots, std::int32_t position) {
    persistent_object* item = evaluator_input_at(slots, position);
    object_assert_class(item, evaluator_input_class());
    return item;
}

// The out array must have room for count entries. An index outside 0 to count - 1 is dropped, an
// index no item carries stays null, and of two items with the same index the later slot wins.
void evaluator_items_by_index(const std::int32_t* slots, std::int32_t count,
                              persistent_object** out) {
    for (std::int32_t k = 0; k < count; ++k) out[k] = nullptr;
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* item = evaluator_item(slots, k);
        if (item == nullptr) continue;
        const auto index = static_cast<std::int32_t>(object_word(item, EVALUATOR_INPUT_INDEX));
        if (index >= 0 && index < count) out[index] = item;
    }
}

void evaluator_item_value_set(persistent_object* item, persistent_object* value) {
    if (item != nullptr) object_ref_set(item, EVALUATOR_INPUT_VALUE, value);
}

persistent_object* evaluator_item_value_ref(const persistent_object* item) {
    return item == nullptr ? nullptr : object_ref(item, EVALUATOR_INPUT_VALUE);
}

// A parameter node is followed through its definition to that definition's first reference; an
// object of another class is returned as it is.
persistent_object* evaluator_value_object(const persistent_object* definition, std::int32_t word) {
    persistent_object* object = definition == nullptr ? nullptr : object_ref(definition, word);
    if (object == nullptr || object->class_id != parameter_node_class()) return object;
    const persistent_object* own = object_ref(object, PARAMETER_NODE_DEFINITION);
    return own == nullptr ? nullptr : object_ref(own, 0);
}

// A missing item or value reads as 0.0, which the caller cannot tell from a stored zero.
double evaluator_item_value(const persistent_object* item) {
    const persistent_object* value = evaluator_item_value_ref(item);
    return value == nullptr ? 0.0 : param_value_get(value);
}

void evaluator_item_state_set(persistent_object* item, std::int32_t state) {
    if (item != nullptr)
        object_word_set(item, EVALUATOR_INPUT_STATE, static_cast<std::uint32_t>(state));
}

std::int32_t evaluator_item_state(const persistent_object* item) {
    return static_cast<std::int32_t>(object_word(item, EVALUATOR_INPUT_STATE));
}

void evaluator_item_point_set(persistent_object* item, std::int32_t word, const evaluator_vec& p) {
    if (item == nullptr) return;
    // Each coordinate is a double filling two words, hence the step of 2.
    for (std::int32_t k = 0; k < 3; ++k) object_double_set(item, word + 2 * k, p[k]);
}

evaluator_vec evaluator_item_point(const persistent_object* item, std::int32_t word) {
    return {object_double(item, word), object_double(item, word + 2),
            object_double(item, word + 4)};
}

bool evaluator_item_points_finite(const persistent_object* item) {
    for (const std::int32_t word :
         {EVALUATOR_INPUT_ANCHOR, EVALUATOR_INPUT_END, EVALUATOR_INPUT_ARC})
        for (const double c : evaluator_item_point(item, word))
            if (!std::isfinite(c)) return false;
    return true;
}

// The matrix is stored by columns, with the translation in elements 12 to 14.
evaluator_vec evaluator_placed_point(const double matrix[16], const evaluator_vec& p) {
    evaluator_vec out{};
    for (std::int32_t i = 0; i < 3; ++i) {
        out[i] = matrix[12 + i];
        for (std::int32_t j = 0; j < 3; ++j) out[i] += matrix[4 * j + i] * p[j];
    }
    return out;
}

// Leaves the translation out, so directions turn and scale but do not shift.
evaluator_vec evaluator_placed_vector(const double matrix[16], const evaluator_vec& v) {
    evaluator_vec out{};
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j) out[i] += matrix[4 * j + i] * v[j];
    return out;
}

double evaluator_length(const evaluator_vec& a) {
    return std::sqrt(evaluator_dot(a, a));
}

// The result has unit length only when the input is longer than the tolerance.
evaluator_vec evaluator_normalised(const evaluator_vec& a, double tolerance) {
    const double length = evaluator_length(a);
    return length > tolerance ? (1.0 / length) * a : a;
}

// Swaps the largest component with its cyclic neighbour and negates one, so the dot product
// cancels: (1, 2, 2) gives (0, -2, 2) before normalising. Starting from the largest keeps the
// result nonzero unless d is zero.
evaluator_vec evaluator_fallback_perpendicular(const evaluator_vec& d, double tolerance) {
    std::size_t i = 0;
    if (std::abs(d[1]) > std::abs(d[0])) i = 1;
    if (std::abs(d[2]) > std::max(std::abs(d[0]), std::abs(d[1]))) i = 2;
    const std::size_t j = (i + 1) % 3, l = (j + 1) % 3;
    evaluator_vec p{};
    p[i] = -d[j];
    p[j] = d[i];
    p[l] = 0.0;
    return evaluator_normalised(p, tolerance);
}
