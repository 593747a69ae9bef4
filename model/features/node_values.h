// The values that features take as inputs, turned into numbers: a length from a parameter object,
// a point and a direction from a one-ended link or from a kernel entity's geometry, the box of a
// link's target, and the parameter nodes of a node replaced by stored values.
#pragma once

#include <cstdint>

#include "model/nodes/nodes.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The length a parameter object stands for: a parameter node's current value (after its class
// evaluator has run; the value is copied even when the evaluator fails, and it is not scaled), or a
// value object's value in kernel lengths. *status is the evaluator's.
void parameter_value_get(persistent_object* object, double* out, std::int32_t* status);

// The point and unit direction of the link in *cell (null cell: of *entity). A link whose end node
// is live is evaluated on its target in the end node's identity; a dead end node from its own
// data: a curve feature's axis, a feature frame of sub-kind 200 to 203, or the point and direction
// that a point-value node's entity keeps. The two sizes and the kind come from the geometry of the
// entity (cleared for a node's own data; a point-value node gives KERNEL_PLANE).
// FEATURE_AXIS_NONE when the link reaches no entity and no node that carries the value.
void point_node_eval(persistent_object* const* cell, kernel_tag* entity, double point[3],
                     double direction[3], double* first_size, double* second_size,
                     std::int32_t* kind, std::int32_t* status);
// The point and direction of the entity's geometry, its kind and its two sizes. On a plane the
// point is the entity's box centre projected onto the plane. Directions follow the sense of the
// geometry and the entity's orientation (except on a cone, whose axis is kept as it is). Mode 1
// gives the point and the first size in model lengths. Kernel failures go to the kernel status
// check.
void point_project_to_entity(std::int32_t mode, kernel_tag entity, std::int32_t* kind,
                             double point[3], double direction[3], double* first_size,
                             double* second_size);
// The box (low corner, high corner) of the link's target in model lengths, or, for a dead end node
// whose type holds the box-value text, the box of the four points its entity keeps (unscaled).
// FEATURE_AXIS_NONE otherwise.
void link_box_get(persistent_object* link, double box[6], std::int32_t* status);
// 1 when the kernel gives no geometry for the entity.
std::int32_t entity_has_no_geometry(kernel_tag entity);

// ---- Transformable inputs: the words of a node's definition that hold the point and direction
// values a placement moves, each with how its value is written back.
enum class node_value_form : std::int32_t { point = 1, direction = 2 };
struct node_value_descriptor {
    node_value_form form;
};
constexpr std::int32_t NODE_VALUE_SLOTS = 2;
// Slots point at the first of three parameter words of the node's definition; a word that holds a
// parameter node is not handed out, since its value follows the parameter. *further is the list
// of further slots of the kinds that keep more (null for every kind here). NODE_VALUE_NO_INPUTS,
// with every output empty, for a kind without such inputs.
void node_value_inputs_get(persistent_object* node, std::uint32_t* slots[NODE_VALUE_SLOTS],
                           const node_value_descriptor* descriptors[NODE_VALUE_SLOTS],
                           std::uint32_t** further, std::int32_t* status);

// ---- The reference check of plane features.
// The node is in the mode that refuses a plane reference (a node made from picked values); a plane
// check of a node of another type than the plane features' family; a type that takes no such
// reference, or a reference that lies on no accepted surface.
// The record the check answers in: the caller's node, and the result (cleared when the check
// refuses; the caller's value is left otherwise) and the status (0 when accepted).
struct reference_plane_record {
    persistent_object* node;
    std::int32_t result;
    std::int32_t status;
};
// *out is nonzero when the record's node is in the mode that refuses a plane reference.
void node_mode_check(const reference_plane_record* record, std::int32_t* out);
// Checks the node's plane reference: its mode, its type within the plane features' family, and,
// for the types that take their plane through the one-ended links of the parameter node in their
// definition's word 6, the surface the first such link reaches (it must be of kind KERNEL_SPHERE).
void reference_plane_check(reference_plane_record* record);

// ---- Parameter nodes replaced by stored values.
// The parameter node leaves the user lists of the links it sets, and its two lists are deleted.
void parameter_node_children_walk(persistent_object* parameter);
// Each parameter node among the node's related objects is unlinked and deleted; its slot of the
// definition takes a value item made from its value in model lengths (keep_values set, the number
// written in the C locale) or 0. The status of the related list or of an item's creation.
void node_relations_apply(persistent_object* node, std::int32_t keep_values, std::int32_t* status);
