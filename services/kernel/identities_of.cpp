// The identities made on an owner (kind 5004), in the order they were made. A copy of a body
// carries copies of its identities, so that the identity of a copied body is found on the copy.
#include "services/kernel/identities_of.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

std::int32_t kernel_entity_identities(kernel_tag owner, std::int32_t* count, kernel_tag** array) {
    return kernel_call("kernel_entity_identities", [&] {
        if (slot_of(owner) == nullptr) return KERNEL_BAD_TAG;
        std::vector<kernel_tag> found;
        std::int32_t code = KERNEL_OK;
        for (const kernel_tag tag : attached_to(owner))
            if (identity_of(tag, &code) != nullptr) found.push_back(tag);
        return tags_array_answer(found, count, array);
    });
}
