// Typed accessors of model nodes: the tests of a node's fixed type name, the position and value
// words of the definitions of pattern instances, their comparison, and the end of a chain of
// instances. Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Definition words of an instance node (type name t8): the referenced node, two values, the
// position pair.
constexpr std::int32_t T8_DEFINITION_REFERENCE = 7;
constexpr std::int32_t T8_DEFINITION_VALUE_A = 8;
constexpr std::int32_t T8_DEFINITION_VALUE_B = 9;
constexpr std::int32_t T8_DEFINITION_POSITION_A = 10;
constexpr std::int32_t T8_DEFINITION_POSITION_B = 11;

// Whether the node's type name is the fixed name (whole text compared); false for null and for
// another object than a model node.
bool node_type_is_t8(const persistent_object* node);
bool node_type_is_t11(const persistent_object* node);
bool node_type_is_t13(const persistent_object* node);
bool node_type_is_t14(const persistent_object* node);
bool object_type_is_t11_t13_t14(const persistent_object* node);
// The same tests for an object named by its handle (0 and dead handles are of no type).
bool object_type_is_t11(std::uint32_t handle);
bool object_type_is_t13(std::uint32_t handle);
// Of a t8 node (the generic error for any other node): the position pair and the two values,
// written after the barrier on the definition.
void node_t8_position_set(persistent_object* node, std::int32_t a, std::int32_t b);
void node_t8_position_get(const persistent_object* node, std::int32_t* a, std::int32_t* b);
void node_t8_values_set(persistent_object* node, std::uint32_t a, std::uint32_t b);
void node_t8_values_get(const persistent_object* node, std::uint32_t* a, std::uint32_t* b);
// Orders two t8 nodes by their position pairs: -1, 0 or 1.
std::int32_t node_t8_position_compare(persistent_object* const* first,
                                      persistent_object* const* second);
// Follows a t8 node through the reference nodes of its definition's referenced node until a node
// of another type; a chain that comes back on itself is refused with OBJECT_CHAIN_BROKEN after as
// many steps as the model has nodes.
void node_t8_chain_end(persistent_object* node, persistent_object** out);

// Nonzero while the search directories of model files are active; containers keep no table of
// search directories, so it is always 0.
std::int32_t search_mode_get();
