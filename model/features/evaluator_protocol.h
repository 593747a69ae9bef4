// The evaluator protocol: class operation 16's root body, which has a node's declaration callback
// declare and evaluate its evaluator input items into an array of EVALUATOR_INPUTS_CAPACITY, and
// the declaration callbacks of the classes whose inputs show lengths and angles. Included through
// model/features/feature_handlers.h.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

struct evaluator_context;

// Root body of class operation 16: *array (the caller's to free with mem_free) holds the *count
// items the node's declaration callback declared when the callback's status is 0,
// FEATURE_AXIS_NONE or EVALUATOR_VALUE_KEPT; any other status gives no array. Answers the status.
std::int32_t class_op_evaluate_list(persistent_object* node, const evaluator_context* context,
                                    persistent_object*** array, std::int32_t* count,
                                    std::int32_t* status);

// ---- Declaration callbacks (node, context, slots, status) -> count
std::int32_t relation_def_14_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status);
std::int32_t frame_angle_declare(persistent_object* node, const evaluator_context* context,
                                 std::int32_t* slots, std::int32_t* status);
std::int32_t referenced_node_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status);
std::int32_t edge_pair_declare(persistent_object* node, const evaluator_context* context,
                               std::int32_t* slots, std::int32_t* status);
std::int32_t body_def_1_declare(persistent_object* node, const evaluator_context* context,
                                std::int32_t* slots, std::int32_t* status);
// The angle at an extreme point (row 27 of the schema) and the length along a surface normal
// (row 25): one item each, whatever the status.
std::int32_t extreme_angle_declare(persistent_object* node, const evaluator_context* context,
                                   std::int32_t* slots, std::int32_t* status);
std::int32_t normal_offset_b_declare(persistent_object* node, const evaluator_context* context,
                                     std::int32_t* slots, std::int32_t* status);

// Appends the added items after the count in the slots, when the total fits the array
// (EVALUATOR_INPUTS_CAPACITY): answers the total. A total that does not fit is refused with
// EVALUATOR_INPUTS_FULL, nothing written, and answers 0.
std::int32_t evaluator_inputs_append(std::int32_t* slots, std::int32_t count,
                                     const std::int32_t* more, std::int32_t added,
                                     std::int32_t* status);

// ---- Evaluators (node, context, slots, status)
// The one length input of relation_def_14: the value of its relation reference's word 0, shown
// along the axis of the entity its word 1 names.
void relation_def_14_evaluate(persistent_object* node, const evaluator_context* context,
                              std::int32_t* slots, std::int32_t* status);
// The evaluators whose geometry belongs to the frame, extreme-point and placed-value evaluators.
void frame_angle_evaluate(persistent_object* node, const evaluator_context* context,
                          std::int32_t* slots, std::int32_t* status);
void edge_pair_evaluate(persistent_object* node, const evaluator_context* context,
                        std::int32_t* slots, std::int32_t* status);
void body_def_1_evaluate(persistent_object* node, const evaluator_context* context,
                         std::int32_t* slots, std::int32_t* status);
void extreme_angle_evaluate(persistent_object* node, const evaluator_context* context,
                            std::int32_t* slots, std::int32_t* status);
void normal_offset_b_evaluate(persistent_object* node, const evaluator_context* context,
                              std::int32_t* slots, std::int32_t* status);
