// The kernel's root bodies: every live body in the order made, a deleted one gone from the list.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::KernelTest;

class KernelRoot : public KernelTest {
protected:
    static std::vector<kernel_tag> root_bodies() {
        std::int32_t count = -1;
        kernel_tag* array = nullptr;
        EXPECT_EQ(kernel_root_bodies(&count, &array), KERNEL_OK);
        std::vector<kernel_tag> found(array, array + count);
        // The array comes from the host's allocator and belongs to the caller, so it is released
        // here once the vector holds its own copy of the tags.
        mem_free(array);
        return found;
    }
};

TEST_F(KernelRoot, ListsTheLiveBodiesInTheOrderMade) {
    // Bodies already live at this point stay at the front of the expected list, so the test does
    // not rely on an empty root.
    const std::vector<kernel_tag> before = root_bodies();
    const kernel_tag first = box_body();
    const kernel_tag second = cylinder_body();
    const kernel_tag third = box_body(4, 4, 4);
    std::vector<kernel_tag> expected = before;
    expected.insert(expected.end(), {first, second, third});
    EXPECT_EQ(root_bodies(), expected);
    std::int32_t error = -1;
    kernel_entry_086(&second, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // With first, second and third at the tail, end() - 2 is second; third must move up behind
    // first with the order kept.
    expected.erase(expected.end() - 2);
    EXPECT_EQ(root_bodies(), expected);
}

}  // namespace
