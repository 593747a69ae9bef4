// The second evaluator of feature nodes: fills the node's work record under the node's placement
// (the default placement for the kinds that take it) through the feature services. An error of the
// model layer, of the expressions or of the part references becomes the status and is marked
// handled; any other goes on unwinding.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

void node_result_build(persistent_object* node, void* work_record, message_code* status);
// The members that the dispatch hands out (the two integers are not read).
void node_result_build_a(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
void node_result_build_b(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
void node_result_build_c(persistent_object* node, std::int32_t first, std::int32_t second,
                         void* work_record, message_code* status);
