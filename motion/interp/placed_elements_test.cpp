// The element record of the placed items' cursor on real entities: an element loaded with its
// flag fields, range, ends and directions and stored back packed into the row it came from (the
// item's own row, or the row entity of subtypes 1 and 3); the element frame on its plane; the
// range of an element brought in line with the edited one on a model line; the scaled frame of a
// placement record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "services/shared/profile_curves.h"

namespace {

// An element row: its values, further doubles (two frame axes) and geometry row.
struct Element {
    entity_tag curve;
    std::int32_t word;
    std::int32_t key;
    std::int32_t kind;
    std::vector<double> reals;     // range, stored, angles
    std::vector<double> axes;      // 6
    std::vector<double> geometry;  // PLACED_ELEMENT_GEOMETRY
};

class PlacedElements : public ::testing::Test {
protected:
    void SetUp() override { model_ = entitydb_test::model_current("placed-elements"); }

    entity_tag line(double x0, double x1) {
        const double a[3] = {x0, 0, 0}, b[3] = {x1, 0, 0};
        entity_tag made = 0;
        line_entity_create(a, b, &made);
        return made;
    }
    // An item of the subtype with the elements as its rows (through row entities for subtypes 1
    // and 3).
    entity_tag item_of(std::int32_t subtype, const std::vector<Element>& elements) {
        const entity_tag item = entitydb_test::make(model_, CLASS_MOTION_STATEMENTS.value, subtype);
        for (const Element& e : elements) {
            entity_tag target = item;
            if (subtype == 1 || subtype == 3) {
                const std::int32_t row_subtype = 1;
                item_create_class_118(&row_subtype, &target);
                const std::int32_t none[PLACED_ITEM_INTS] = {};
                const double zero[PLACED_ITEM_REALS] = {};
                item_row_add(&item, &target, none, zero);
            }
            const std::int32_t ints[PLACED_ITEM_INTS] = {e.word, e.key, e.kind, 77};
            item_row_add(&target, &e.curve, ints, e.reals.data());
            entitydb_test::append_reals(target, PLACED_ITEM_EXTRA_REALS_KEY, e.axes);
            entitydb_test::append_reals(target, PLACED_ELEMENT_GEOMETRY_KEY, e.geometry);
        }
        return item;
    }
    static std::vector<double> geometry(double t) {
        std::vector<double> g(PLACED_ELEMENT_GEOMETRY, 0.0);
        g[4] = 1;       // start direction along x
        g[8] = 1;       // end direction along y
        g[10] = 3;      // the element's point
        g[11] = 4;
        g[12] = 5;
        g[13] = 2;      // the plane's offset
        g[14] = t;      // the cursor parameter
        return g;
    }
    static Element element(entity_tag curve, std::int32_t word, std::int32_t key,
                           std::vector<double> reals, double t = 0.0) {
        return {curve, word, key, 1, std::move(reals), {1, 0, 0, 0, 1, 0}, geometry(t)};
    }
    entitydb_test::Model model_;
};

// Loading splits the flag word and takes range, ends and directions (the normal their cross
// product); storing packs the fields back (closed as bit value 64) into the row the element came
// from, keeping the row's other values, for an item's own rows and for row entities alike.
TEST_F(PlacedElements, AnElementStoresBackIntoItsRow) {
    for (const std::int32_t subtype : {2, 1}) {
        SCOPED_TRACE(subtype);
        const entity_tag curve = line(0, 10);
        const std::int32_t word = 5 | ITEM_CLOSED_BIT | (3 << ELEMENT_REST_OFFSET);
        const entity_tag item = item_of(subtype, {element(curve, 1, 1, {0, 1, 2, 3, 4, 5}),
                                                  element(curve, word, 1, {6, 7, 8, 9, 30, 50})});
        const std::int32_t second = 2;
        placed_item_cursor_select(&item, &second);
        placed_element_record& e = placed_item_current()->element;
        EXPECT_EQ(e.form, 5);
        EXPECT_EQ(e.closed, 1);
        EXPECT_EQ(e.rest, 3);
        EXPECT_EQ(e.curve, curve);
        EXPECT_EQ(e.loaded_row, 2);
        EXPECT_EQ(std::vector<double>(e.range, e.range + 2), (std::vector<double>{6, 7}));
        EXPECT_EQ(std::vector<double>(e.stored, e.stored + 2), (std::vector<double>{8, 9}));
        EXPECT_EQ(std::vector<double>(e.normal, e.normal + 3), (std::vector<double>{0, 0, 1}));
        EXPECT_EQ(std::vector<double>(e.point, e.point + 3), (std::vector<double>{3, 4, 5}));

        e.form = 9;
        e.closed = 0;
        e.range[1] = 7.5;
        e.start[0] = -1.25;
        std::int32_t status = -1;
        placed_item_element_store(&status);
        ASSERT_EQ(status, 0);

        // Read back from another element first: the store went into row 2 only.
        const std::int32_t first = 1;
        placed_item_cursor_select(&item, &first);
        EXPECT_EQ(placed_item_current()->element.range[1], 1.0);
        placed_item_cursor_select(&item, &second);
        const placed_item_state* c = placed_item_current();
        EXPECT_EQ(c->ints[0], 9 | (3 << ELEMENT_REST_OFFSET));
        EXPECT_EQ(c->ints[1], 1);
        EXPECT_EQ(c->ints[3], 77);
        EXPECT_EQ(c->element.range[1], 7.5);
        EXPECT_EQ(c->element.start[0], -1.25);
        EXPECT_EQ(c->element.angles[1], 50.0);
    }
}

// The element frame: the row's two axes with their unit cross product, the origin where the
// element's point meets the plane along the normal; the span is the smaller angle, or the sum
// when that one is zero, in radians.
TEST_F(PlacedElements, TheElementFrameLiesOnItsPlane) {
    const double c = 0.6, s = 0.8;
    struct Case {
        double a1, a2, span_degrees;
    };
    for (const Case& k : std::vector<Case>{{30, 50, 30}, {50, 30, 30}, {0, 40, 40}, {40, 0, 40}}) {
        Element e = element(line(0, 1), 0, 1, {0, 1, 0, 1, k.a1, k.a2});
        e.axes = {1, 0, 0, 0, c, s};
        const entity_tag item = item_of(2, {e});
        const std::int32_t first = 1;
        placed_item_cursor_select(&item, &first);
        const placed_element_record& r = placed_item_current()->element;
        const double normal[3] = {0, -s, c};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.frame[9 + i], normal[i], 1e-12) << i;
        const double* origin = r.frame;
        EXPECT_NEAR(origin[0] * normal[0] + origin[1] * normal[1] + origin[2] * normal[2], 2.0,
                    1e-12);
        const double along[3] = {origin[0] - 3, origin[1] - 4, origin[2] - 5};
        EXPECT_NEAR(along[0], 0.0, 1e-12);
        EXPECT_NEAR(along[1] * c + along[2] * s, 0.0, 1e-12);  // off the point along the normal only
        EXPECT_NEAR(r.span, k.span_degrees * std::acos(-1.0) / 180.0, 1e-12) << k.a1 << " " << k.a2;
    }
}

