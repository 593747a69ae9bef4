// Tests of the layers that allocate from the pooled heap run on it started once in each test
// process with the standard error callback, as the program's start does. A room takes this
// environment with mddxf_room(TEST_SUPPORT pooled_heap.cpp).
#include <gtest/gtest.h>

#include "runtime/heap.h"

namespace {

class PooledHeap : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

const testing::Environment* const pooled_heap = testing::AddGlobalTestEnvironment(new PooledHeap);

}  // namespace
