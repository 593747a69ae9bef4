// The kernel's related-entity arrays (kernel_entity_items_a .. _d) as vectors of tags.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"

// The array's tags, the array freed; none for a null array.
inline std::vector<kernel_tag> kernel_tags_taken(std::int32_t count, kernel_tag* array) {
    std::vector<kernel_tag> tags;
    if (array != nullptr) {
        tags.assign(array, array + count);
        mem_free(array);
    }
    return tags;
}
