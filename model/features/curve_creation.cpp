// Kernel failures of curve builds (curve_creation.h).
#include "model/features/curve_creation.h"

#include "objdb/class_ops.h"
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

std::int32_t curve_build_mode = 0;

// A class of the store outlives the store's restarts, so a class already known by its name is
// taken as it is.
class_id profile_sweep_def_class() {
    const class_id known = class_by_name("profile_sweep_def");
    if (known != CLASS_NONE) return known;
    return class_define("profile_sweep_def", definition_root_class(), PROFILE_SWEEP_DEF_WORDS);
}
