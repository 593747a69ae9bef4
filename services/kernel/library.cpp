// The kernel-library functions that take tags by value and answer by address. Arrays they
// hand out come from the host's allocator and are the caller's to free (mem_free).
#include <cstring>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The related entities of a kind as a new array from the host's allocator.
std::int32_t items_answer(kernel_tag tag, kobj kind, std::int32_t* count, kernel_tag** array) {
    return kernel_call("kernel_entity_items", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(tag, &ref, &code)) return code;
        const std::vector<kernel_tag> tags = related_entities(ref, kind);
        auto* block = static_cast<kernel_tag*>(
            kernel_array_alloc(static_cast<std::int64_t>(tags.size()) * sizeof(kernel_tag), &code));
        if (block == nullptr) return code;
        if (!tags.empty()) std::memcpy(block, tags.data(), tags.size() * sizeof(kernel_tag));
        *count = static_cast<std::int32_t>(tags.size());
        *array = block;
        return KERNEL_OK;
    });
}

}  // namespace

std::int32_t kernel_entity_items_a(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::edge, count, array);
}
std::int32_t kernel_entity_items_b(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::face, count, array);
}
std::int32_t kernel_entity_items_c(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::edge, count, array);
}
std::int32_t kernel_entity_items_d(kernel_tag tag, std::int32_t* count, kernel_tag** array) {
    return items_answer(tag, kobj::face, count, array);
}
