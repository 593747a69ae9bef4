/*
 * Runs tool shapes of kinds 8, 7 and 1 through tool_shape_scale and tool_shape_resize and compares
 * the return value, the pending status and the copied parameters with worked-out numbers. The
 * first test is driven by a table, one ResizeCase per call, and the second looks at what a refused
 * call leaves in its output record. The last test covers the single record behind
 * tool_shape_current. The status is shared by the services, so it is read straight after the call
 * it belongs to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "motion/tool/test_tool_shapes.h"
#include "motion/tool/tool.h"

namespace {

using tool_test::shape_of;
using tool_test::U;

// One row is one call. A refused row has result 0 and an empty expected list, so only its return
// value and status are compared.
struct ResizeCase {
    const char* name;
    tool_shape shape;
    bool by_factor;  // tool_shape_scale with amount, else tool_shape_resize with d = amount
    double amount;
    std::int32_t result;
    std::int32_t status;
    std::vector<double> expected;  // parameters 1 to 12 of out (empty: not looked at)
};

// Resized copies by kind: the corner rules, the swap of the corner triples of a general shape, the
// unset parameters of a straight shape, and the refusals.
TEST(ToolShapeResize, CopiesFollowTheRulesOfEachKind) {
    // A resize by d adds d to parameter 1, and lengths follow the ratio of new to old. With 10 and
    // d = -6 the ratio is 0.4, so 50, 20 and 6 become 20, 8 and 2.4, while corners 1 and 2 lose 3
    // and stop at 0. Scaling 10 by 2 is d = 10, so corners 1 and -3 gain 5 and become 6 and 2. In
    // a general shape with d = -4, a first corner of 1 falls to -1, and the second triple 3, 2, 3
    // takes its place as 1, 2, 3.
    const std::vector<ResizeCase> cases = {
        {"straight factor 1",
         shape_of(8, {10, 5, U, 2, 50, 20, 3, 6, 7}),
         true,
         1.0,
         1,
         0,
         {10, U, 0, 2, 50, 20, U, 6, 7, U, U, U}},
        {"straight doubled",
         shape_of(8, {10, U, 1, -3, 50, 20, U, 6, 7}),
         true,
         2.0,
         1,
         0,
         {20, U, 6, 2, 100, 40, U, 12, 7, U, U, U}},
        {"straight shrunk below its corners",
         shape_of(8, {10, U, 1, 2, 50, 20, U, 6, 7}),
         false,
         -6.0,
         1,
         0,
         {4, U, 0, 0, 20, 8, U, 2.4, 7, U, U, U}},
        {"arc-sided factor 1",
         shape_of(7, {10, 20, -0.5, U, 40, 20, 10, 6, 7}),
         true,
         1.0,
         1,
         0,
         {10, 20, 0, 0, 40, 20, 10, 6, 7, U, U, U}},
        {"arc-sided halved",
         shape_of(7, {10, 20, 1, 3, 40, 20, 10, 6, 7}),
         true,
         0.5,
         1,
         0,
         {5, 17.5, 0, 0.5, 20, 10, 5, 3, 7, U, U, U}},
        {"arc-sided side arc gone",
         shape_of(7, {10, 2, 1, 1, 40, 20, 10, 6, 7}),
         false,
         -8.0,
         0,
         TOOL_SIZE_NOT_POSITIVE,
         {}},
        {"arc-sided diameter gone",
         shape_of(7, {10, 20, 1, 1, 40, 20, 10, 6, 7}),
         false,
         -10.0,
         0,
         TOOL_SIZE_NOT_POSITIVE,
         {}},
        {"general factor 1",
         shape_of(1, {10, 1, 30, 0.1, 0.2, 4, 1, 25, 9, 0.0, U, U}),
         true,
         1.0,
         1,
         0,
         {10, 1, 30, 0.1, 0.2, 4, 1, 25, 9, U, U, U}},
        {"general first corner replaced by the second",
         shape_of(1, {10, 1, 30, 0.1, 0.2, 4, 1, 25, 9, 3, 2, 3}),
         false,
         -4.0,
         1,
         0,
         {6, 1, 18, 0.1, 0.2, 2, 3, 25, 9, U, U, U}},
        {"general first corner gone without a second",
         shape_of(1, {10, 1, 30, 0, 0, 4, 1, 25, 9, U, U, U}),
         false,
         -4.0,
         1,
         0,
         {6, 0, 18, 0, 0, U, U, 25, 9, U, U, U}},
        {"general second corner gone",
         shape_of(1, {10, 3, 30, 0, 0, 2, 3, 25, 9, 1, 4, 1}),
         false,
         -4.0,
         1,
         0,
         {6, 1, 18, 0, 0, 2, 3, 25, 9, U, U, U}},
        {"general diameter gone",
         shape_of(1, {10, 1, 30, 0, 0, U, U, 25, 9, U, U, U}),
         true,
         1e-12,
         0,
         TOOL_SIZE_NOT_POSITIVE,
         {}},
        {"zero diameter cannot grow",
         shape_of(8, {0, U, 1, 1, 50, 20, U, 6, 7}),
         false,
         5.0,
         0,
         TOOL_SIZE_NOT_POSITIVE,
         {}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        tool_shape out{};
        // A leftover status of 99 is planted first, so a row that expects 0 passes only if the
        // call itself clears the status.
        status_set(99, "before", __LINE__, __FILE__);
        const std::int32_t result = c.by_factor ? tool_shape_scale(&c.shape, c.amount, &out)
                                                : tool_shape_resize(&c.shape, c.amount, &out);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(status_get(), c.status);
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(out.parameters[k], c.expected[k], 1e-12) << "parameter " << k + 1;
        // Kind and reserved words are compared only for accepted rows, because the table makes no
        // claim about out after a refusal.
        if (c.result == 1) {
            EXPECT_EQ(out.kind, c.shape.kind);
            EXPECT_EQ(std::memcmp(out.reserved, c.shape.reserved, sizeof out.reserved), 0);
        }
    }
}

// A factor of 0 or below is refused before anything is copied; an unknown kind is copied and
// refused.
TEST(ToolShapeResize, RefusalsLeaveTheirMarks) {
    tool_shape shape = shape_of(8, {10, U, 1, 2, 50, 20, U, 6, 7});
    shape.variant = 3;
    shape.second_display_word = 4;
    for (double factor : {0.0, -1.0}) {
        tool_shape out{};
        // The odd fill pattern makes a stray write visible, even a write of zeros, which a zeroed
        // record would hide.
        std::memset(&out, 0x5A, sizeof out);
        tool_shape untouched = out;
        EXPECT_EQ(tool_shape_scale(&shape, factor, &out), 0);
        EXPECT_EQ(status_get(), TOOL_SIZE_NOT_POSITIVE);
        EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0) << factor;
    }

    // Only the kind differs from the accepted shape, so the refusal can come from nothing else,
    // and comparing whole records shows that the copy was made before the kind was turned down.
    tool_shape other = shape;
    other.kind = 2;
    tool_shape out{};
    EXPECT_EQ(tool_shape_scale(&other, 2.0, &out), 0);
    EXPECT_EQ(status_get(), TOOL_SHAPE_REFUSED);
    EXPECT_EQ(std::memcmp(&out, &other, sizeof out), 0);

    // The words of the tool statement travel with a resized copy.
    EXPECT_EQ(tool_shape_resize(&shape, 1.0, &out), 1);
    EXPECT_EQ(out.variant, 3);
    EXPECT_EQ(out.second_display_word, 4);
}

TEST(ToolShapeResize, TheCurrentShapeIsOneRecord) {
    // The value is written through one call and read through another, which works only if both
    // reach the same storage. It stays 12 for tests that run later in the same process.
    tool_shape_current()->parameters[0] = 12.0;
    EXPECT_EQ(tool_shape_current()->parameters[0], 12.0);
    EXPECT_EQ(tool_shape_current(), tool_shape_current());
}

}  // namespace
