// The count of the kernel's live objects and the list of its live bodies, from its one table.
#include "services/kernel/census.h"

#include <algorithm>

#include "services/kernel/table_inner.h"

std::int64_t kernel_live_objects() {
    return std::count_if(kernel_table.slots.begin(), kernel_table.slots.end(),
                         [](const Slot& slot) { return slot.kind != kobj::none; });
}

std::int32_t kernel_root_bodies(std::int32_t* count, kernel_tag** array) {
    return tags_array_answer(kernel_table.live_bodies, count, array);
}
