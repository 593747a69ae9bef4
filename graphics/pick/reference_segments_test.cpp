// The reference segments of class 141: their stored segments, curves and presence flags read back
// as written, and the handler through the class dispatch: both segments with their midpoint marks,
// or for subtype 2 the midpoint of the first present reference's segment alone.
#include "graphics/pick/reference_segments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ReferenceSegments : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    entity_tag made(std::int32_t subtype, const reference_segments& stored) const {
        const entity_tag tag = entitydb_test::make(*model, CLASS_REFERENCE_SEGMENTS.value, subtype);
        reference_segments_put(&tag, stored);
        return tag;
    }
    const entitydb_test::Model* model = nullptr;
};

// What is stored is read back row by row; a stored set is replaced in place; an entity that keeps
// nothing reads as zeros.
TEST_F(ReferenceSegments, TheSegmentsCurvesAndFlagsAreReadAsStored) {
    const double ends[6] = {-5, 5, 0, 5, 5, 0};
    entity_tag curve = 0;
    line_create_plain(ends, &curve);
    reference_segments stored{{{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {curve, 0}, {1, 0}};
    const entity_tag tag = made(0, stored);
    reference_segments got{};
    reference_segments_get(&tag, &got);
    EXPECT_EQ(std::vector<double>(got.segments[1], got.segments[1] + 6),
              (std::vector<double>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(got.curves[0], curve);
    EXPECT_EQ(got.curves[1], 0u);
    EXPECT_EQ(got.present[0], 1);
    EXPECT_EQ(got.present[1], 0);

    stored.curves[0] = 0;
    stored.curves[1] = curve;
    stored.present[0] = 0;
    stored.segments[0][0] = -1;
    reference_segments_put(&tag, stored);
    reference_segments_get(&tag, &got);
    EXPECT_EQ(got.segments[0][0], -1.0);
    EXPECT_EQ(got.curves[0], 0u);
    EXPECT_EQ(got.curves[1], curve);
    EXPECT_EQ(got.present[0], 0);

    const entity_tag bare = entitydb_test::make(*model, CLASS_REFERENCE_SEGMENTS.value);
    reference_segments_get(&bare, &got);
    EXPECT_EQ(got.segments[1][5], 0.0);
    EXPECT_EQ(got.curves[1], 0u);
    EXPECT_EQ(got.present[1], 0);
}

// The handler: any subtype but 2 draws both segments (the point the first visible segment's end)
// and marks the midpoints of the present references; subtype 2 marks only the midpoint of the first
// present reference's segment, which gives the point, and draws nothing when neither is present.
// Outside the window nothing hits.
TEST_F(ReferenceSegments, TheHandlerDrawsTheSegmentsOrTheMidpointOfTheFirstPresentReference) {
    struct Case {
        const char* what;
        std::int32_t subtype;
        double offset;  // both segments moved along x
        std::int32_t present[2];
        std::int32_t hit;
        point at;
        std::size_t segment_points, markers;
    };
    const Case cases[] = {
        {"two segments", 0, 0, {0, 0}, 1, {4, 0, 0}, 4, 0},
        {"two segments and both midpoints", 0, 0, {1, 1}, 1, {4, 0, 0}, 4, 2},
        {"subtype 2, the first reference",
         REFERENCE_SEGMENTS_MIDPOINT,
         0,
         {1, 1},
         1,
         {1, 0, 0},
         0,
         1},
        {"subtype 2, the second reference",
         REFERENCE_SEGMENTS_MIDPOINT,
         0,
         {0, 1},
         1,
         {0, 1, 0},
         0,
         1},
        {"subtype 2, no reference", REFERENCE_SEGMENTS_MIDPOINT, 0, {0, 0}, 0, {7, 7, 7}, 0, 0},
        {"outside the window", 0, 50, {0, 0}, 0, {7, 7, 7}, 0, 0},
        {"subtype 2 outside the window",
         REFERENCE_SEGMENTS_MIDPOINT,
         50,
         {1, 0},
         0,
         {7, 7, 7},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double x = c.offset;
        const reference_segments stored{{{x - 2, 0, 0, x + 4, 0, 0}, {x, -2, 0, x, 4, 0}},
                                        {0, 0},
                                        {c.present[0], c.present[1]}};
        const entity_tag tag = made(c.subtype, stored);
        device.calls.clear();
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, CLASS_REFERENCE_SEGMENTS.value, at, &status, &hit), 0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, c.hit);
        EXPECT_LT(distance({at[0], at[1], at[2]}, c.at), 1e-9);
        EXPECT_EQ(sent().size(), c.segment_points);
        EXPECT_EQ(device.named("marker").size(), c.markers);
    }
}

}  // namespace
