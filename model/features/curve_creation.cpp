// Kernel failures of curve builds (curve_creation.h).
#include "model/features/curve_creation.h"

#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"

void curve_kernel_code_map(std::int32_t* code) {
    switch (*code) {
        case KERNEL_SWEEP_NO_BODY:
        case KERNEL_ANSWER_FAILED:
            *code = CURVE_BUILD_NOT_CONSTRUCTED;
            return;
        case KERNEL_BOOLEAN_NOT_SOLID:
            *code = KERNEL_OUTCOME_REFUSED;
            return;
        case KERNEL_SWEEP_NOT_CLOSED:
            *code = CURVE_BUILD_NOT_CLOSED;
            return;
        case KERNEL_NO_FOOT:
            *code = CURVE_BUILD_SELF_CROSSING;
            return;
        default:
            *code = CURVE_BUILD_FAILED;
            return;
    }
}
