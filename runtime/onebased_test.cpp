// The 1-based array view.
#include "runtime/onebased.h"

#include <gtest/gtest.h>

namespace {

// Checks that one_based counts from 1, that writes through the view reach the caller's array, and
// that an index outside the array stops a build with asserts.
TEST(OneBased, IndexOneIsTheFirstElement) {
    double values[3] = {1.5, 2.5, 3.5};
    const one_based<double> view(values, 3);
    EXPECT_EQ(view[1], 1.5);
    EXPECT_EQ(view[3], 3.5);
    view[2] = 9.0;
    EXPECT_EQ(values[1], 9.0);
    EXPECT_EQ(view.at(2), &values[1]);
    EXPECT_EQ(view.data(), values);
    EXPECT_EQ(view.size(), 3);
    EXPECT_EQ(one_based<const double>(values).size(), -1);
}

#ifndef NDEBUG
TEST(OneBasedDeathTest, IndexesOutsideTheArrayAreCaught) {
    int values[2] = {1, 2};
    const one_based<int> sized(values, 2);
    const one_based<int> unsized(values);
    EXPECT_DEATH((void)sized[0], "index counts from 1");
    EXPECT_DEATH((void)sized[3], "index counts from 1");
    // Without a count the view has no upper bound to check, so index 0 is the one case tried here.
    EXPECT_DEATH((void)unsized[0], "index counts from 1");
}
#endif

}  // namespace
