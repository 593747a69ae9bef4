// What the declaration callbacks share: the length of a descriptor list, a list whose last
// descriptor applies only when a definition word says so, and the declare-then-evaluate step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/features/evaluator_inputs.h"
#include "services/objstore/objstore.h"

struct evaluator_context;

template <std::size_t N>
constexpr std::int32_t descriptor_count(const evaluator_input_descriptor (&)[N]) {
    return static_cast<std::int32_t>(N);
}

// A list whose last descriptor applies only when the test holds.
template <std::size_t N>
constexpr std::int32_t optional_last(const evaluator_input_descriptor (&list)[N], bool last) {
    return descriptor_count(list) - (last ? 0 : 1);
}

using evaluate_fn = void (*)(persistent_object*, const evaluator_context*, std::int32_t*,
                             std::int32_t*);

// Declares the first count descriptors of the list and has the evaluator fill them; answers the
// count declared.
inline std::int32_t declare_then_evaluate(persistent_object* node,
                                          const evaluator_context* context, std::int32_t* slots,
                                          std::int32_t* status,
                                          const evaluator_input_descriptor* list,
                                          std::int32_t count, evaluate_fn evaluate) {
    const std::int32_t declared = evaluator_inputs_declare(node, list, count, slots);
    evaluate(node, context, slots, status);
    return declared;
}
