// Evaluators and handlers of parameter nodes (parameter_evaluators.h).
#include "model/features/parameter_evaluators.h"

#include <cmath>

#include "archive/archive.h"
#include "kernel_if/kernel_if.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/parameter_services.h"
#include "services/kernel/kernel.h"

namespace {

// A frame axis no longer than this is handed to the projection as it was read.
constexpr double PARAMETER_AXIS_MINIMUM = 1e-12;
constexpr std::int32_t PARAMETER_MATRIX_TRANSLATION = 12;  // delivered order: elements 12 to 14

// Both factors start at 1.0, so values go through unscaled if the call writes nothing. Only the
// second one, which takes model lengths to kernel lengths, is returned.
double parameter_to_kernel() {
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    return to_kernel;
}

// The raw value of the definition's value object in word `word`, 0 without one.
double parameter_definition_value(const persistent_object* definition, std::int32_t word) {
    // A null definition is accepted here, so the evaluators can pass on what object_ref gives them
    // without a check of their own.
    const persistent_object* value = definition == nullptr ? nullptr : object_ref(definition, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

// Stores count values of the node after the barrier on the node and on its definition.
void parameter_values_store(persistent_object* node, const double* values, std::int32_t count) {
    object_barrier(node);
    if (persistent_object* definition = object_ref(node, PARAMETER_NODE_DEFINITION))
        object_barrier(definition);
    // A double fills two words of the node, hence the step of 2: three values start at offsets 0,
    // 2 and 4 from PARAMETER_NODE_VALUE.
    for (std::int32_t k = 0; k < count; ++k)
        object_double_set(node, PARAMETER_NODE_VALUE + 2 * k, values[k]);
}

// The first one-ended link that takes its value from the node, null when none.
persistent_object* parameter_first_user(const persistent_object* node) {
    // The node's word leads to the list head, the head to its first element, and the element's
    // payload is the link. An empty list ends the walk at one of the null checks.
    const persistent_object* head = object_ref(node, PARAMETER_NODE_ONE_ENDED_USERS);
    const persistent_object* first = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
    return first == nullptr ? nullptr : object_ref(first, LIST_ELEMENT_PAYLOAD);
}

// Looks at the node itself and one level up, at its parent; ancestors further away are not
// consulted.
bool parameter_reference_has_identity(const persistent_object* reference) {
    if (object_word(reference, MODEL_NODE_IDENTITY_TAG) != 0) return true;
    const persistent_object* parent = node_parent_get(reference);
    return parent != nullptr && object_word(parent, MODEL_NODE_IDENTITY_TAG) != 0;
}

using parameter_evaluator = void (*)(persistent_object*, std::int32_t*);

// The common step runs first and its failure ends the run. The evaluators begin by setting *status
// to 0, so running one after a failed step would wipe out the error. The returned value repeats
// *status.
std::int32_t parameter_handler_run(std::int32_t mode, persistent_object* node,
                                   std::int32_t* status, parameter_evaluator evaluate) {
    feature_parameter_step(mode, node, status);
    if (*status == 0 && evaluate != nullptr) evaluate(node, status);
    return *status;
}

}  // namespace

// With a factor of 0.5, a stored 2.0 becomes 1.0 on the node; without a definition or value object
// the node gets 0.
void parameter_eval_scalar(persistent_object* node, std::int32_t* status) {
    *status = 0;
    const double value = parameter_definition_value(object_ref(node, PARAMETER_NODE_DEFINITION),
                                                    PARAMETER_DEFINITION_FIRST_VALUE) *
                         parameter_to_kernel();
    parameter_values_store(node, &value, 1);
}

// The components come from three consecutive definition words, and one that is absent counts as 0
// without affecting the others.
void parameter_eval_vector(persistent_object* node, std::int32_t* status) {
    *status = 0;
    const persistent_object* definition = object_ref(node, PARAMETER_NODE_DEFINITION);
    const double to_kernel = parameter_to_kernel();
    double values[3];
    for (std::int32_t k = 0; k < 3; ++k)
        values[k] =
            parameter_definition_value(definition, PARAMETER_DEFINITION_FIRST_VALUE + k) *
            to_kernel;
    parameter_values_store(node, values, 3);
}

// Takes the stored point from the reference node's frame into kernel lengths, then projects it
// onto the geometry reached by the first link that uses this parameter. The node is written only
// at the very end, so every early return keeps its previous values, including the one that reports
// status 0.
void parameter_eval_projected(persistent_object* node, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = object_ref(node, PARAMETER_NODE_REFERENCE);
    // A point set by no node, or by one whose identity is already made, stays where it is.
    if (reference == nullptr || parameter_reference_has_identity(reference)) return;
    const persistent_object* definition = object_ref(node, PARAMETER_NODE_DEFINITION);
    // Kept in model lengths for now, because the placement's translation has to be added before
    // scaling.
    double stored[3];
    for (std::int32_t k = 0; k < 3; ++k)
        stored[k] = parameter_definition_value(definition, PARAMETER_DEFINITION_FIRST_VALUE + k);
    double matrix[16];
    node_placement_matrix_get(reference, 0, 0, matrix);
    const double to_kernel = parameter_to_kernel();
    double placed[3];
    for (std::int32_t i = 0; i < 3; ++i) {
        placed[i] = matrix[PARAMETER_MATRIX_TRANSLATION + i];
        // Element 4 * j + i is component i of axis j, so a stored point (1, 0, 0) adds elements 0,
        // 1 and 2 to the translation.
        for (std::int32_t j = 0; j < 3; ++j) placed[i] += matrix[4 * j + i] * stored[j];
        placed[i] *= to_kernel;
    }
    // Stays 0 when no link uses the node, so that case shares the branch below with a link that
    // reaches nothing.
    kernel_tag entity = 0;
    if (persistent_object* link = parameter_first_user(node))
        link_target_find(link, link_first_end_identity_get(link), &entity);
    if (entity == 0) {
        // The reference's own class operation supplies the status here; the body it reports is not
        // passed on.
        std::int32_t failed_body = 0;
        *status = class_op_call_09(reference, &failed_body);
        return;
    }
    std::int32_t geometry = 0;
    std::int32_t sense = 0;
    std::int32_t error = 0;
    kernel_geometry_of(&entity, &geometry, &sense, &error);
    (void)check_kernel_status(&error);
    geometry_frame frame;
    double first_size = 0.0;
    double second_size = 0.0;
    std::int32_t orientation = 0;
    kernel_geometry_frame_get(&geometry, &frame.kind, frame.point, frame.axis, &first_size,
                              &second_size, &orientation, &error);
    (void)check_kernel_status(&error);
    const double length = std::sqrt(frame.axis[0] * frame.axis[0] + frame.axis[1] * frame.axis[1] +
                                    frame.axis[2] * frame.axis[2]);
    // An axis (0, 0, 2) becomes (0, 0, 1). The threshold keeps a vanishing length out of the
    // division.
    if (length > PARAMETER_AXIS_MINIMUM)
        for (double& component : frame.axis) component /= length;
    double projected[3];
    std::int32_t projection_status = 0;
    // The axis is passed twice and again inside the frame, so normalising it in place above serves
    // all three uses.
    geometry_point_project(frame.axis, placed, frame.axis, frame, projected, &projection_status);
    if (projection_status != 0) {
        *status = PARAMETER_PROJECTION_FAILED;
        return;
    }
    // The point was scaled before the projection, so no factor is applied here.
    parameter_values_store(node, projected, 3);
}

std::int32_t parameter_handler_scalar(std::int32_t mode, persistent_object* node,
                                      std::int32_t* status) {
    return parameter_handler_run(mode, node, status, parameter_eval_scalar);
}
std::int32_t parameter_handler_vector(std::int32_t mode, persistent_object* node,
                                      std::int32_t* status) {
    return parameter_handler_run(mode, node, status, parameter_eval_vector);
}
std::int32_t parameter_handler_projected(std::int32_t mode, persistent_object* node,
                                         std::int32_t* status) {
    return parameter_handler_run(mode, node, status, parameter_eval_projected);
}
// With no evaluator only the common step runs, and its status is the result.
std::int32_t parameter_handler_plain(std::int32_t mode, persistent_object* node,
                                     std::int32_t* status) {
    return parameter_handler_run(mode, node, status, nullptr);
}
