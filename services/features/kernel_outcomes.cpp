// The outcome of a kernel call as one message code, and the feature passes around a sweep.
#include "services/features/kernel_outcomes.h"

namespace {
feature_pass_fn pass_routine = nullptr;
}  // namespace

message_code kernel_outcome_code(std::int32_t error, std::int32_t operation_status,
                                 std::int32_t check_status) {
    if (error != 0) return KERNEL_OUTCOME_REFUSED;
    if (operation_status != KERNEL_OPERATION_OK) return KERNEL_OUTCOME_PROBLEM;
    if (check_status != KERNEL_CHECK_OK) return KERNEL_OUTCOME_CHECK_FAILED;
    return 0;
}

void feature_pass_register(feature_pass_fn routine) {
    pass_routine = routine;
}

void feature_pass_run(std::int32_t pass, void* record) {
    if (pass_routine != nullptr) pass_routine(pass, record);
}
