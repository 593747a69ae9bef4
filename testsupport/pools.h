// What the pooled heap holds, for tests that show an operation leaves nothing behind.
#pragma once

#include <cstdint>

#include "runtime/heap.h"

namespace testsupport {

// Blocks of the pool in use: its allocations less its frees.
inline std::int64_t pool_blocks_in_use(std::int32_t pool) {
    const pool_record* record = mem_pool_record_get(pool, nullptr, nullptr, nullptr);
    return record->allocations - record->frees;
}

}  // namespace testsupport
