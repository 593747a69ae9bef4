// The entries of the solid-modelling kernel that are called directly, outside the checked
// wrappers of the kernel interface: every argument by address, the error word last (0 success).
#pragma once

#include <cstdint>

// Told after every compound entity was converted, with the codes 1001 and then 6002. Nothing it
// answers is used.
void kernel_entry_093(const std::int32_t* code, std::int32_t* error);
