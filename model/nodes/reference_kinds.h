// The kinds of reference a relation record keeps a copy of (the record's word 7), with the words
// each kind uses; their classes are the relation-target rows of the definition tables
// (relation_target_class). Word numbers count the reference's own 32-bit words from 0.
#pragma once

#include <cstdint>

// quad_reference: the parameter objects of a point (words 0 to 2) and of a scalar (word 3).
constexpr std::int32_t QUAD_REFERENCE_POINT = 0;
constexpr std::int32_t QUAD_REFERENCE_SCALAR = 3;
constexpr std::int32_t QUAD_REFERENCE_WORDS = 4;
// septet_reference: two triples of parameter objects and a scalar one.
constexpr std::int32_t SEPTET_REFERENCE_FIRST = 0;
constexpr std::int32_t SEPTET_REFERENCE_SECOND = 3;
constexpr std::int32_t SEPTET_REFERENCE_SCALAR = 6;
constexpr std::int32_t SEPTET_REFERENCE_WORDS = 7;
// part_reference: a stored vector of three doubles (words 1 to 6), the link of the node being
// created (7), the two links of its direction (8, 9), two placement objects (10: the frame; 11:
// the default placement), the link whose frame places the part (12), and three flag bytes in
// word 13. Its direction is the real-array attribute reference_point_attribute (3 doubles).
constexpr std::int32_t PART_REFERENCE_VECTOR = 1;
constexpr std::int32_t PART_REFERENCE_OWN_LINK = 7;
constexpr std::int32_t PART_REFERENCE_LINK_A = 8;
constexpr std::int32_t PART_REFERENCE_LINK_B = 9;
constexpr std::int32_t PART_REFERENCE_FRAME = 10;
constexpr std::int32_t PART_REFERENCE_DEFAULT = 11;
constexpr std::int32_t PART_REFERENCE_PLACING_LINK = 12;
constexpr std::int32_t PART_REFERENCE_FLAGS = 13;
constexpr std::int32_t PART_REFERENCE_WORDS = 14;
// The flag bytes of word 13, from its low byte.
constexpr std::int32_t PART_FLAG_REVERSED = 0;
constexpr std::int32_t PART_FLAG_SET_UP = 1;
constexpr std::int32_t PART_FLAG_FROM_LINKS = 2;
// located_reference_1 to _6: an array object of located objects (word 1: a count, then the
// entries' object ids) and an entity handle (word 4).
constexpr std::int32_t LOCATED_REFERENCE_ARRAY = 1;
constexpr std::int32_t LOCATED_REFERENCE_ENTITY = 4;
constexpr std::int32_t LOCATED_REFERENCE_WORDS = 5;
// The plain and single kinds name one related object in word 0.
constexpr std::int32_t PLAIN_REFERENCE_WORDS = 1;
// single_reference: besides its related object (word 0), the links it refers through (word 1,
// an object block), and the entities a part's placement moves with it: an int block of their
// handles (word 2), an int block of one flag per entity, set for
// the entities that are moved alone when only flagged ones are (word 3), and its own entity
// (word 4, a handle).
constexpr std::int32_t SINGLE_REFERENCE_LINKS = 1;
constexpr std::int32_t SINGLE_REFERENCE_ENTITIES = 2;
constexpr std::int32_t SINGLE_REFERENCE_FLAGS = 3;
constexpr std::int32_t SINGLE_REFERENCE_ENTITY = 4;
constexpr std::int32_t SINGLE_REFERENCE_WORDS = 5;
// relation_reference_15 to _39 (the plain kinds of the relation definitions): words 0 to 4 take
// the links and values their definition's creation handler copies, words 0 to 2 holding objects;
// relation_reference_18 keeps two runs of eight doubles (words 1 to 16 and 19 to 34) and its one
// link in word 37.
constexpr std::int32_t RELATION_REFERENCE_WORDS = 5;
constexpr std::int32_t RELATION_REFERENCE_OBJECT_WORDS = 3;
constexpr std::int32_t RELATION_REFERENCE_KINDS = 24;  // the first plain kinds of the table
constexpr std::int32_t RELATION_REFERENCE_18_WORDS = 38;
constexpr std::int32_t RELATION_REFERENCE_18_LINK = 37;
constexpr std::int32_t RELATION_REFERENCE_18_RUN_A = 1;   // eight doubles: words 1 to 16
constexpr std::int32_t RELATION_REFERENCE_18_RUN_B = 19;  // eight doubles: words 19 to 34
constexpr std::int32_t RELATION_REFERENCE_18_RUN_DOUBLES = 8;
