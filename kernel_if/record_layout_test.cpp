// Record layouts: running offsets of whole words; a field of a part of a word is refused.
#include <gtest/gtest.h>

#include "kernel_if/kernel_if.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

TEST(RecordLayout, OffsetsRunOverWholeWords) {
    record_field fields[] = {{1, 4, -1}, {2, 8, -1}, {3, 4, -1}};
    EXPECT_EQ(record_layout_compute(fields, 3), 16);
    EXPECT_EQ(fields[0].offset, 0);
    EXPECT_EQ(fields[1].offset, 4);
    EXPECT_EQ(fields[2].offset, 12);
    for (const std::int32_t size : {6, 0, -4}) {
        record_field odd[] = {{1, 4, -1}, {2, size, -1}};
        EXPECT_NE(testsupport::raised([&] { (void)record_layout_compute(odd, 2); }), 0) << size;
    }
}

}  // namespace
