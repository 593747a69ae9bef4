// The placed definition (class 10) through the class dispatch over the window [-10, 10]: a
// placement whose definition the library has not loaded is marked at its insertion point; a
// point placement marks its point.
#include <gtest/gtest.h>

#include <cstdint>

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class PlacedDefinitions : public pick_curve_test::CurveDrawing {};

// Without its definition in the library (and no device open, where the insertion point is
// tested), a placement is hit exactly when its insertion point lies in the window, at that point;
// a point placement (subtype 1) likewise by its point, with a device open.
TEST_F(PlacedDefinitions, APlacementWithoutItsDefinitionIsHitByItsInsertionPoint) {
    const entitydb_test::Model& model = pick_curve_test::shared_model();
    struct Case {
        std::int32_t subtype;
        point at;
        std::int32_t hit;
    };
    const Case cases[] = {
        {0, {2, 3, 0}, 1}, {0, {30, 3, 0}, 0}, {1, {1, -4, 0}, 1}, {1, {-1, -40, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype * 100 + c.at[0]);
        device_is_open_set(c.subtype == 0 ? 0 : 2);
        const entity_tag placed =
            entitydb_test::make(model, CLASS_PLACED_DEFINITION.value, c.subtype);
        entitydb_test::append_reals(placed, access_keys::POINTS, {c.at[0], c.at[1], c.at[2]});
        entitydb_test::append_reals(placed, access_keys::FRAME, {1, 0, 0, 0, 1, 0, 0, 0, 1});
        // The name of a definition the library does not hold.
        const std::int32_t length = 6;
        attr_append_text(&placed, &access_keys::NAMES, &length, "ABSENT");
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        ASSERT_EQ(pick_entity_by_class(placed, CLASS_PLACED_DEFINITION.value, at, &status, &hit),
                  0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, c.hit);
        if (c.hit == 1) {
            EXPECT_LT(distance({at[0], at[1], at[2]}, c.at), 1e-12);
        }
    }
    device_is_open_set(2);
}

}  // namespace
