// The record writer of a motion run's output stream: each output record of the interpreter is
// kept as one row of the output attributes of the entity the output unit names, so that what a
// run wrote can be read back in order (motion_record_writer.cpp).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

// The output unit array's first word names the entity the records go to (0: none; the records are
// dropped). A record holds a code, up to MOTION_RECORD_INTS integers and up to
// MOTION_RECORD_DOUBLES doubles.
constexpr std::int32_t MOTION_RECORD_INTS = 8;
constexpr std::int32_t MOTION_RECORD_DOUBLES = 12;
constexpr std::int32_t MOTION_RECORD_HEAD_WORDS = 3;  // code, integer count, double count
// Row k of the two attributes is record k: its head and integers, and its doubles.
constexpr attribute_key MOTION_RECORD_INTS_KEY =
    attribute_key_make_plain(793, MOTION_RECORD_HEAD_WORDS + MOTION_RECORD_INTS, VALUE_TYPE_INT32);
constexpr attribute_key MOTION_RECORD_DOUBLES_KEY =
    attribute_key_make_plain(794, MOTION_RECORD_DOUBLES, VALUE_TYPE_FLOAT64);
// The row the end of the stream writes: the code alone.
constexpr std::int32_t MOTION_RECORD_END_CODE = 9999;

// The entity of a unit array (its first word), and a unit array's first word set to an entity.
entity_tag motion_record_unit_entity(const std::int32_t* units);
void motion_record_unit_set(std::int32_t* units, entity_tag entity);

// Appends one record: the code, the integer count and the double count (each within its
// capacity, else the record is refused with a report) and the values.
void motion_record_write(const std::int32_t* units, const std::int32_t* code,
                         const std::int32_t* int_count, const std::int32_t* double_count,
                         const std::int32_t* ints, const double* doubles);
// Ends the stream: a record of MOTION_RECORD_END_CODE alone.
void motion_record_end(const std::int32_t* units);

// One record read back.
struct motion_output_record {
    std::int32_t code = 0;
    std::int32_t int_count = 0;
    std::int32_t double_count = 0;
    std::int32_t ints[MOTION_RECORD_INTS] = {};
    double doubles[MOTION_RECORD_DOUBLES] = {};
};
// The records the entity holds, and record k of them (from 1; false outside).
std::int32_t motion_record_count(entity_tag entity);
bool motion_record_read(entity_tag entity, std::int32_t k, motion_output_record* out);
