// The handlers of the geometric classes on entities of the entity database made through the
// accessors: the coordinate limit of points, range mode per range with line style 0 skipped and
// the hit point of the whole curve, the representative points, and the placement stack left as it
// was found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "access/ranges.h"
#include "curves/curves.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/curve_test_support.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/placement_guard.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class CurveHandlers : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
        list = entitydb_test::make(*model, CLASS_VIEW.value);  // ranges are kept per view
        // Curves carry properties, among them the word ranges read.
        for (const model_class c : {CLASS_LINE, CLASS_ARC})
            entity_type_flag_word_set(c.value,
                                      entity_type_flag_word(c.value) | TYPE_FLAG_PROPERTY_CLASS);
    }
    void TearDown() override {
        pick_range_mode_set(0);
        pick_state_get().current_list = 0;
        CurveDrawing::TearDown();
    }
    // Range mode under the list; the gaps between ranges are not drawn.
    void range_mode() {
        pick_range_mode_set(1);
        pick_state_words& state = pick_state_get();
        state.current_list = list;
        state.line_style = 0;
    }
    void range_put(entity_tag tag, double t0, double t1, std::int32_t style) const {
        const double params[2] = {t0, t1};
        const std::int32_t sense = 1, colour = 2, weight = 0;
        range_list_build_one_ref(&tag, &sense, &list, params, &colour, &style, &weight);
    }
    struct Drawn {
        point at;
        std::int32_t status, hit;
    };
    static Drawn draw(entity_tag tag, std::int32_t entity_class) {
        double at[3] = {-1, -1, -1};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, entity_class, at, &status, &hit), 0);
        EXPECT_EQ(display_matrix_depth(), 0) << "the placement stack as it was";
        return {{at[0], at[1], at[2]}, status, hit};
    }

    const entitydb_test::Model* model = nullptr;
    entity_tag list = 0;
};

// A point with a coordinate equal to the limit is tested; one beyond it gives status 2, the
// point (0, 0, 0) and hit 0 without a test.
TEST_F(CurveHandlers, APointBeyondTheCoordinateLimitIsNotTested) {
    struct Case {
        double x;
        std::int32_t status, hit, markers;
    };
    const double limit = PICK_POINT_COORDINATE_LIMIT;
    const Case cases[] = {{2.0, PICK_STATUS_DRAWN, 1, 1},
                          {limit, PICK_STATUS_DRAWN, 0, 0},  // tested, outside the window
                          {2 * limit, PICK_STATUS_NONE, 0, 0},
                          {-2 * limit, PICK_STATUS_NONE, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        device.calls.clear();
        const double at[3] = {c.x, 1, 0};
        entity_tag tag = 0;
        point_create_plain(at, &tag);
        const Drawn d = draw(tag, CLASS_POINT.value);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.hit, c.hit);
        EXPECT_EQ(device.named("marker").size(), static_cast<std::size_t>(c.markers));
        if (c.status == PICK_STATUS_NONE) {
            EXPECT_EQ(d.at, (point{0, 0, 0}));
        }
        if (c.hit == 1) {
            EXPECT_EQ(d.at, (point{2, 1, 0}));
        }
    }
}

// A line in range mode with ranges (0, 0.5) of style 1 and (0.5, 1) of style 0: only the first
// half is drawn, and the hit point is the middle of the whole line's visible piece.
TEST_F(CurveHandlers, ALineInRangeModeDrawsItsStyledRangesAndTakesTheWholeLinesMiddle) {
    const double ends[6] = {-4, 2, 0, 36, 2, 0};  // visible from -4 to 10
    entity_tag tag = 0;
    line_create_plain(ends, &tag);
    range_put(tag, 0.0, 0.5, 1);
    range_put(tag, 0.5, 1.0, 0);
    range_mode();
    const Drawn d = draw(tag, CLASS_LINE.value);
    EXPECT_EQ(d.hit, 1);
    EXPECT_EQ(d.status, PICK_STATUS_DRAWN);
    EXPECT_LT(distance(d.at, {3, 2, 0}), 1e-12) << "the middle of -4 .. 10";
    for (const point& p : sent()) EXPECT_LE(p[0], 10.0 + 1e-12);
    ASSERT_FALSE(sent().empty());
    EXPECT_LT(distance(sent().front(), {-4, 2, 0}), 1e-12);

    // Without range mode the whole line is drawn; its hit point is the same middle.
    pick_range_mode_set(0);
    device.calls.clear();
    const Drawn whole = draw(tag, CLASS_LINE.value);
    EXPECT_EQ(whole.hit, 1);
    EXPECT_LT(distance(whole.at, {3, 2, 0}), 1e-12);

    // Only the hidden half in the window: no hit.
    const double right[6] = {-36, 2, 0, 4, 2, 0};
    entity_tag hidden = 0;
    line_create_plain(right, &hidden);
    range_put(hidden, 0.0, 0.5, 1);
    range_put(hidden, 0.5, 1.0, 0);
    range_mode();
    EXPECT_EQ(draw(hidden, CLASS_LINE.value).hit, 0);
}

