// The arithmetic of graph axes and contours: decimal decomposition, range end modes and label
// scaling, nice ticks and snapped ends, the attribute groups, error-bar ends, contour levels,
// triangle crossings and the label step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "curves/curves.h"

namespace {

using Doubles = std::vector<double>;

graph_settings_record no_margins() {
    graph_settings_record s{};
    return s;
}

TEST(GraphAxes, NumberDecomposeGivesSignExponentAndDigits) {
    struct Case {
        double x;
        std::int32_t sign, exponent;
        std::vector<std::int32_t> digits;
    };
    const Case cases[] = {
        {1234.5, 1, 3, {1, 2, 3, 4, 5, 0, 0, 0}},
        {-0.0625, -1, -2, {6, 2, 5, 0, 0, 0, 0, 0}},
        {0.0, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {9.9999999999, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}},  // rounds up into the next decade
    };
    for (const Case& c : cases) {
        double m = -1.0;
        std::int32_t sign = 0, exponent = 99, digits[GRAPH_DIGITS];
        number_decompose(&c.x, &m, &sign, &exponent, digits);
        EXPECT_EQ(sign, c.sign) << c.x;
        EXPECT_EQ(exponent, c.exponent) << c.x;
        EXPECT_EQ(std::vector<std::int32_t>(digits, digits + GRAPH_DIGITS), c.digits) << c.x;
    }
}

TEST(GraphAxes, RangeLimitsWidenSingleValuesAndAddMargins) {
    graph_settings_record s = no_margins();
    double x[2] = {0.0, 0.0}, y[2] = {5.0, 5.0}, y2[2] = {2e30, 3e30};
    graph_range_limits(&s, x, y, y2);
    EXPECT_EQ(Doubles(x, x + 2), (Doubles{-1.0, 1.0}));  // both ends 0
    EXPECT_EQ(Doubles(y, y + 2), (Doubles{4.5, 5.5}));
    EXPECT_EQ(Doubles(y2, y2 + 2), (Doubles{0.0, 0.0}));  // a huge low end: no range

    // Mode 4 sets the margin 0.075 at both ends; the data span exactly the inner 85 percent.
    s.end_mode[0][0] = s.end_mode[0][1] = 4;
    s.end_mode[1][0] = 1;  // a fixed low end of y (and of y2)
    s.end_value[1][0] = -2.0;
    double a[2] = {0.0, 0.0}, b[2] = {3.0, 7.0}, c[2] = {1.0, 4.0};
    a[0] = 10.0;
    a[1] = 27.0;
    graph_range_limits(&s, a, b, c);
    EXPECT_EQ(s.end_margin[0][0], 0.075);
    EXPECT_NEAR((10.0 - a[0]) / (a[1] - a[0]), 0.075, 1e-15);
    EXPECT_NEAR((a[1] - 27.0) / (a[1] - a[0]), 0.075, 1e-15);
    EXPECT_EQ(Doubles(b, b + 2), (Doubles{-2.0, 7.0}));
    EXPECT_EQ(Doubles(c, c + 2), (Doubles{-2.0, 4.0}));
}

TEST(GraphAxes, RangeRoundingGivesOffsetsAndExponents) {
    struct Case {
        double low, high;
        double new_low, offset;
        std::int32_t exponent;
    };
    const Case cases[] = {
        {1234.5, 1234.9, 1234.5, 1234.0, -2},  // four shared digits: labelled from 1234
        {0.001, 2000.0, 0.0, 0.0, 1},          // six decades apart: the low end becomes 0
        {0.0, 0.0, 0.0, 0.0, 0},
        {10.0, 90.0, 10.0, 0.0, -1},
        {0.1, 0.9, 0.1, 0.0, 0},  // no end above 2: no scaling
    };
    for (const Case& c : cases) {
        double range[2] = {c.low, c.high}, offset = -1.0;
        std::int32_t exponent = 99;
        graph_range_round(range, &offset, &exponent);
        EXPECT_EQ(range[0], c.new_low) << c.low;
        EXPECT_EQ(offset, c.offset) << c.low;
        EXPECT_EQ(exponent, c.exponent) << c.low;
    }
    // The labels of the first case run from 50 to 90 (hundredths above 1234).
    EXPECT_NEAR(graph_label_value(1234.5, 1234.0, -2), 50.0, 1e-9);
    EXPECT_NEAR(graph_label_value(1234.9, 1234.0, -2), 90.0, 1e-9);
}

TEST(GraphAxes, TicksAreNiceAndSnappedEndsLieOnThem) {
    struct Case {
        double low, high;
        std::int32_t ticks, minors;
        double first, step;
        std::int32_t phase;
    };
    const Case cases[] = {
        {0.0, 10.0, 6, 1, 0.0, 1.0, 0},
        {0.3, 9.7, 6, 1, 1.0, 1.0, 0},
        {-3.0, 7.0, 3, 4, -3.0, 1.0, 0},
        {0.0, 1000.0, 5, 0, 0.0, 250.0, 0},
    };
    for (const Case& c : cases) {
        const double range[2] = {c.low, c.high};
        double first = 0.0, step = 0.0;
        std::int32_t phase = -1;
        graph_ticks_compute(range, &c.ticks, &c.minors, &first, &step, &phase);
        EXPECT_NEAR(first, c.first, 1e-12) << c.low;
        EXPECT_EQ(step, c.step) << c.low;
        EXPECT_EQ(phase, c.phase) << c.low;
    }
    double range[2] = {0.3, 9.7}, first = 1.0, step = 1.0;
    std::int32_t phase = 0;
    const std::int32_t snap = 3, minors = 1;
    graph_range_snap(range, &first, &step, &phase, &snap, &snap, &minors);
    EXPECT_NEAR(range[0], 0.0, 1e-12);
    EXPECT_NEAR(range[1], 10.0, 1e-12);
    EXPECT_EQ(phase, 1);  // the tick at 1 is now the second

    std::int32_t ticks = 0, minor_count = 0;
    const double wide[2] = {0.0, 7.0};
    graph_ticks_default(wide, &ticks, &minor_count);
    EXPECT_GE(ticks, 2);
}

TEST(GraphAxes, AttributeGroupsAndErrorBarEnds) {
    const std::int32_t table[GRAPH_GROUPS] = {11, 12, 13, 14, 15, 16, 17, 18};
    const std::int32_t ten[10] = {11, 11, 12, 12, 13, 14, 15, 16, 17, 18};
    for (std::int32_t m = 1; m <= 10; ++m)
        EXPECT_EQ(graph_level_attribute(10, m, table), ten[m - 1]);
    for (std::int32_t m = 1; m <= 8; ++m) EXPECT_EQ(graph_level_attribute(8, m, table), 10 + m);
    EXPECT_EQ(graph_level_attribute(3, 3, table), 13);

    struct Case {
        std::int32_t mode;
        Doubles after;
    };
    const Case cases[] = {
        {2, {5, 10, 1, 2, 11, 8}},      // y bars from the first pair: 8 to 11
        {1, {5, 10, 6, 3, 3, 4}},       // absolute x errors
        {3, {5, 10, 6, 3, 13, 6}},      // both
        {4, {5, 10, 10, -5, 3, 4}},     // relative x errors
        {6, {5, 10, 10, -5, 40, -30}},  // relative both
    };
    for (const Case& c : cases) {
        double record[6] = {5, 10, 1, 2, 3, 4};
        graph_error_bar_ends(record, c.mode);
        EXPECT_EQ(Doubles(record, record + 6), c.after) << c.mode;
    }
}

TEST(GraphContours, TriangleCrossingsAndLevels) {
    const double points[9] = {0, 0, 0, 4, 0, 0, 0, 4, 0};
    const double values[3] = {0, 1, 2};
    double segment[6];
    std::int32_t flag = -1;
    const double one = 1.0;
    triangle_level_crossing(points, values, &one, segment, &flag);
    EXPECT_EQ(flag, 1);
    // From the vertex of value 1 to the midpoint of the side from 0 to 2.
    EXPECT_EQ(Doubles(segment, segment + 6), (Doubles{4, 0, 0, 0, 2, 0}));
    const double top = 2.0, below = -0.5;
    triangle_level_crossing(points, values, &top, segment, &flag);
    EXPECT_EQ(flag, 0);  // the upper end of a side is not crossed
    triangle_level_crossing(points, values, &below, segment, &flag);
    EXPECT_EQ(flag, 0);

    std::int32_t count = 9;
    double first = 0.0, step = 0.0;
    const double low = -3.0, high = 7.0;
    graph_contour_levels(&count, &low, &high, &first, &step);
    EXPECT_EQ(step, 1.0);
    EXPECT_EQ(first, -3.0);  // based on 0: -3, -2, ... 7
    EXPECT_EQ(count, 10);
    std::int32_t single = 1;
    graph_contour_levels(&single, &low, &high, &first, &step);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(single, 1);

    EXPECT_EQ(graph_contour_label_step(30), 2);
    EXPECT_EQ(graph_contour_label_step(26), 1);
    EXPECT_EQ(graph_contour_label_step(27), 2);
}

}  // namespace
