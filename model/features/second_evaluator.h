// The second evaluator of feature nodes: fills the node's work record under the node's placement
// (the default placement for the kinds that take it) through the feature services. An error of the
// model layer, of the expressions or of the part references becomes the status and is marked
// handled; any other goes on unwinding.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The codes that the second evaluator turns into a status.
constexpr message_code MODEL_LAYER_CODE_FIRST = 670001;
constexpr message_code MODEL_LAYER_CODE_LAST = 671066;
constexpr message_code EXPRESSION_CODE_FIRST = 680001;
constexpr message_code EXPRESSION_CODE_LAST = 680023;
constexpr message_code PART_REFERENCE_CODE_FIRST = 1080000;
constexpr message_code PART_REFERENCE_CODE_LAST = 1080021;

void node_result_build(persistent_object* node, void* work_record, message_code* status);
// The members that the dispatch hands out (the two integers are not read).
void node_result_build_a(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
void node_result_build_b(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
void node_result_build_c(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
