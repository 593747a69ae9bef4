// The interrupt check and the instance refresh until the occurrence model's refresh is built: the
// check is one installed routine, run when asked; no instance has a refresh callback yet, so the
// walk refreshes nothing.
#include "occurrence/occurrence.h"

static constinit interrupt_check_fn installed_check = nullptr;

interrupt_check_fn set_interrupt_check(interrupt_check_fn check) {
    const interrupt_check_fn previous = installed_check;
    installed_check = check;
    return previous;
}

std::int32_t call_interrupt_check() {
    return installed_check != nullptr ? installed_check() : 0;
}

void instance_refresh_walk(std::uint32_t, std::int32_t) {}
