// The class-35 table entries through the class dispatch: whatever an entry draws, it is visible
// without a point of its own; the feature services place no entry in this system, so the running
// totals stay as they were and no separator is drawn.
#include "graphics/pick/table_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "access/accessor_table.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::point;

constexpr point NO_POINT = {PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE, PICK_HIT_POINT_NONE};

class TableEntries : public pick_curve_test::CurveDrawing {};

// Every subtype (0 nothing, 1 layout c, 3 layout b or, with the table switch, a, 10 the
// intersection, any other layout a) gives status 1, hit 1 and the point of no point, with and
// without the table's frame entity in a view.
TEST_F(TableEntries, EveryEntryIsVisibleWithoutAPoint) {
    const entitydb_test::Model& model = pick_curve_test::shared_model();
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed);
        if (framed) {
            const entity_tag frame = entitydb_test::make(model, CLASS_POINT.value);
            entitydb_test::append_reals(frame, access_keys::POINTS, {0, 0, 0});
            std::int32_t created = 0;
            entity_name_set(frame, TABLE_FRAME_NAME,
                            static_cast<std::int32_t>(std::strlen(TABLE_FRAME_NAME)), &created);
            view_binding_word_set(3, static_cast<std::int32_t>(frame));
        }
        for (const std::int32_t table_switch : {0, 1})
            for (const std::int32_t subtype : {0, 1, 3, 10, 5}) {
                SCOPED_TRACE(subtype * 10 + table_switch);
                pick_table_switch_set(table_switch);
                const entity_tag entry =
                    entitydb_test::make(model, CLASS_TABLE_ENTRIES.value, subtype);
                entitydb_test::append_ints(entry, access_keys::INT_QUADS, {0, 5, 0, 7, 1, 0, 0, 2});
                double at[3] = {7, 7, 7};
                std::int32_t status = -1, hit = -1;
                ASSERT_EQ(pick_entity_by_class(entry, CLASS_TABLE_ENTRIES.value, at, &status, &hit),
                          0);
                EXPECT_EQ(status, PICK_STATUS_NO_POINT);
                EXPECT_EQ(hit, 1);
                EXPECT_EQ((point{at[0], at[1], at[2]}), NO_POINT);
                EXPECT_EQ(pick_table_totals_get().rows, 0);
                EXPECT_EQ(pick_table_totals_get().entries, 0);
                EXPECT_TRUE(sent().empty());
            }
    }
}

}  // namespace
