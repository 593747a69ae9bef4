// Finding an identity by its value and a body by its identifier: the tables hold each kind in a
// pool of its own, reached through the tags in the order they were given.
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

std::int32_t kernel_body_by_identifier(std::int32_t identifier, kernel_tag* body) {
    return kernel_call("kernel_body_by_identifier", [&] {
        *body = 0;
        if (identifier == 0) return KERNEL_OK;
        for (const kernel_tag tag : kernel_table.live_bodies) {
            std::int32_t code = KERNEL_OK;
            const Body* held = body_of(tag, &code);
            if (held != nullptr && held->identifier == identifier) {
                *body = tag;
                break;
            }
        }
        return KERNEL_OK;
    });
}