// The edited element takes its stored parameters as its range, in the order of its range; an
// element on the same curve after it keeps its share of the cursor parameter; the end points are
// those of the curve in the placement's plane and the rows keep what was computed.
TEST_F(PlacedElements, RangesFollowTheEditedElement) {
    const entity_tag curve = line(2, 12);
    double a[3], b[3], t0 = 0, t1 = 0;
    ASSERT_EQ(curve_ends_get(&curve, a, &t0, b, &t1), 0);
    const auto at = [&](double share) { return t0 + share * (t1 - t0); };
    const auto x_of = [&](double t) { return 2 + 10 * (t - t0) / (t1 - t0); };
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* what;
        std::vector<double> range;  // of the element at the cursor before
        bool edited;
        std::vector<double> expected;
        double parameter;
    };
    const double share_t = at(0.6);
    for (const Case& k : std::vector<Case>{
             {"edited, rising", {at(0.1), at(0.9)}, true, {at(0.2), at(0.7)}, 0.0},
             {"edited, falling", {at(0.9), at(0.1)}, true, {at(0.7), at(0.2)}, 0.0},
             // (end - start) / (t - start) = 0.2 / 0.4: the end comes to start + 0.2 x 0.5.
             {"follower", {at(0.2), at(0.4)}, false, {at(0.2), at(0.3)}, share_t}}) {
        SCOPED_TRACE(k.what);
        Element edited = element(curve, 0, 1, {at(0.1), at(0.9), at(0.7), at(0.2), 0, 0});
        Element follower = element(curve, 0, 1, {k.range[0], k.range[1], 0, 0, 0, 0}, share_t);
        if (k.edited) {
            edited.reals[0] = k.range[0];
            edited.reals[1] = k.range[1];
        }
        const entity_tag item = item_of(2, {edited, follower});
        const std::int32_t first = 1;
        placed_item_cursor_select(&item, &first);
        if (!k.edited) placed_item_step_same_forward();
        std::int32_t status = -1;
        placed_item_element_update(placement, &status);
        ASSERT_EQ(status, 0);
        const std::int32_t row = k.edited ? 1 : 2;
        placed_item_cursor_select(&item, &row);
        const placed_element_record& r = placed_item_current()->element;
        EXPECT_NEAR(r.range[0], k.expected[0], 1e-12);
        EXPECT_NEAR(r.range[1], k.expected[1], 1e-12);
        EXPECT_NEAR(r.start[0], x_of(k.expected[0]), 1e-9);
        EXPECT_NEAR(r.end[0], x_of(k.expected[1]), 1e-9);
        EXPECT_NEAR(r.start[1], 0.0, 1e-9);
        if (!k.edited) {
            EXPECT_NEAR(r.parameter, k.expected[1], 1e-12);
        }
    }
}

