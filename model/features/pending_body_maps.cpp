// The mapping of a list's entities to a node's bodies until the body identities are kept: every
// live entity stands for itself.
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_entity_maps.h"
#include "runtime/heap.h"

void body_entities_map(std::int32_t list, persistent_object*, std::int32_t* count,
                       entity_tag** array, std::int32_t* status) {
    *count = 0;
    *array = nullptr;
    *status = 0;
    std::int32_t live = 0, length = 0;
    if (list == 0 || kernel_entity_is_valid(list, &live) != 0 || live == 0) return;
    if (kernel_list_length_checked(list, &length) != 0 || length <= 0) return;
    auto* items =
        static_cast<entity_tag*>(mem_alloc(length * static_cast<std::int32_t>(sizeof(entity_tag))));
    const std::int32_t first = 1;
    (void)kernel_list_ints_get_checked(list, first, length, reinterpret_cast<std::int32_t*>(items));
    *count = length;
    *array = items;
}
