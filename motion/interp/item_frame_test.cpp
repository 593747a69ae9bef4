// The item frame: the world frame after a reset, and the frame of the current motion item read
// from the frame entity it refers to, the third axis made from the first two; an item without a
// usable frame entity runs in the world frame. The session's start takes it as its working frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"

namespace {

constexpr double WORLD[ITEM_FRAME_VALUES] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

std::vector<double> values_of(const double* values) {
    return {values, values + ITEM_FRAME_VALUES};
}

class ItemFrame : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("framed"); }

    // A motion item referring to a frame entity with the given rows (three doubles each).
    entity_tag item_with_frame(const std::vector<double>& rows, std::uint16_t frame_state) {
        const entity_tag item = entitydb_test::make(model, CLASS_MOTION_RUN.value);
        const entity_tag frame = entitydb_test::make(model, CLASS_MOTION_RUN.value);
        if (!rows.empty()) entitydb_test::append_reals(frame, MOTION_FRAME_ROWS_KEY, rows);
        const attribute_key key = MOTION_FRAME_KEY;
        const attribute_key inverse = MOTION_FRAME_INVERSE_KEY;
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&item, &key, &inverse, &one, &frame, &row);
        entity_record_status_set(entitydb_test::record_of(frame), frame_state);
        return item;
    }

    entitydb_test::Model model;
};

TEST_F(ItemFrame, AResetGivesTheWorldFrameToTheFrameAndItsDisplayCopy) {
    const double other[ITEM_FRAME_VALUES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    item_frame_set(other);
    item_frame_reset();
    EXPECT_EQ(values_of(item_frame_values()), values_of(WORLD));
    EXPECT_EQ(values_of(item_frame_display_values()), values_of(WORLD));
}

// The rows of the item's frame entity give origin and first two axes; the third is the unit cross
// product. No item, an item without a frame, a frame entity short of rows or not complete: the
// world frame.
TEST_F(ItemFrame, TheCurrentItemsFrameEntityGivesTheFrame) {
    const std::vector<double> rows = {10, 20, 30, 0, 2, 0, 0, 0, 3};
    struct Case {
        const char* what;
        entity_tag item;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"no item", 0, values_of(WORLD)},
        {"an item without frame", entitydb_test::make(model, CLASS_MOTION_RUN.value),
         values_of(WORLD)},
        {"a complete frame",
         item_with_frame(rows, ENTITY_STATE_COMPLETE),
         {10, 20, 30, 0, 2, 0, 0, 0, 3, 1, 0, 0}},
        {"a frame of two rows", item_with_frame({10, 20, 30, 0, 2, 0}, ENTITY_STATE_COMPLETE),
         values_of(WORLD)},
        {"an open frame", item_with_frame(rows, 2), values_of(WORLD)},
    };
    for (const Case& c : cases) {
        const double skewed[ITEM_FRAME_VALUES] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        item_frame_set(skewed);
        motion_item_current_set(c.item);
        item_frame_from_model();
        EXPECT_EQ(values_of(item_frame_values()), c.expected) << c.what;
        EXPECT_EQ(values_of(item_frame_display_values()), c.expected) << c.what;
    }

    // The session starts in the frame of the item current at its start.
    motion_item_current_set(item_with_frame(rows, ENTITY_STATE_COMPLETE));
    (void)session_state_init();
    double origin[3], matrix[9];
    session_frame_get(origin, matrix);
    EXPECT_EQ(std::vector<double>(origin, origin + 3), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(std::vector<double>(matrix, matrix + 9),
              (std::vector<double>{0, 2, 0, 0, 0, 3, 1, 0, 0}));
}

}  // namespace
