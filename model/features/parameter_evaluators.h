// The routines of parameter nodes by the class of their definition: each evaluator computes the
// node's current value from its definition; each handler runs the feature services' parameter
// step first and then its class's evaluator.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Words of a parameter definition: a scalar's value object in word 0, a vector's or a projected
// point's three value objects in words 0 to 2.
constexpr std::int32_t PARAMETER_DEFINITION_FIRST_VALUE = 0;

// The value object's value in kernel lengths, stored as the node's value.
void parameter_eval_scalar(persistent_object* node, std::int32_t* status);
// The three value objects' values in kernel lengths, stored as the node's three values.
void parameter_eval_vector(persistent_object* node, std::int32_t* status);
// The stored point, placed by the node's reference node and projected along the geometry of the
// first link that uses the node onto that geometry. A reference node that already has an
// identity (or whose parent has one) keeps the value as it is. Without a target entity the
// reference node is evaluated (class operation 9) and its answer is the status;
// PARAMETER_PROJECTION_FAILED when the point has no image.
void parameter_eval_projected(persistent_object* node, std::int32_t* status);

// The handlers: the feature services' parameter step with (mode, node), and, when it leaves the
// status at 0, the class's evaluator. The plain handler runs the step only. Each answers *status.
std::int32_t parameter_handler_scalar(std::int32_t mode, persistent_object* node,
                                      std::int32_t* status);
std::int32_t parameter_handler_vector(std::int32_t mode, persistent_object* node,
                                      std::int32_t* status);
std::int32_t parameter_handler_projected(std::int32_t mode, persistent_object* node,
                                         std::int32_t* status);
std::int32_t parameter_handler_plain(std::int32_t mode, persistent_object* node,
                                     std::int32_t* status);
