// The identities made on a kernel owner.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// The identities made on the owner (kind 5004) in the order they were made, as a new array (the
// caller frees it with mem_free); a copied body carries copies of its identities.
[[nodiscard]] std::int32_t kernel_entity_identities(kernel_tag owner, std::int32_t* count,
                                                    kernel_tag** array);
