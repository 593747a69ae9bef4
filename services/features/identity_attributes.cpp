// The definition of the identity attribute of older layouts, kept for the run once found.
#include "services/features/identity_attributes.h"

#include "kernel_if/kernel_if.h"

namespace {
kernel_tag identity_drop_definition = 0;
}  // namespace

kernel_tag identity_drop_kattr() {
    if (identity_drop_definition == 0) {
        std::int32_t status =
            kernel_attrib_def_find(IDENTITY_DROP_ATTRIBUTE_NAME, &identity_drop_definition);
        if (status != 0) (void)check_kernel_status(&status);
    }
    return identity_drop_definition;
}
