// Helpers of the rebuild's tests: a unit block made by the kernel and the faces of a body.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace rebuild_test {

inline kernel_tag unit_block() {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    kernel_tag made = 0;
    EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
    return made;
}

// The faces of the body in the kernel's order.
inline std::vector<kernel_tag> faces_of(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    EXPECT_EQ(kernel_entity_items_b(body, &count, &array), 0);
    std::vector<kernel_tag> faces(array, array + count);
    mem_free(array);
    return faces;
}

}  // namespace rebuild_test
