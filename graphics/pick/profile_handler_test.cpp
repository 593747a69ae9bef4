// The handler of planar profiles through the class dispatch: the outline with its first visible
// piece's end as the point, the marks by their kind, and the loop list that hits without moving
// the point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "access/accessor_table.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/class_shapes.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ProfileHandler : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    // A profile with its origin and outline vertices (x, y, kind), in the plane z = 0 (placed in
    // no frame entity: the world's axes).
    entity_tag profile(const std::vector<double>& origin_and_vertices) const {
        const entity_tag tag = entitydb_test::make(*model, CLASS_PROFILE.value);
        entitydb_test::append_reals(tag, access_keys::POINTS, origin_and_vertices);
        return tag;
    }
    struct Drawn {
        point at;
        std::int32_t status, hit;
    };
    Drawn draw(entity_tag tag) {
        device.calls.clear();
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, CLASS_PROFILE.value, at, &status, &hit), 0);
        EXPECT_EQ(display_matrix_depth(), 0) << "the plane's placement popped";
        return {{at[0], at[1], at[2]}, status, hit};
    }
    const entitydb_test::Model* model = nullptr;
};

// The outline of the square at (1, 1) is drawn side by side and closed; the point is the end of
// its first visible piece.
TEST_F(ProfileHandler, TheOutlineHitsAtTheEndOfItsFirstVisiblePiece) {
    const Drawn d = draw(profile({1, 1, 0, 0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}));
    EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
    EXPECT_EQ(d.hit, 1);
    EXPECT_LT(distance(d.at, {5, 1, 0}), 1e-9);
    EXPECT_EQ(sent().size(), 8u);
    const Drawn far = draw(profile({50, 50, 0, 0, 0, 0, 4, 0, 0, 4, 4, 0}));
    EXPECT_EQ(far.hit, 0);
    EXPECT_LT(distance(far.at, {7, 7, 7}), 1e-9) << "the point is not written without a hit";
}

// A profile of one vertex draws no outline and does not hit, but its marks are drawn: a
// rectangle of sizes 4 and 2 turned a quarter, a circle of size 2 (radius 1); its loop list hits
// without moving the point.
TEST_F(ProfileHandler, MarksAreDrawnAndTheLoopListHitsWithoutMovingThePoint) {
    const entity_tag one = profile({0, 0, 0, 1, 1, 0});
    entitydb_test::append_ints(one, PROFILE_MARK_KINDS, {1, 4});
    entitydb_test::append_reals(one, PROFILE_MARK_VALUES,
                                {2, 3, 4, 2, 1.5707963267948966, -3, 0, 2, 0, 0});
    Drawn d = draw(one);
    EXPECT_EQ(d.hit, 0) << "marks do not hit";
    const std::vector<point> got = sent();
    ASSERT_GE(got.size(), 5u);
    const std::vector<point> rectangle = {{3, 1, 0}, {3, 5, 0}, {1, 5, 0}, {1, 1, 0}, {3, 1, 0}};
    for (std::size_t i = 0; i < rectangle.size(); ++i)
        EXPECT_LT(distance(got[i], rectangle[i]), 1e-9) << i;
    for (std::size_t i = rectangle.size(); i < got.size(); ++i)
        EXPECT_NEAR(std::hypot(got[i][0] + 3, got[i][1]), 1.0, 1e-9) << "on the circle";

    entitydb_test::append_ints(one, PROFILE_LOOP_COUNTS, {2});
    entitydb_test::append_reals(one, PROFILE_LOOP_VERTICES, {0, 0, 0, 2, 0, 0});
    d = draw(one);
    EXPECT_EQ(d.hit, 1);
    EXPECT_LT(distance(d.at, {7, 7, 7}), 1e-9);
}

}  // namespace
