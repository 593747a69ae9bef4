// The tool model's tests run on the pooled heap, started once in each test process with the
// standard error callback, as the program's start does.
#include <gtest/gtest.h>

#include "runtime/heap.h"

namespace {

class PooledHeap : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

const testing::Environment* const pooled_heap = testing::AddGlobalTestEnvironment(new PooledHeap);

}  // namespace