// On a closed curve (a full circle) the range of a following element is moved by whole turns so
// that it starts within the curve's own interval, the cursor parameter with it.
TEST_F(PlacedElements, OnAClosedCurveTheRangeMovesByWholeTurns) {
    const double turn = 2 * std::acos(-1.0);
    const double block[6] = {0.0, turn, 0.0, 0.0, 0.0, 2.0};
    entity_tag circle = 0;
    arc_entity_create_plain(block, 0, &circle);
    double a[3], b[3], t0 = 0, t1 = 0;
    ASSERT_EQ(curve_ends_get(&circle, a, &t0, b, &t1), 0);
    const double period = std::fabs(t1 - t0), low = std::min(t0, t1);
    const double r0 = low + 2 * period + 0.25 * period, r1 = r0 + 0.25 * period;
    const entity_tag other = line(0, 1);
    const entity_tag item = item_of(2, {element(other, 0, 1, {0, 1, 0, 1, 0, 0}),
                                        element(circle, 0, 2, {r0, r1, 0, 0, 0, 0}, r0 + 0.1)});
    const std::int32_t first = 1;
    placed_item_cursor_select(&item, &first);
    placed_item_step_same_forward();
    ASSERT_EQ(placed_item_current()->cursor, 2);
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::int32_t status = -1;
    placed_item_element_update(placement, &status);
    ASSERT_EQ(status, 0);
    const std::int32_t second = 2;
    placed_item_cursor_select(&item, &second);
    const placed_element_record& r = placed_item_current()->element;
    EXPECT_NEAR(r.range[0], r0 - 2 * period, 1e-9);
    EXPECT_NEAR(r.range[1], r1 - 2 * period, 1e-9);
    EXPECT_NEAR(r.parameter, r0 + 0.1 - 2 * period, 1e-9);
    // The end points are the circle's at the range's ends.
    double point[3];
    ASSERT_EQ(profile_curve_point_at(circle, r.range[0], point), 1);
    EXPECT_NEAR(r.start[0], point[0], 1e-9);
    EXPECT_NEAR(r.start[1], point[1], 1e-9);
}

// The frame of a placement record (rotation by columns, translation, scale s): the rotation's
// transpose times the matrix, the first two columns freed of the scale's size, the third of the
// scale itself.
TEST(PlacedElementFrames, TheScaledFrameOfAPlacementRecord) {
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double rotation[9] = {c, s, 0, -s, c, 0, 0, 0, 1};  // by columns
    const double matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    for (const double scale : {2.0, -2.0, 1.0, 0.0}) {
        double record[13];
        for (int k = 0; k < 9; ++k) record[k] = rotation[k] * (scale == 0.0 ? 1.0 : scale);
        record[9] = record[10] = record[11] = 5.0;
        record[12] = scale;
        double out[9];
        item_frame_scaled(matrix, record, out);
        const double sign = scale < 0 ? -1.0 : 1.0;  // a scale of 0: the product as it is
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double expected = 0;
                for (int k = 0; k < 3; ++k) expected += rotation[k + 3 * i] * matrix[k + 3 * j];
                if (j < 2) expected *= sign;
                EXPECT_NEAR(out[i + 3 * j], expected, 1e-12) << scale << " " << i << j;
            }
    }
}

}  // namespace
