// The handlers of classes 197, 142 and 191 through the class dispatch: the four sides of the
// outline with the hit point at the visible start of the last visible side, and the two classes
// that draw nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "access/accessor_table.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class OutlineHandlers : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    // An outline with the four corners (x, y at depth 0).
    entity_tag outline(const std::vector<double>& xy) const {
        const entity_tag tag = entitydb_test::make(*model, CLASS_CORNER_OUTLINE.value);
        std::vector<double> values = {0, 0, 0, 0, 0, 1};
        for (std::size_t k = 0; k < 4; ++k)
            values.insert(values.end(), {xy[2 * k], xy[2 * k + 1], 0});
        entitydb_test::append_reals(tag, access_keys::CLASS197_GEOMETRY, values);
        return tag;
    }
    const entitydb_test::Model* model = nullptr;
};

// All four sides are drawn; with every side visible the point is the start of the last side
// (the fourth corner); with the fourth corner outside the window, the start of the last side's
// visible piece, where it enters the window; wholly outside, no hit.
TEST_F(OutlineHandlers, TheOutlineHitsAtTheVisibleStartOfItsLastVisibleSide) {
    struct Case {
        std::vector<double> corners;
        std::int32_t hit;
        point at;
    };
    const Case cases[] = {
        {{-1, -1, 1, -1, 1, 1, -1, 1}, 1, {-1, 1, 0}},
        // The last side comes back into the window at its corner (10, 10).
        {{-1, -1, 1, -1, 1, 1, 20, 20}, 1, {10, 10, 0}},
        {{20, 20, 30, 20, 30, 30, 20, 30}, 0, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners[6]);
        device.calls.clear();
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(
            pick_entity_by_class(outline(c.corners), CLASS_CORNER_OUTLINE.value, at, &status, &hit),
            0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, c.hit);
        EXPECT_LT(distance({at[0], at[1], at[2]}, c.at), 1e-9);
    }
}

// Classes 142 and 191 draw nothing: status 0, hit 0, the point as it was.
TEST_F(OutlineHandlers, ConstructionMarksAndAccessRecordsDrawNothing) {
    for (const model_class c : {CLASS_CONSTRUCTION_MARK, CLASS_ACCESS_RECORD}) {
        const entity_tag tag = entitydb_test::make(*model, c.value);
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, c.value, at, &status, &hit), 0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, 0);
        EXPECT_EQ(at[0], 7.0);
        EXPECT_TRUE(sent().empty());
    }
}

}  // namespace
