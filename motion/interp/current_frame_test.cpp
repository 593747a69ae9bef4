// The working frame and the current item's rows (a point carried into the frame and back, the
// frame turned about its axes, a null axis left alone, the origin written to the item) and the
// interpreter's text helpers (numbered names, padding, trimming, bounded formats, counted
// strings, range copies).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/interp.h"
#include "motion/interp/texts.h"

namespace {

struct Frame {
    double origin[3];
    double rows[9];
};
Frame frame_now() {
    Frame f{};
    session_frame_get(f.origin, f.rows);
    return f;
}

class MotionCurrentFrame : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("current-frame");
        motion_item_current_set(0);
    }
    void TearDown() override { motion_item_current_set(0); }
    entitydb_test::Model model_;
};

// A frame set from a matrix of axis columns keeps the axes as rows; a point taken into the frame
// and back is itself.
TEST_F(MotionCurrentFrame, APointTakenIntoTheFrameAndBackIsItself) {
    const double c = std::cos(0.7), s = std::sin(0.7);
    // Columns: (c, s, 0), (-s*0.6, c*0.6, 0.8), (s*0.8, -c*0.8, 0.6).
    const double matrix[9] = {c, -s * 0.6, s * 0.8, s, c * 0.6, -c * 0.8, 0, 0.8, 0.6};
    const double origin[3] = {10, -4, 2.5};
    current_frame_set(matrix, origin);
    const Frame f = frame_now();
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(f.rows[3 * axis + k], matrix[3 * k + axis]);
    const double p[3] = {3.25, 7.5, -1.125};
    double local[3], back[3];
    for (int i = 0; i < 3; ++i) {
        local[i] = 0;
        for (int k = 0; k < 3; ++k) local[i] += f.rows[3 * i + k] * (p[k] - f.origin[k]);
    }
    for (int k = 0; k < 3; ++k) {
        back[k] = f.origin[k];
        for (int i = 0; i < 3; ++i) back[k] += f.rows[3 * i + k] * local[i];
        EXPECT_NEAR(back[k], p[k], 1e-12);
    }
}

// Turning about the third axis keeps it and turns the first into the second; the even kind turns
// back; a turn about a null axis leaves the frame as it was.
TEST_F(MotionCurrentFrame, TurnsAboutTheFrameAxesAndLeavesANullAxis) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double origin[3] = {1, 2, 3};
    current_frame_set(identity, origin);
    const double quarter = 90;
    const std::int32_t third_positive = 1, third_negative = 0, first_positive = 3;
    current_frame_rotate(&quarter, &third_positive);
    Frame f = frame_now();
    const std::vector<double> x(f.rows, f.rows + 3), z(f.rows + 6, f.rows + 9);
    EXPECT_NEAR(std::fabs(x[1]), 1.0, 1e-12);
    EXPECT_NEAR(x[0], 0.0, 1e-12);
    EXPECT_NEAR(z[2], 1.0, 1e-12);
    EXPECT_EQ(std::vector<double>(f.origin, f.origin + 3), std::vector<double>({1, 2, 3}));
    current_frame_rotate(&quarter, &third_negative);
    f = frame_now();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(f.rows[k], identity[k], 1e-12);

    // A frame whose first axis is null: turning about it changes nothing.
    const double flat[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    current_frame_set(flat, origin);
    const Frame before = frame_now();
    current_frame_rotate(&quarter, &first_positive);
    const Frame after = frame_now();
    for (int k = 0; k < 9; ++k) EXPECT_EQ(after.rows[k], before.rows[k]);
}

