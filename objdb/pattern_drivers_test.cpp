// The counts of pattern drivers: a grid feature's two counts and a row feature's one, each its
// parameter value truncated; nothing for a driver of another class or a missing value; -1 for a
// value no count can hold, so that the pattern refuses it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"

namespace {

class PatternDrivers : public nodes_test::CurrentModel {
protected:
    static persistent_object* value(double number) {
        persistent_object* made = object_create(param_value_class());
        object_double_set(made, NUMBERED_VALUE, number);
        return made;
    }
    // A driver node whose definition is of the row's class, with values at the given words.
    std::uint32_t driver(std::int32_t row, std::initializer_list<std::pair<int, double>> values) {
        persistent_object* definition = object_create(definition_class(row));
        for (const auto& [word, number] : values)
            object_word_set(definition, word, object_id(value(number)));
        persistent_object* made = new_node();
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        return object_to_handle(made);
    }
};

TEST_F(PatternDrivers, GridAndRowFeaturesGiveTheirTruncatedCounts) {
    const double huge = 1.0e12, nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::int32_t row;
        double first, second, row_count;
        std::int32_t two[2], one;
    } cases[] = {
        {"a grid of 3 by 4", DEFINITION_ROW_CHAIN_ITEM_A, 3.0, 4.9, 7.0, {3, 4}, 0},
        {"a row of 5", DEFINITION_ROW_CHAIN_ITEM_B, 3.0, 4.0, 5.99, {0, 0}, 5},
        {"another class", DEFINITION_ROW_SINGLE_MEMBER, 3.0, 4.0, 5.0, {0, 0}, 0},
        {"counts no word can hold", DEFINITION_ROW_CHAIN_ITEM_A, huge, nan, 1.0, {-1, -1}, 0},
        {"a row count no word can hold", DEFINITION_ROW_CHAIN_ITEM_B, 1.0, 1.0, -huge, {0, 0}, -1},
    };
    for (const auto& c : cases) {
        const std::uint32_t made = driver(c.row, {{0, c.first}, {1, c.second}, {7, c.row_count}});
        std::int32_t first = 9, second = 9;
        driver_counts_two(made, &first, &second);
        EXPECT_EQ(first, c.two[0]) << c.what;
        EXPECT_EQ(second, c.two[1]) << c.what;
        EXPECT_EQ(driver_count_one(made), c.one) << c.what;
    }
    // A grid whose second count is missing, and a handle of no object.
    std::int32_t first = 9, second = 9;
    driver_counts_two(driver(DEFINITION_ROW_CHAIN_ITEM_A, {{0, 2.0}}), &first, &second);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    driver_counts_two(0, &first, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(driver_count_one(0), 0);
}

}  // namespace
