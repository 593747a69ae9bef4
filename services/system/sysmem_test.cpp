// The system memory layer: pools of chunks, whole allocations, which pool holds an address,
// chunk walks in address order, giving memory back and the injected failures.
#include "services/system/sysmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Drives the layer through its public calls on the real reserved stretch. The layer's state
// belongs to the process and no test tears it down, so pools and chunks left by one test are still
// there for the next when both run in one process. Expectations therefore compare handles and
// addresses with one another instead of with fixed values.
class SysMemory : public ::testing::Test {
protected:
    // Runs before each test, so a repeated call must also answer true; a failure here skips the
    // test body.
    void SetUp() override { ASSERT_TRUE(sys_memory_init()); }
};

// Status starts at -1, which is no status of the layer, so the check also proves that the call
// stored one. A failed request is recorded but the test goes on with the null pointer.
char* chunk_of(std::int32_t pool, std::int64_t size) {
    std::int32_t status = -1;
    char* chunk = static_cast<char*>(sys_pool_alloc(pool, size, &status));
    EXPECT_EQ(status, SYS_MEMORY_OK);
    return chunk;
}
}  // namespace

TEST_F(SysMemory, AddressesAnswerTheirPool) {
    const std::int32_t first = sys_pool_create("first");
    const std::int32_t second = sys_pool_create("second");
    ASSERT_GE(first, 0);
    ASSERT_NE(first, second);
    char* a = chunk_of(first, 10000);
    char* b = chunk_of(second, 5000);
    std::int32_t status = -1;
    char* whole = static_cast<char*>(sys_memory_get(3000, &status));
    ASSERT_NE(whole, nullptr);
    int outside = 0;
    // 10000 is already a multiple of 8, so a + 9999 is the chunk's last byte. The next chunk can
    // start no earlier than a + 12288, the next multiple of 4096, so a + 10000 lies in a gap.
    struct {
        const void* address;
        std::int32_t pool;
    } const cases[] = {
        {a, first},         {a + 9999, first},  {a + 10000, -1},  // past the size asked for
        {b, second},        {b + 4999, second}, {whole, -1},      // belongs to no pool
        {whole + 2999, -1}, {&outside, -1},     {nullptr, -1},   {sys_region_base(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys_pool_of_address(c.address, nullptr), c.pool) << c.address;

    sys_region_record region;
    EXPECT_EQ(sys_pool_of_address(a + 500, &region), first);
    EXPECT_EQ(region.base, a);
    EXPECT_EQ(region.size, 10000);
    const std::int32_t a_region = region.region;
    EXPECT_EQ(sys_pool_of_address(whole + 8, &region), -1);
    EXPECT_NE(region.region, 0);  // a whole allocation is a region of no pool
    EXPECT_NE(region.region, a_region);
    // The record still holds the whole allocation's id from the call before, so the 0 shows that a
    // miss overwrites it.
    EXPECT_EQ(sys_pool_of_address(&outside, &region), -1);
    EXPECT_EQ(region.region, 0);

    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % SYS_MEMORY_ALIGNMENT, 0u);
    std::memset(a, 1, 10000);  // committed and writable
    std::memset(whole, 2, 3000);
    EXPECT_STREQ(sys_pool_name(second), "second");
}

TEST_F(SysMemory, ChunksAreWalkedInAddressOrder) {
    const std::int32_t pool = sys_pool_create("walk");
    std::vector<char*> made;
    for (const std::int64_t size : {4096, 20000, 8192, 100000})
        made.push_back(chunk_of(pool, size));
    // The 20000 byte chunk goes, and the new one may land in its place or elsewhere. Sorting the
    // expected bases keeps the comparison independent of that choice.
    sys_memory_release(made[1]);  // a hole that a later chunk may take
    made.erase(made.begin() + 1);
    made.push_back(chunk_of(pool, 4096));
    std::sort(made.begin(), made.end());
    sys_chunk_cursor cursor;
    ASSERT_TRUE(sys_pool_chunks_begin(pool, &cursor));
    std::vector<char*> walked;
    char* base = nullptr;
    std::int64_t size = 0;
    while (sys_pool_chunks_next(&cursor, &base, &size)) walked.push_back(base);
    EXPECT_EQ(walked, made);
    sys_pool_figures figures;
    sys_pool_info(pool, &figures);
    EXPECT_EQ(figures.chunks, 4);
    EXPECT_EQ(figures.largest_chunk, 100000);
    EXPECT_EQ(figures.bytes_held, 4096 + 8192 + 100000 + 4096);
    // The peak is 132288, reached before the release. Afterwards 112288 bytes remain and the last
    // chunk brings them to 116384, so the peak must not follow the current figure down.
    EXPECT_EQ(figures.peak_held, 4096 + 20000 + 8192 + 100000);
}

TEST_F(SysMemory, DestroyGivesEverythingBack) {
    const std::int32_t pool = sys_pool_create("short");
    char* chunk = chunk_of(pool, 50000);
    sys_pool_destroy(pool, 0);  // the pool lives on, empty
    EXPECT_EQ(sys_pool_of_address(chunk, nullptr), -1);
    sys_pool_figures figures;
    sys_pool_info(pool, &figures);
    EXPECT_EQ(figures.chunks, 0);
    EXPECT_NE(chunk_of(pool, 100), nullptr);
    sys_pool_destroy(pool, 1);  // the pool ends
    EXPECT_EQ(sys_pool_name(pool), nullptr);
    std::int32_t status = SYS_MEMORY_OK;
    EXPECT_EQ(sys_pool_alloc(pool, 100, &status), nullptr);
    EXPECT_EQ(status, SYS_MEMORY_BAD_POOL);
    // An ended pool's handle is expected back from the very next creation, so a stale copy of a
    // handle can come to name another pool.
    EXPECT_EQ(sys_pool_create("reused"), pool);
}

TEST_F(SysMemory, MinimumRequestsGrowWithThePool) {
    const std::int32_t pool = sys_pool_create("growing");
    std::int64_t previous = 0;
    for (std::int32_t k = 0; k < 8; ++k) {
        std::int64_t size = 0;
        std::int32_t status = -1;
        ASSERT_NE(sys_pool_alloc_min(pool, 100, &size, &status), nullptr);
        EXPECT_EQ(status, SYS_MEMORY_OK);
        // Equal sizes in a row are allowed; only the last of the eight must have passed 65536,
        // although each request asks for just 100 bytes.
        EXPECT_GE(size, previous);
        previous = size;
    }
    EXPECT_GT(previous, 65536);
    std::int64_t size = 0;
    std::int32_t status = -1;
    ASSERT_NE(sys_pool_alloc_min(pool, 10000000, &size, &status), nullptr);
    EXPECT_GE(size, 10000000);
}

TEST_F(SysMemory, BadRequestsAreRefusedWithAStatus) {
    const std::int32_t pool = sys_pool_create("bad");
    // One byte more than the stretch is a bad size, while exactly the stretch is a valid size that
    // cannot be met. The last row needs the handle after pool to be free.
    struct {
        std::int32_t pool;
        std::int64_t size;
        std::int32_t status;
    } const cases[] = {{pool, 0, SYS_MEMORY_BAD_SIZE},
                       {pool, -8, SYS_MEMORY_BAD_SIZE},
                       {pool, sys_region_size() + 1, SYS_MEMORY_BAD_SIZE},
                       {pool, sys_region_size(), SYS_MEMORY_EXHAUSTED},
                       {-1, 100, SYS_MEMORY_BAD_POOL},
                       {pool + 1, 100, SYS_MEMORY_BAD_POOL}};
    for (const auto& c : cases) {
        // Starts at OK so that a refusal which stores no status is caught.
        std::int32_t status = SYS_MEMORY_OK;
        EXPECT_EQ(sys_pool_alloc(c.pool, c.size, &status), nullptr) << c.size;
        EXPECT_EQ(status, c.status) << c.size;
    }
    EXPECT_NE(chunk_of(pool, 100), nullptr);
}

TEST_F(SysMemory, ArmedFailureHitsExactlyTheNthRequest) {
    const std::int32_t pool = sys_pool_create("faults");
    // Armed after the pool is made, so that creation is not counted. The count runs across the
    // different request calls together.
    sys_memory_fault_arm(3);
    std::int32_t status = -1;
    EXPECT_NE(sys_pool_alloc(pool, 100, &status), nullptr);  // 1
    EXPECT_NE(sys_memory_get(100, &status), nullptr);        // 2
    EXPECT_TRUE(sys_memory_fault_armed());
    std::int64_t size = 0;
    EXPECT_EQ(sys_pool_alloc_min(pool, 100, &size, &status), nullptr);  // 3 fails
    EXPECT_EQ(status, SYS_MEMORY_EXHAUSTED);
    EXPECT_FALSE(sys_memory_fault_armed());
    // The failure strikes once; the same request succeeds straight after.
    EXPECT_NE(sys_pool_alloc_min(pool, 100, &size, &status), nullptr);
    sys_memory_fault_arm(1);
    EXPECT_EQ(sys_pool_create("refused"), -1);
    EXPECT_GE(sys_pool_create("made"), 0);
}

TEST_F(SysMemory, ReportNamesEveryLivePool) {
    EXPECT_GE(sys_pool_create("alpha"), 0);
    const std::int32_t gone = sys_pool_create("beta");
    sys_pool_destroy(gone, 1);
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    sys_memory_report(stream, std::fprintf);
    // The stream must be closed before text and size are read, since open_memstream sets them only
    // on a flush or close. The buffer is then the caller's to free, after the copy.
    std::fclose(stream);
    const std::string report(text, size);
    std::free(text);
    EXPECT_NE(report.find("alpha"), std::string::npos);
    EXPECT_EQ(report.find("beta"), std::string::npos);
}
