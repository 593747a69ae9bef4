// The keyed primitive record store: the chunked read and its cursor, records kept per key in the
// order added, the tree search on both sides, the free that leaves nothing in pool 1, and the
// view matrix as primitives are recorded under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "testsupport/pools.h"

namespace {

void add(std::int32_t key, const std::vector<std::int32_t>& ints,
         const std::vector<double>& doubles) {
    const auto a = static_cast<std::int32_t>(ints.size());
    const auto b = static_cast<std::int32_t>(doubles.size());
    primitive_store_add(&key, &a, ints.data(), &b, doubles.data());
}

// Reads a whole record the way the pipeline does: integers, then chunks until the cursor is 0.
struct Read {
    std::int32_t first_cursor = 0;  // after the first call
    std::vector<std::int32_t> ints;
    std::vector<std::int32_t> chunks;  // length of each chunk
    std::vector<double> doubles;
};
Read read(std::int32_t key, std::int32_t record) {
    Read out;
    std::int32_t cursor = 0, count = 0, chunk = -7;
    std::int32_t ints[16];
    double buffer[PRIMITIVE_STORE_CHUNK];
    primitive_store_read(&key, &record, &count, ints, &chunk, buffer, &cursor);
    out.first_cursor = cursor;
    if (cursor != 1) return out;
    out.ints.assign(ints, ints + count);
    do {
        primitive_store_read_forward(&key, &record, &count, ints, &chunk, buffer, &cursor);
        out.chunks.push_back(chunk);
        out.doubles.insert(out.doubles.end(), buffer, buffer + chunk);
    } while (cursor > 0);
    return out;
}

std::vector<double> ramp(std::int32_t n) {
    std::vector<double> values(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) values[static_cast<std::size_t>(k)] = 0.5 * k;
    return values;
}

TEST(PrimitiveStore, DoublesComeInChunksOfThreeHundred) {
    mem_messages_register();
    struct Case {
        std::int32_t doubles;
        std::vector<std::int32_t> chunks;
    };
    const Case cases[] = {{0, {0}}, {1, {1}}, {300, {300}}, {301, {300, 1}}, {601, {300, 300, 1}}};
    std::int32_t key = 10;
    for (const Case& c : cases) {
        // An odd number of integers puts the doubles off their alignment in the block.
        add(key, {7, 8, 9}, ramp(c.doubles));
        const Read r = read(key, 1);
        EXPECT_EQ(r.first_cursor, 1) << c.doubles;
        EXPECT_EQ(r.ints, (std::vector<std::int32_t>{7, 8, 9})) << c.doubles;
        EXPECT_EQ(r.chunks, c.chunks) << c.doubles;
        EXPECT_EQ(r.doubles, ramp(c.doubles)) << c.doubles;
        ++key;
    }
}

TEST(PrimitiveStore, KeysOnBothSidesAreFoundAndMissingOnesGiveMinusOne) {
    mem_messages_register();
    add(5, {5}, {5.0});
    add(3, {3}, {3.0});
    add(8, {8}, {8.0});
    add(8, {80, 81}, {80.0, 81.0});  // a second record of key 8
    add(4, {}, {4.0});
    EXPECT_EQ(read(8, 1).ints, std::vector<std::int32_t>{8});
    EXPECT_EQ(read(8, 2).doubles, (std::vector<double>{80.0, 81.0}));
    EXPECT_EQ(read(3, 1).doubles, std::vector<double>{3.0});
    EXPECT_EQ(read(4, 1).ints, std::vector<std::int32_t>{});
    for (const auto& [key, record] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {6, 1}, {8, 3}, {5, 0}, {5, -1}, {9, 1}})
        EXPECT_EQ(read(key, record).first_cursor, -1) << key << " " << record;
}

TEST(PrimitiveStore, FreeReturnsEveryBlockAndForgetEmptiesTheStore) {
    mem_messages_register();
    const std::int64_t before = testsupport::pool_blocks_in_use(1);
    // Keys in rising order make one long branch; the free must not recurse down it.
    for (std::int32_t key = 1; key <= 20000; ++key) add(key, {key}, {});
    add(-1, {1, 2}, ramp(400));
    add(7, {}, ramp(3));
    EXPECT_EQ(read(20000, 1).ints, std::vector<std::int32_t>{20000});
    primitive_store_free();
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), before);
    EXPECT_EQ(read(7, 1).first_cursor, -1);

    add(2, {2}, {});
    primitive_store_forget();
    EXPECT_EQ(read(2, 1).first_cursor, -1);
}

TEST(PrimitiveStore, RecordingMatrixKeepsOnlyTheRotationOfAParallelView) {
    mem_messages_register();
    std::int32_t slot = 4;
    double matrix[16], out[16];
    for (std::int32_t k = 0; k < 16; ++k) matrix[k] = k + 1.0;
    view_matrix_for_recording(&slot, matrix, out);
    const double parallel[16] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<double>(out, out + 16), std::vector<double>(parallel, parallel + 16));

    const std::int32_t perspective = 1;
    view_set_full_matrix_flag(&slot, &perspective);
    view_matrix_for_recording(&slot, matrix, out);
    EXPECT_EQ(std::vector<double>(out, out + 16), std::vector<double>(matrix, matrix + 16));
}

}  // namespace
