// The entries this kernel does not offer (the table in absent_entries.h): each answers
// KERNEL_NOT_AVAILABLE and leaves its outputs alone.
#include "services/kernel/kernel.h"

#define KERNEL_ABSENT_ENTRY_DEFINE(number, ...)                                 \
    void kernel_entry_##number(__VA_OPT__(__VA_ARGS__, ) std::int32_t* error) { \
        *error = KERNEL_NOT_AVAILABLE;                                          \
    }

KERNEL_ABSENT_ENTRIES(KERNEL_ABSENT_ENTRY_DEFINE)