// The frame's origin goes to row 1 of the current item's points, and to no row when the item has
// none; the point writer refuses rows outside the rows it has; the flag is added once and then
// rewritten.
TEST_F(MotionCurrentFrame, TheOriginAndFlagOfTheCurrentItem) {
    const entity_tag item = entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, 0);
    motion_item_current_set(item);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double origin[3] = {4, 5, 6};
    current_frame_set(identity, origin);  // no point rows yet: nothing written
    EXPECT_EQ(attr_value_count(&item, &MOTION_ITEM_POINT_KEY), 0);

    entitydb_test::append_reals(item, MOTION_ITEM_POINT_KEY, {0, 0, 0, 9, 9, 9});
    const double moved[3] = {-1, 0.5, 2};
    current_frame_place(moved);
    double rows[6];
    const std::int32_t first = 1, two = 2;
    attr_get_double_rows(&item, &MOTION_ITEM_POINT_KEY, &first, &two, rows);
    EXPECT_EQ(std::vector<double>(rows, rows + 6), (std::vector<double>{-1, 0.5, 2, 9, 9, 9}));
    for (const std::int32_t row : {0, 3}) {
        std::int32_t out = -1;
        motion_item_point_put(&item, &row, origin, &out);
        EXPECT_EQ(out, 1) << row;
    }

    std::int32_t flag = -1;
    EXPECT_EQ(current_item_ref(&flag), 1);  // a missing flag is added as 0
    EXPECT_EQ(flag, 0);
    const std::int32_t seven = 7;
    current_item_attr_check(&seven);
    current_item_ref(&flag);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(attr_value_count(&item, &MOTION_FLAG_KEY), 1);
    std::int32_t out = -1;
    const std::int32_t row2 = 2;
    motion_item_int_put(&item, &row2, &seven, &out);
    EXPECT_EQ(out, 1);
}

TEST(MotionTexts, NumberedNamesSortByTheirNumbers) {
    struct Case {
        const char *a, *b;
        int sign;
    };
    for (const Case& c : std::vector<Case>{{"N9", "N10", -1},
                                           {"N10", "N9", 1},
                                           {"N10", "N10", 0},
                                           {"A10", "B9", -1},  // heads differ: by their bytes
                                           {"B1", "A20", 1},
                                           {"N", "N1", -1},
                                           {"N09", "N9", -1}}) {
        const std::int32_t r = text_compare_numbered(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
    std::string head, digits;
    text_split_trailing_number("TOOL12", &head, &digits);
    EXPECT_EQ(head, "TOOL");
    EXPECT_EQ(digits, "12");
}

TEST(MotionTexts, PaddingTrimmingAndCase) {
    char text[16] = "ab c";
    const std::int32_t own = 4, one_more = 5, shorter = 2;
    text_pad(text, &own);
    EXPECT_STREQ(text, "ab c");
    text_pad(text, &shorter);
    EXPECT_STREQ(text, "ab c");
    text_pad(text, &one_more);
    EXPECT_STREQ(text, "ab c ");
    const std::int32_t wide = 9;
    text_pad(text, &wide);
    text_trim_right(text);
    EXPECT_STREQ(text, "ab c");
    text_upper(text);
    EXPECT_STREQ(text, "AB C");
    EXPECT_EQ(text_compare_service("tool12", "TOOL*"), 1);
    EXPECT_EQ(text_compare_service("pin", "TOOL*"), 0);
}

TEST(MotionTexts, CountedStringsAndBoundedFormats) {
    counted_string counted{};
    const std::string long_text(200, 'x');
    counted_string_set(&counted, long_text.c_str());
    EXPECT_EQ(counted.length, COUNTED_STRING_CAPACITY);
    counted_string_set(&counted, "");
    EXPECT_EQ(counted.length, 0);

    counted_string format{};
    counted_set(format, "N%I");
    const std::int32_t value = 42;
    char buffer[COUNTED_STRING_CAPACITY + 1];
    EXPECT_EQ(text_format_bounded(buffer, &counted, &format, &value), 0);
    EXPECT_STREQ(buffer, "N42");
    EXPECT_EQ(text_format_bounded(buffer, static_cast<counted_string*>(nullptr), &format, &value),
              COUNTED_NULL_TEXT);
    EXPECT_EQ(text_format_bounded(nullptr, &counted, &format, &value), COUNTED_NULL_RESULT);
}

// Source elements from first up to count go to destination elements from `from` below `to`.
TEST(MotionTexts, DoubleRangeCopy) {
    const double source[5] = {1, 2, 3, 4, 5};
    struct Case {
        std::int32_t first, count, from, to;
        std::vector<double> expected;
    };
    for (const Case& c : std::vector<Case>{{2, 4, 1, 9, {2, 3, 4, 0, 0, 0}},
                                           {1, 5, 3, 5, {0, 0, 1, 2, 0, 0}},
                                           {4, 3, 1, 6, {0, 0, 0, 0, 0, 0}}}) {
        std::vector<double> destination(6, 0.0);
        doubles_copy_range(source, &c.first, &c.count, destination.data(), &c.from, &c.to);
        EXPECT_EQ(destination, c.expected) << c.first << " " << c.count;
    }
}

}  // namespace