// An arc hit in range mode takes the middle of the whole arc, not of the last range; an arc
// whose middle lies outside the window keeps the drawn point.
TEST_F(CurveHandlers, AnArcTakesTheMiddleOfTheWholeArc) {
    const double block[6] = {0, std::numbers::pi, 0, 0, 0, 5};
    entity_tag tag = 0;
    arc_entity_create_plain(block, 0, &tag);
    // Ranges are fractions of the arc's parameter interval: a quarter each.
    range_put(tag, 0.0, 0.25, 1);
    range_put(tag, 0.25, 0.5, 0);
    range_put(tag, 0.5, 0.75, 1);
    range_put(tag, 0.75, 1.0, 0);
    range_mode();
    const Drawn d = draw(tag, CLASS_ARC.value);
    EXPECT_EQ(d.hit, 1);
    EXPECT_LT(distance(d.at, {0, 5, 0}), 1e-9);
    for (const point& p : sent()) {
        const double angle = std::atan2(p[1], p[0]);
        EXPECT_TRUE(angle <= std::numbers::pi / 4 + 1e-9 || (angle >= std::numbers::pi / 2 - 1e-9 && angle <= 3 * std::numbers::pi / 4 + 1e-9))
            << angle;
    }

    pick_range_mode_set(0);
    const double large[6] = {-std::numbers::pi / 2, std::numbers::pi / 2, 0, 0, 0, 8};  // middle (8, 0) inside
    const double wide[6] = {0, std::numbers::pi, 0, -15, 0, 16};          // middle (0, 1) inside, ends outside
    entity_tag a = 0, b = 0;
    arc_entity_create_plain(large, 0, &a);
    arc_entity_create_plain(wide, 0, &b);
    EXPECT_LT(distance(draw(a, CLASS_ARC.value).at, {8, 0, 0}), 1e-9);
    EXPECT_LT(distance(draw(b, CLASS_ARC.value).at, {0, 1, 0}), 1e-9);
    const double off_middle[6] = {std::numbers::pi / 4, 3 * std::numbers::pi / 4, 0, 0, 0, 12};  // middle (0, 12) outside
    entity_tag c = 0;
    arc_entity_create_plain(off_middle, 0, &c);
    const Drawn fallback = draw(c, CLASS_ARC.value);
    EXPECT_EQ(fallback.hit, 1);
    const double last = 3 * std::numbers::pi / 4;
    EXPECT_LT(distance(fallback.at, {12 * std::cos(last), 12 * std::sin(last), 0}), 1e-9)
        << "the end of the last visible chord";
}

// A conic drawn under its frame: every point on the ellipse turned by its axis angle, the hit
// point its middle; one that is not hit leaves the placement stack as it was.
TEST_F(CurveHandlers, AConicIsDrawnUnderItsFrameAndPopsItsPlacement) {
    std::vector<double> p(CONIC_PARAMS, 0.0);
    const double angle = 0.5;
    p[0] = 0.0;
    p[1] = std::numbers::pi;
    p[7] = 1.0;  // the centre
    p[8] = 0.0;
    p[9] = 4.0;
    p[10] = 2.0;
    p[11] = std::sin(angle);
    p[12] = std::cos(angle);
    const entity_tag tag = entitydb_test::make(*model, CLASS_CONIC.value, CONIC_ELLIPSE);
    entitydb_test::append_reals(tag, curve_keys::conic_params(), p);
    const Drawn d = draw(tag, CLASS_CONIC.value);
    EXPECT_EQ(d.hit, 1);
    // Model points: centre (1, 0) and axes turned by the angle.
    const double cx = 1.0, cy = 0.0;
    for (const point& q : sent()) {
        const double dx = q[0] - cx, dy = q[1] - cy;
        const double u = dx * std::cos(angle) + dy * std::sin(angle);
        const double v = -dx * std::sin(angle) + dy * std::cos(angle);
        EXPECT_NEAR(u * u / 16 + v * v / 4, 1.0, 1e-12);
    }
    const point middle = {cx - 2 * std::sin(angle), cy + 2 * std::cos(angle), 0};
    EXPECT_LT(distance(d.at, middle), 1e-12);

    p[7] = 40.0;
    const entity_tag far = entitydb_test::make(*model, CLASS_CONIC.value, CONIC_ELLIPSE);
    entitydb_test::append_reals(far, curve_keys::conic_params(), p);
    EXPECT_EQ(draw(far, CLASS_CONIC.value).hit, 0);
}

}  // namespace

namespace {
// A placement pushed for an entity's drawing is popped when an error unwinds through the drawing.
TEST_F(CurveHandlers, APlacementIsPoppedWhenAnErrorUnwinds) {
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const display_matrix before = display_matrix_get();
    const message_code code = testsupport::raised([&] {
        placement_guard placed(turn);
        EXPECT_EQ(display_matrix_depth(), 1);
        report_error(__FILE__, __LINE__, "The drawing stops.");
    });
    EXPECT_NE(code, 0);
    EXPECT_EQ(display_matrix_depth(), 0);
    const display_matrix after = display_matrix_get();
    EXPECT_EQ((std::vector<double>(after.m, after.m + 9)),
              (std::vector<double>(before.m, before.m + 9)));
}
}  // namespace
