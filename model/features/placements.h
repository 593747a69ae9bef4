// Placement of model nodes: the placement objects that hold one matrix, the relation records that
// tie a node or a placement group to a referenced object under a matrix and a role code, the tree
// of placement groups, the composition of a node's effective placement, and the matrix routines
// the evaluators use.
//
// Two element orders of a 4x4 matrix (sixteen doubles) are in use. Stored order: element 4r+c is
// row r, column c; the translation is in elements 3, 7 and 11. Delivered order: its transpose,
// the translation in elements 12 to 14 (point' = M·[p; 1], column-major). Placement objects hold
// the stored order and all compositions are computed in it; the apply routines take the
// delivered order.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- Words of the placement records
// Of a model node: its placement group, its own placement record (role 0, no reference) and the
// group at which the upward walk of the groups ends.
constexpr std::int32_t NODE_PLACEMENT_GROUP = 14;
constexpr std::int32_t NODE_PLACEMENT_RECORD = 15;
constexpr std::int32_t NODE_STOP_GROUP = 21;
// Of a relation record: its placement object, its own copy of the referenced object, the list of
// the nodes whose relation list holds it, and its role code.
constexpr std::int32_t RELATION_RECORD_PLACEMENT = 6;
constexpr std::int32_t RELATION_RECORD_REFERENCE = 7;
constexpr std::int32_t RELATION_RECORD_USERS = 8;
constexpr std::int32_t RELATION_RECORD_ROLE = 9;
constexpr std::int32_t RELATION_RECORD_WORDS = 10;
// Of a placement group: its placement record (role 0 or 1), its child groups, its member nodes,
// its parent group and the numbered item whose group it is (none for a group of no item).
constexpr std::int32_t PLACEMENT_GROUP_RECORD = 7;
constexpr std::int32_t PLACEMENT_GROUP_CHILDREN = 8;
constexpr std::int32_t PLACEMENT_GROUP_MEMBERS = 9;
constexpr std::int32_t PLACEMENT_GROUP_PARENT = 10;
constexpr std::int32_t PLACEMENT_GROUP_ITEM = 11;
constexpr std::int32_t PLACEMENT_GROUP_WORDS = 12;
// Of a definition record: its placement object and its own node.
constexpr std::int32_t DEFINITION_PLACEMENT = 6;
constexpr std::int32_t DEFINITION_OWN_NODE = 7;

// Role codes of relation records: a node's own placement, and the group records that the
// restricted composition counts.
constexpr std::int32_t RELATION_ROLE_OWN = 0;
constexpr std::int32_t RELATION_ROLE_RESTRICTED = 1;

// Composition modes: everything, or only the role-1 group records without the node's own record.
constexpr std::int32_t PLACEMENT_MODE_ALL = 0;
constexpr std::int32_t PLACEMENT_MODE_RESTRICTED = 1;

// ---- Classes
class_id placement_object_class();
class_id placement_group_class();
// A new placement object holding the matrix (stored order; the identity for null).
persistent_object* placement_object_create(const double* matrix);
// The whole matrix of a placement object, read or written (sixteen doubles, stored order).
void placement_matrix_read(const persistent_object* placement, double* out);
void placement_matrix_write(persistent_object* placement, const double* matrix);

// ---- Matrices
void matrix4_identity(double* out);
// Swaps the six pairs (1,4), (2,8), (3,12), (6,9), (7,13), (11,14) in place.
void matrix4_transpose(double* m);
// The inverse of the rigid frame in the first twelve doubles of a stored-order matrix: the
// transposed rotation and the translation -(Rᵀ·t); no orthogonality check is made.
void matrix4_inverse_from_frame(double* out, const double* frame);

// The point (a kernel point or vertex, in kernel lengths, turned into model lengths first) and the
// direction (a parameter's unit vector, neither scaled nor renormalised) moved by a matrix of the
// delivered order. A failed read passes its status on and leaves out untouched.
void matrix4_apply_point(const double* matrix, kernel_tag source, double* out,
                         std::int32_t* status);
void matrix4_apply_vector(const double* matrix, const std::uint32_t* source, double* out,
                          std::int32_t* status);

// ---- Relation records
// A new record of the role (stored-order matrix or null for the identity; a copy of the
// referenced object or none), handed out before the creation handler of the object's class runs;
// the handler's answer is returned and also left in *status.
std::int32_t relation_record_create(std::int32_t role, persistent_object* referenced,
                                    const double* matrix, persistent_object** record_out,
                                    std::int32_t* status);

// ---- Node placement
// The node's effective placement. keep_stored_order 0 delivers the transpose; scale 1 multiplies
// the translation by the model-to-kernel factor before that. mode as above; walk_always runs the
// group walk for every node.
void node_placement_compose(persistent_object* node, std::int32_t keep_stored_order,
                            std::int32_t scale, std::int32_t mode, double* out,
                            std::int32_t walk_always);
void node_placement_matrix_get(persistent_object* node, std::int32_t keep_stored_order,
                               std::int32_t scale, double* out);
void node_placement_matrix_full_get(persistent_object* node, std::int32_t keep_stored_order,
                                    std::int32_t scale, double* out);
std::int32_t node_type_is_fixed6(const persistent_object* node);
// The node a framed node or a solid feature is placed on; null when none.
persistent_object* node_base_node_get(persistent_object* node);

// ---- Placement groups
persistent_object* placement_group_create();
void placement_group_add_node(persistent_object* node, persistent_object* group);
void placement_group_add_child(persistent_object* child, persistent_object* parent);
// Takes the node out of its group: the group's children word while the group keeps children or
// members, else the answer of the upward deletion; 0 for a node without a group.
std::uint32_t placement_group_remove_node(persistent_object* node);
void placement_groups_remove_members(persistent_object* list);
// Deletes the group and every ancestor left without children and members, with their placement
// records; answers the children word of the first ancestor that stays (0 at the top).
std::uint32_t placement_group_delete_upward(persistent_object* group);
// Clears the definition words of a user of a removed record that refer to the record's objects,
// or the one that holds the record, by the class of the user's definition (nothing for a class
// that is no relation definition).
void relation_users_clear_references(persistent_object* user);
void relation_users_clear_record(persistent_object* user);
// Appends the user (nothing for null) to the record's users and the record to the user's relation
// list.
void relation_record_user_add(persistent_object* record, persistent_object* user);
// Removes a relation record; a removal handler's nonzero status deletes nothing. A user whose type
// holds type_text_clears_record keeps its relation list (its definition word is cleared instead).
void relation_record_remove(persistent_object** record_cell, std::int32_t* status);

// ---- Entities that a node's single references hold, moved by the node's transform (stored
// order) and attached to their entity nodes; with flagged_only (the placement of instances) only
// the flagged ones move, stamped with the current model's number
// (model/features/part_references.cpp).
void node_reference_entities_transform(persistent_object* node, const double* matrix,
                                       std::int32_t flag);
// The direction of three direction parameters (the three words that hold them): a parameter node
// in the first word gives its own vector as it keeps it (after its evaluator, whose status is
// *status); otherwise the three values divided by their length, as read when that length is tiny,
// and the zero vector for three zeros.
void param_vector_get(const std::uint32_t* params, double* out, std::int32_t* status);
