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
#include "graphics/text_views/text_views.h"
#include "runtime/fileunit.h"
#include "testsupport/files.h"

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

// The midpoint marks stay out of a display stream only while it is written: while a definition's
// unit is open after a record, subtype 2 draws nothing and the other subtypes mark no midpoint;
// once the unit is closed the marks come back, with the same hits as before any stream was
// written.
TEST_F(ReferenceSegments, TheMidpointMarksComeBackOnceTheWrittenStreamIsClosed) {
    const reference_segments stored{{{-2, 0, 0, 4, 0, 0}, {0, -2, 0, 0, 4, 0}}, {0, 0}, {1, 1}};
    const entity_tag both = made(0, stored);
    const entity_tag midpoint = made(REFERENCE_SEGMENTS_MIDPOINT, stored);
    struct Seen {
        std::int32_t hit;
        std::size_t markers;
    };
    const auto picked = [&](entity_tag tag) {
        device.calls.clear();
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        EXPECT_EQ(pick_entity_by_class(tag, CLASS_REFERENCE_SEGMENTS.value, at, &status, &hit), 0);
        return Seen{hit, device.named("marker").size()};
    };

    testsupport::TempDir dir{"refseg."};
    const counted_string name = file_name_counted(dir.file("definition.bin").c_str());
    const std::int32_t access = 3, type = 0, dispose = 0;
    std::int32_t unit = -1, closed = 0;
    file_unit_open(&name, &access, &type, &unit);
    ASSERT_GE(unit, 0);
    const double start[3] = {0, 0, 0}, end[3] = {1, 0, 0};
    const std::int32_t pen[3] = {1, 1, 1};
    write_line_record(&unit, start, end, pen);
    ASSERT_NE(get_writer_state(), 0);
    struct Case {
        const char* what;
        entity_tag tag;
        Seen writing, after;
    };
    const Case cases[] = {
        {"both segments", both, {1, 0}, {1, 2}},
        {"the midpoint alone", midpoint, {0, 0}, {1, 1}},
    };
    std::vector<Seen> while_written;
    for (const Case& c : cases) while_written.push_back(picked(c.tag));
    (void)file_unit_close(&unit, &dispose, &closed);
    EXPECT_EQ(get_writer_state(), 0);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(while_written[k].hit, cases[k].writing.hit);
        EXPECT_EQ(while_written[k].markers, cases[k].writing.markers);
        const Seen seen = picked(cases[k].tag);
        EXPECT_EQ(seen.hit, cases[k].after.hit);
        EXPECT_EQ(seen.markers, cases[k].after.markers);
    }
}

}  // namespace
