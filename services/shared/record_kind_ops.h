// The record-kind operations of the feature layer: the body operation that a reference record of
// kind 110 to 200 names, run on the record's inputs. Each answers 0 on success, -1 when its
// working table does not fit the scratch budget, or a failure from 1 up that the rebuild turns
// into its message code. The body made goes to the target.
//
// Every operation works on the kernel entities its record names (entities of the lists, single
// references and the targets of owner links, in the record's order): the body the first live one
// lies on is copied into the target. The pair operations of kinds 110, 130 and 150 relate each
// entity of the first group with each of the second and need a working table of that many cells.
#pragma once

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"

struct feature_op_inputs {
    std::vector<kernel_tag> first;   // the first group of kernel entities
    std::vector<kernel_tag> second;  // the second group (pairs: the partners of the first)
    double values[8] = {};           // the parameter values, in the reader's order
    std::int32_t modes[5] = {};      // the mode words and scalars, in the reader's order
};

// The cells a working table may have (4 bytes each): more answers -1.
constexpr std::int64_t FEATURE_OP_SCRATCH_CELLS = 16 * 1024 * 1024;

// Answers of the operations besides 0 and -1.
constexpr std::int32_t FEATURE_OP_NO_ENTITY = 1;  // no input names a live kernel entity
constexpr std::int32_t FEATURE_OP_BAD_VALUE = 2;  // a value that is not finite
constexpr std::int32_t FEATURE_OP_NO_COPY = 3;    // the kernel could not copy the body
constexpr std::int32_t FEATURE_OP_OUT_OF_MEMORY = -1;

void feature_op_110(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer);
// The pairs of kind 130 come through the paged scratch unit (records 1 to count of two ints).
void feature_op_130a(std::int32_t unit, std::int32_t count, const feature_op_inputs* inputs,
                     kernel_tag* target, std::int32_t* answer);
void feature_op_130b(std::int32_t unit, std::int32_t count, const feature_op_inputs* inputs,
                     kernel_tag* target, std::int32_t* answer);
// Kinds 140, 180 and 190: an entity and two values under two flags.
void feature_op_value_pair(std::int32_t a, std::int32_t b, kernel_tag entity, double first,
                           double second, kernel_tag* target, std::int32_t* answer);
void feature_op_150(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer);
// *changed 1 when the operation changed the model (it made a body).
void feature_op_160(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* changed,
                    std::int32_t* answer);
void feature_op_170(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer);
void feature_op_200(const feature_op_inputs* inputs, kernel_tag* target, std::int32_t* answer);
