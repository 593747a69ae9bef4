// The change handler's refresh of placed items: rows kept on their curves (subtype 4) and the
// corners between elements closed where their lines meet (other subtypes), against closed forms;
// rows of an entity that is no curve are left.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "motion/motion.h"

namespace {

class PlacedRefresh : public testing::Test {
protected:
    void SetUp() override { model_ = entitydb_test::model_current("placed refresh"); }
    static entity_tag line(double x0, double y0, double x1, double y1) {
        const double start[3] = {x0, y0, 0}, end[3] = {x1, y1, 0};
        entity_tag tag = 0;
        line_entity_create(start, end, &tag);
        return tag;
    }
    // A row naming the curve with its range; its geometry row holds the end points in the plane
    // z = 0 and its further doubles that plane's first two axes.
    static void element_add(entity_tag item, entity_tag curve, double t0, double t1,
                            const std::vector<double>& ends) {
        const std::int32_t ints[PLACED_ITEM_INTS] = {0, 1, 0, 0};
        const double reals[PLACED_ITEM_REALS] = {t0, t1, 0, 0, 0, 0};
        item_row_add(&item, &curve, ints, reals);
        const std::int32_t row = attr_value_count(&item, &PLACED_ITEM_INTS_KEY), one = 1;
        double geometry[PLACED_ELEMENT_GEOMETRY] = {};
        std::copy(ends.begin(), ends.end(), geometry);
        const double axes[PLACED_ITEM_REALS] = {1, 0, 0, 0, 1, 0};
        for (const auto& [key, values] :
             {std::pair{PLACED_ELEMENT_GEOMETRY_KEY, static_cast<const double*>(geometry)},
              std::pair{PLACED_ITEM_EXTRA_REALS_KEY, static_cast<const double*>(axes)}}) {
            std::int32_t first = 0;
            const std::int32_t missing = row - attr_value_count(&item, &key);
            if (missing > 0) attr_append_rows(&item, &key, &missing, &first);
            attr_put_double_rows(&item, &key, &row, &one, values);
        }
    }
    static std::vector<double> range_of(entity_tag item, std::int32_t row) {
        double reals[PLACED_ITEM_REALS];
        const std::int32_t one = 1;
        attr_get_double_rows(&item, &PLACED_ITEM_REALS_KEY, &row, &one, reals);
        return {reals[0], reals[1]};
    }
    entitydb_test::Model model_;
};

TEST_F(PlacedRefresh, RowsAreKeptOnTheirCurves) {
    const entity_tag item = entitydb_test::make(model_, CLASS_MOTION_STATEMENTS.value,
                                                PLACED_ITEM_ROWS);
    const entity_tag other = entitydb_test::make(model_, CLASS_MOTION_ENTITY.value, 0);
    element_add(item, line(0, 0, 4, 0), -0.5, 1.5, {});
    element_add(item, line(0, 1, 4, 1), 0.25, 0.75, {});
    element_add(item, other, -0.5, 1.5, {});
    const std::int32_t none[2] = {0, 0};
    class111_reevaluate(&item, none);
    EXPECT_EQ(range_of(item, 1), (std::vector<double>{0, 1}));
    EXPECT_EQ(range_of(item, 2), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(range_of(item, 3), (std::vector<double>{-0.5, 1.5}));
}

// Two lines that meet only beyond their ends: the first runs on to (6, 0), the second starts
// there; a corner already closed is left.
TEST_F(PlacedRefresh, CornersCloseWhereTheElementsCurvesMeet) {
    const std::int32_t subtype = 8;
    const entity_tag item = entitydb_test::make(model_, CLASS_MOTION_STATEMENTS.value, subtype);
    element_add(item, line(0, 0, 4, 0), 0, 1, {0, 0, 4, 0});
    element_add(item, line(6, 1, 6, 5), 0, 1, {6, 1, 6, 5});
    element_add(item, line(6, 5, 9, 5), 0, 1, {6, 5, 9, 5});
    const std::int32_t all[2] = {0, 0};
    class111_reevaluate(&item, all);
    const std::vector<double> first = range_of(item, 1), second = range_of(item, 2),
                              third = range_of(item, 3);
    EXPECT_NEAR(first[1], 1.5, 1e-9);
    EXPECT_NEAR(second[0], -0.25, 1e-9);
    EXPECT_NEAR(second[1], 1.0, 1e-12);
    EXPECT_EQ(third, (std::vector<double>{0, 1}));

    // The stored end points follow the ranges.
    double geometry[PLACED_ELEMENT_GEOMETRY];
    const std::int32_t row = 2, one = 1;
    attr_get_double_rows(&item, &PLACED_ELEMENT_GEOMETRY_KEY, &row, &one, geometry);
    EXPECT_NEAR(geometry[0], 6.0, 1e-9);
    EXPECT_NEAR(geometry[1], 0.0, 1e-9);
}

// A run of three lines whose last stops short of the first: closed, the last runs on to where the
// two lines meet (0, 0) and the first keeps its start; open, the ends are left as they are.
TEST_F(PlacedRefresh, AClosedRunIsFittedAtItsEnds) {
    const struct {
        std::int32_t flags;
        double last_end;
    } cases[] = {{ITEM_CLOSED_BIT, 4.0 / 3.0}, {0, 1.0}};
    for (const auto& c : cases) {
        const std::int32_t subtype = 8;
        const entity_tag item =
            entitydb_test::make(model_, CLASS_MOTION_STATEMENTS.value, subtype);
        element_add(item, line(0, 0, 4, 0), 0, 1, {0, 0, 4, 0});
        element_add(item, line(4, 0, 0, 4), 0, 1, {4, 0, 0, 4});
        element_add(item, line(0, 4, 0, 1), 0, 1, {0, 4, 0, 1});
        for (std::int32_t row = 1; row <= 3; ++row) {
            std::int32_t ints[PLACED_ITEM_INTS];
            const std::int32_t one = 1;
            attr_get_int_rows(&item, &PLACED_ITEM_INTS_KEY, &row, &one, ints);
            ints[0] = c.flags;
            attr_put_int_rows(&item, &PLACED_ITEM_INTS_KEY, &row, &one, ints);
        }
        const std::int32_t all[2] = {0, 0};
        class111_reevaluate(&item, all);
        EXPECT_NEAR(range_of(item, 3)[1], c.last_end, 1e-9) << "flags " << c.flags;
        EXPECT_NEAR(range_of(item, 1)[0], 0.0, 1e-12);
        EXPECT_EQ(range_of(item, 2), (std::vector<double>{0, 1}));
    }
}

}  // namespace
