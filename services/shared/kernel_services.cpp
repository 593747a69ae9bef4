// Kernel services of the shared model services that the kernel interface calls: the attribute
// definitions by code.
#include <cstdio>

#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

std::int32_t kernel_attribute_definition(const std::int32_t* code) {
    // The kernel keeps definitions by name: one name per code.
    char name[32];
    std::snprintf(name, sizeof name, "attribute %d", static_cast<int>(*code));
    kernel_tag definition = 0;
    if (kernel_attrib_def_find(name, &definition) != 0) return 0;
    return definition;
}
