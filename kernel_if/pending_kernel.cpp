// The kernel's direct entries until the kernel is built: entry 093 holds no state, so it has
// nothing to do and answers success.
#include "kernel_if/kernel_if.h"

void kernel_entry_093(const std::int32_t* /*code*/, std::int32_t* error) {
    *error = 0;
}
