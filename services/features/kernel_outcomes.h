// What the solid-feature engine asks of the feature services around each kernel operation: the
// one message code that names how a kernel call ended, and the passes run before and after each
// sweep.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

// Kernel answers that mean no problem.
constexpr std::int32_t KERNEL_OPERATION_OK = 13401;
constexpr std::int32_t KERNEL_OPERATION_OK_B = 13402;  // read as 13401
constexpr std::int32_t KERNEL_CHECK_OK = 17001;

// 0 when the error word is 0, the operation status 13401 and the check status 17001; otherwise
// the code of the first of the three that is not.
message_code kernel_outcome_code(std::int32_t error, std::int32_t operation_status,
                                 std::int32_t check_status);

// The feature passes around a sweep: pass 1 before it, pass 2 after it. A pass runs the routine
// registered for it, if any, with the record it is given.
using feature_pass_fn = void (*)(std::int32_t pass, void* record);
void feature_pass_register(feature_pass_fn routine);
void feature_pass_run(std::int32_t pass, void* record);
