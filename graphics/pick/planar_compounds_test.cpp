// The planar compound (class 14) through the class dispatch on a recording device over the window
// [-10, 10]: its items' curves over their ranges with their arrows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::point;

constexpr model_class PLANAR = CLASS_PROPERTY_RECORD;  // 14

class PlanarCompounds : public pick_curve_test::CurveDrawing {
protected:
    // An item over the whole of a line from a to b, its arrow at b pointing along the line, in the
    // plane's own axes; a curve of 0 makes an item without a curve.
    struct Item {
        point a, b;
        bool with_curve = true;
    };
    entity_tag compound(const std::vector<Item>& items) const {
        const entity_tag tag = entitydb_test::make(pick_curve_test::shared_model(), PLANAR.value);
        for (const Item& item : items) {
            entity_tag line = 0;
            const double ends[6] = {item.a[0], item.a[1], item.a[2],
                                    item.b[0], item.b[1], item.b[2]};
            if (item.with_curve) line_create_plain(ends, &line);
            const double dx = item.b[0] - item.a[0], dy = item.b[1] - item.a[1];
            const double length = std::hypot(dx, dy);
            const std::int32_t flags = 0;
            const double values[CLASS14_ITEM_REALS] = {
                0, 1, item.b[0], item.b[1], dx / length, dy / length, 1, 0, 0, 1, 0, 0};
            class14_item_append(&tag, &line, &flags, values);
        }
        return tag;
    }
};

// An item is drawn over its range; a visible curve makes the compound hit without giving a point
// (the point stays as it was); a compound whose item list holds an item without a curve draws
// nothing.
TEST_F(PlanarCompounds, AVisibleCurveHitsTheCompoundWithoutAPoint) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::int32_t hit;
        bool drawn;
    };
    const Case cases[] = {
        {"only the second item shows",
         {{{40, 40, 0}, {50, 40, 0}}, {{-2, 1, 0}, {3, 1, 0}}},
         1,
         true},
        {"nothing shows", {{{40, 40, 0}, {50, 40, 0}}, {{-40, 1, 0}, {-30, 1, 0}}}, 0, false},
        {"an item without a curve",
         {{{-2, 1, 0}, {3, 1, 0}}, {{1, 1, 0}, {2, 2, 0}, false}},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        ASSERT_EQ(pick_entity_by_class(compound(c.items), PLANAR.value, at, &status, &hit), 0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ((point{at[0], at[1], at[2]}), (point{7, 7, 7}));
        EXPECT_EQ(!sent().empty(), c.drawn);
    }
}

}  // namespace
