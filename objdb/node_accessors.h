// Typed accessors of model nodes beyond the instance words (objdb/typed_accessors.h): the smaller
// type tests, the referenced and target nodes of instances, the words of the definitions of the
// pattern kinds, and the children, body and entity of a node.
#pragma once

#include <cstdint>

#include "objdb/typed_accessors.h"
#include "services/objstore/objstore.h"

// Definition words of the other node kinds: two parameter objects (words 0 and 1) and a third
// (word 7) read as integers; the flag bytes of the row and table patterns (t11, t13); the word
// whose low half names the node that holds a definition.
constexpr std::int32_t DEFINITION_PARAMETER_A = 0;
constexpr std::int32_t DEFINITION_PARAMETER_B = 1;
constexpr std::int32_t DEFINITION_PARAMETER_SEVEN = 7;
constexpr std::int32_t T11_DEFINITION_FLAG = 15;
constexpr std::int32_t T13_DEFINITION_FLAG = 18;
constexpr std::int32_t DEFINITION_HOLDER_WORD = 3;
// The mode (high half of the side-and-mode word) that node_is_t4_mode2 looks for.
constexpr std::uint32_t NODE_T4_MODE_TWO = 2;

// Type tests of the node behind the pointer; the out forms store 1 or 0. Fragment a is the one
// of the pattern kinds, fragment b the one of the entity-list kinds.
bool node_type_is_t8_out(persistent_object* const* node);
void node_type_is_t6_flag(persistent_object* const* node, std::int32_t* out);
void node_is_t4_mode2(persistent_object* const* node, std::int32_t* out);
void node_type_has_fragment_a(persistent_object* const* node, std::int32_t* out);
void node_type_has_fragment_b(persistent_object* const* node, std::int32_t* out);
void node_type_is_t6_or_fragments(persistent_object* const* node, std::int32_t* out);
// Whether the node is nested (its parent list is set); nested but no instance:
// object_has_link19_not_t8 (objdb/model_records.h).
bool object_has_link19(const persistent_object* node);
void node_has_relation_records(persistent_object* const* node, std::int32_t* out);
void node_has_second_node(persistent_object* const* node, std::int32_t* out);
// An instance taken to the end of its chain first: a row pattern, a driving pattern or an
// instance.
bool node_type_is_terminal(persistent_object* node);

// Of a t8 node (the generic error for any other node): the referenced node of its definition;
// the values of its two parameter objects (0.0 for none); whether either is set; whether the
// referenced node is no member pattern (t14); whether there is none.
void object_get_definition_link7_of_t8(const persistent_object* node, persistent_object** out);
void node_t8_parameters_get(const persistent_object* node, double* x, double* y);
bool node_t8_has_values(const persistent_object* node);
bool node_t8_reference_is_open(const persistent_object* node);
bool node_t8_reference_missing(const persistent_object* node);
// The referenced node of a t8 node (null for any other node); for a member pattern (t14), the
// instance's first parent when it is nested, else null.
void node_t8_reference_get(persistent_object* const* node, persistent_object** out);
// The node an instance stands for: its referenced node's reference node, or the referenced node,
// or the instance itself when it references nothing.
void node_t8_target(persistent_object* node, persistent_object** out);

// The reference node of a row, table or member pattern (the generic error for another node).
void object_get_link20_of_t11_t13_t14(const persistent_object* node, persistent_object** out);
// The values of the definition's parameter objects, truncated toward zero (0 for none).
void node_definition_ints_get(const persistent_object* node, std::int32_t* a, std::int32_t* b);
void node_definition_int7_get(const persistent_object* node, std::int32_t* a);
// Whether the flag byte of a row or table pattern's definition is 1 (false for other nodes).
bool node_t11_t13_flag_is_set(const persistent_object* node);
// Sets the flag byte of a row or table pattern's definition (nothing for other nodes); a flag of
// 1 is stored as 0 when the node's resolved reference node passes the feature test.
void node_t11_t13_flag_set(persistent_object* node, std::int32_t value);
// Whether the node makes a solid of its own kind: a data node, an entity list, a solid feature
// or an entity-list feature.
bool node_type_is_solid_kind(persistent_object* const* node);
// The type name of the node behind the pointer, and of the node its reference resolves to (null
// for none); the node its reference resolves to.
void node_type_name_get(persistent_object* const* node, const char** text);
void node_reference_type_name_get(persistent_object* const* node, const char** text);
void object_reference_resolve(persistent_object* const* node, persistent_object** out);
// The handles of the objects attached to the object whose class is the class or derives from
// it, as a new array (mem_free; null and 0 when none).
void object_attached_of_class(const persistent_object* object, class_id cls,
                              std::int32_t* count_out, std::uint32_t** handles_out);
// The nodes a pattern stands for, as a new array (mem_free): a row pattern's and a table
// pattern's the nodes attached to its definition's object, a member pattern itself; out is 1
// when the node is such a pattern, else 0 with no nodes. The instance form: a nested instance
// itself, another the nodes attached to its definition's object.
void node_attached_nodes(persistent_object* const* node, persistent_object*** array_out,
                         std::int32_t* count_out, std::int32_t* out);
void node_t8_attached_nodes(persistent_object* const* node, persistent_object*** array_out,
                            std::int32_t* count_out, std::int32_t* out);
// The faces (kernel kind 5004) of the body the node's identity names, as a new kernel tag list
// and its count (an empty list without identity); a pattern's list takes the faces of the
// instance its reference node is too (the merged form, which does so for any node but a member
// pattern).
void node_identity_faces(persistent_object* const* node, std::int32_t* tags, std::int32_t* count);
void node_identity_faces_merged(persistent_object* node, std::int32_t* tags, std::int32_t* count);
// The first child of a node's children list (null when none), and all of them as a new array
// (mem_free; null and 0 when none).
persistent_object* object_link18_owner(const persistent_object* node);
void object_link18_items(const persistent_object* node, persistent_object*** array_out,
                         std::int32_t* count_out);
void node_body_get(persistent_object* const* node, std::uint32_t* out);
void node_entity_get(persistent_object* const* node, std::uint32_t* out);
// A member pattern (t14) becomes its first child; then a row or table pattern becomes its
// reference node when that is an instance.
void node_t14_normalise(persistent_object** node);
// The nodes a nested node hangs from, in a new list in the cell (0 when not nested): an
// instance's referenced node first, then its parents.
void node_t8_parents_collect(persistent_object* node, std::uint32_t* cell);
// Whether another child of the node's first parent (for a node without parents, of an instance's
// referenced node) has values; each child must be an instance (the generic error otherwise).
bool node_sibling_has_values(persistent_object* node);
// Every child of every parent of the node, and so on through the nested children, each once,
// as a new array (mem_free; null when none) and its count; either out may be null. A nested
// child names the same parent again: a node met once is not walked again.
void node_descendants_collect(persistent_object* node, persistent_object*** array_out,
                              std::int32_t* count_out);
// Whether the low half of the object's holder word is that of its owner's definition word.
bool object_owner_is_definition_holder(const persistent_object* object);
