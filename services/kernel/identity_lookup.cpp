// Finding an identity by its value: the tables hold identities in a pool of their own, reached
// through the tags in the order they were given.
#include "services/kernel/identity_lookup.h"

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

std::int32_t kernel_identity_by_value(std::int32_t value, kernel_tag* identity) {
    return kernel_call("kernel_identity_by_value", [&] {
        *identity = 0;
        if (value == 0) return KERNEL_OK;
        const auto tags = static_cast<kernel_tag>(kernel_table.slots.size());
        for (kernel_tag tag = 1; tag <= tags; ++tag) {
            std::int32_t code = KERNEL_OK;
            const Identity* held = identity_of(tag, &code);
            if (held != nullptr && held->value == value) {
                *identity = tag;
                break;
            }
        }
        return KERNEL_OK;
    });
}
