// The kernel interface's re-creation of a group's members from the kernel's relations, until it is
// built: nothing is re-created.
#include "kernel_if/kernel_if.h"

void group_members_rebuild(const std::uint32_t*, const std::int32_t*, std::int32_t* status_out) {
    *status_out = 0;
}
