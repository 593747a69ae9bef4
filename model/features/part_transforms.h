// Part placement transforms: a rigid transform applied to a model node, or to a whole placement
// group of parts, carried into the stored geometry of each kind of node; the placement group a
// new part node joins; and the conversion of a node into the converted kind. Matrices are
// sixteen doubles of the stored order (element 4r+c is row r, column c; the translation in
// elements 3, 7 and 11, model lengths) unless a line says otherwise.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// A matrix this close to the identity in every element leaves a node as it is; directions no
// longer than it are not normalised.
constexpr double PART_TRANSFORM_TOLERANCE = 1e-9;
// The least scale a length is scaled by (a largest diagonal element below it leaves the length).
constexpr double PART_SCALE_CONSTANT = 1e-6;
// The share of the end-to-end vector of an axis entity's two points that places the foot of a
// moved defined axis.
constexpr double PART_AXIS_FOOT_SHARE = 0.5;

// ---- Nodes
// Applies M to the node: its own placement record becomes inverse(P)·M·P·A (P its placement
// without the own record, A the record's matrix), so that its whole placement P·A becomes M·P·A;
// its stored geometry follows (node_kind_transform) unless its type keeps its own geometry. A
// matrix within the tolerance of the identity does nothing; a part node (and the mode-2 head
// node) ends without an own record, its geometry carrying the transform.
void part_transform_apply(persistent_object* node, const double* matrix, std::int32_t* status);
// Applies the frame to what the node stores: its kernel body, or its values and work handle; the
// entities and frame of its part references; its two-ended links' caches; then class operation 2,
// whose answer it returns. keep 1 (a group's member) moves the part-reference frame, keep 0 moves
// only the flagged entities of its single references.
std::int32_t node_kind_transform(std::int32_t mode, persistent_object* node, const double* frame,
                                 std::int32_t keep);
// The members per node kind.
void node_values_transform(persistent_object* node, const double* frame);
void node_list_feature_transform(persistent_object* node, const double* frame);
void definition_transform_slots(persistent_object* node, std::uint32_t* directions[2],
                                std::uint32_t* points[2]);
// The definition's stored length of a scaled node of side code 4: divided by element 15 when the
// three rotation diagonal elements are exactly 1 (and element 15 is not), else multiplied by the
// largest of them when that is not below PART_SCALE_CONSTANT.
void node_length_scale(persistent_object* node, const double* frame);
void node_value_inputs_transform(persistent_object* node, const double* frame);
// The node's reference entities that no node stands for, moved once: list_a (integer kernel list)
// holds the entities that may move, list_b one done-flag per position of list_a.
void node_entities_transform(persistent_object* node, const double* frame, std::int32_t list_a,
                             std::int32_t list_b);

// ---- Groups
// The placement group a new part node joins (mode 1: a new group of the current object; mode 2:
// a new child group, the node added again to its own group; other modes: the current object's
// group, or a new child of it when that group is placed already).
persistent_object* part_node_new_or_find(std::int32_t mode, persistent_object* node,
                                         std::int32_t* status);
// Moves the group of the numbered item by the transform source (a placement object, a relation
// record or a node's own record): every member, its dependents and its child groups, then the
// group's record (flag 0: the role-1 record, else the role-0 one). A group whose record has the
// other role gets a new parent group that takes the transform. *result 0 (nothing changed) when
// a member depends on a node that may not move (670439 shown).
void part_group_transform_apply(const std::int32_t* number, persistent_object* source,
                                const std::int32_t* flag, std::int32_t list_a, std::int32_t list_b,
                                std::int32_t* result, std::int32_t* status);
void part_group_insert_parent(std::int32_t number, std::int32_t flag, persistent_object* group,
                              std::int32_t transform);
void placement_group_record_update(persistent_object* group, std::int32_t flag,
                                   std::int32_t transform);
// The kernel transform as a stored-order matrix whose translation is in model lengths (sixteen
// doubles, the last row 0, 0, 0, 1); answers the kernel's status.
std::int32_t coords_scale_unit(std::int32_t transform, double* frame);
// 1 when the group may move, 0 when refused (the flag is not read).
std::int32_t part_group_transform_check(std::int32_t flag, persistent_object* group);
void part_group_members_transform(std::int32_t a, persistent_object* group, std::int32_t transform,
                                  std::int32_t list_a, std::int32_t list_b);

// ---- Conversion
// Turns a node whose definition class may be converted into the converted kind: detached, its
// body copied free of its handle, a new empty definition of the converted class, its own
// placement record removed. Nothing for another node.
void node_convert_kind(persistent_object* node, std::int32_t* status);
// The definition class of converted nodes.
class_id converted_definition_class();

// ---- The numbered item's placement group, kept by the group (its item word).
void item_group_get(persistent_object* item, persistent_object** out);
void item_group_set(persistent_object* item, persistent_object* group);
