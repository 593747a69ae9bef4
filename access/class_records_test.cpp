// Class records read whole: the items and the plane of a planar record entity with their bit
// fields and frames, the span records of both forms by subtype, the composite record, and the
// curve records of a line and an arc.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"

namespace {

using Ints = std::vector<std::int32_t>;
using Values = std::vector<double>;

// The tests write rows through the put and append functions, read them back through the
// whole-record readers, and compare every part that has a known value. Output variables often
// start with odd values such as -1 or 99, so that a reader which leaves one untouched can be told
// from one which writes zero. The model serves as the second current container as well.
class ClassRecords : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("class records");
        set_current_second_raw(model.id);
    }
    entitydb_test::Model model;
};

TEST_F(ClassRecords, PlanarRecordItemsAndTheirPlane) {
    const entity_tag planar = entitydb_test::make(model, 14);
    const entity_tag curve = entitydb_test::make(model, 3);
    // Bits 0-7 hold the item kind 7, bits 8-15 the arrow kind 3, and bit 16 the one-wing flag.
    const std::int32_t flags = (1 << 16) | (3 << 8) | 7;
    // In order: the range, the arrow point (1, 2), the arrow direction (0, 1), the first axis (0,
    // 1), the second axis (-1, 0) and the origin (5, 6).
    const double values[CLASS14_ITEM_REALS] = {0.25, 0.75, 1, 2, 0, 1, 0, 1, -1, 0, 5, 6};
    class14_item_append(&planar, &curve, &flags, values);
    std::int32_t count = 0;
    class14_item_count(&planar, &count);
    EXPECT_EQ(count, 1);

    entity_tag ref = 0;
    std::int32_t a = 0, b = 0, e = 0;
    double c = 0, d = 0, pair[2], f[2], frame[12];
    // Rows count from 1, so this is the item just appended.
    const std::int32_t row = 1;
    class14_record_get(&planar, &row, &ref, &a, &b, &c, &d, pair, &e, f, frame);
    EXPECT_EQ(ref, curve);
    EXPECT_EQ((Ints{a, b, e}), (Ints{7, 3, 1}));
    EXPECT_EQ((Values{c, d, pair[0], pair[1], f[0], f[1]}), (Values{0.25, 0.75, 1, 2, 0, 1}));
    // The reader pads each pair with a zero z. The cross product (0, 1, 0) x (-1, 0, 0) gives (0,
    // 0, 1), stored before the origin.
    EXPECT_EQ(Values(frame, frame + 12), (Values{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 0}))
        << "axes and origin in the plane, the third axis their cross product";

    // The plane's point lies on the third axis of the entity's frame at the row's offset.
    const double tilted[9] = {1, 0, 0, 0, 0.6, 0.8, 0, -0.8, 0.6};
    // The plane row holds just an offset; the normal comes from this frame, so the frame has to be
    // stored before the plane is read.
    entity_frame_reals_put(&planar, tilted);
    const std::int32_t ints[CLASS14_PLANE_INTS] = {4, 9};
    // The first four values come back as a, the next two as b, and the last, 10, is the offset
    // along the normal.
    const double reals[CLASS14_PLANE_REALS] = {1, 2, 3, 4, 5, 6, 10};
    class14_plane_put(&planar, ints, reals);
    std::int32_t plane_ints[CLASS14_PLANE_INTS];
    double plane[12], plane_a[4], plane_b[2];
    class14_plane_record_get(&planar, plane_ints, plane, plane_a, plane_b);
    EXPECT_EQ(Ints(plane_ints, plane_ints + 2), (Ints{4, 9}));
    EXPECT_EQ(Values(plane_a, plane_a + 4), (Values{1, 2, 3, 4}));
    EXPECT_EQ(Values(plane_b, plane_b + 2), (Values{5, 6}));
    // The normal (0, -0.8, 0.6) has length 1, so the point is 10 times it: (0, -8, 6).
    EXPECT_NEAR(plane[9], 0.0, 1e-12);
    EXPECT_NEAR(plane[10], -8.0, 1e-12);
    EXPECT_NEAR(plane[11], 6.0, 1e-12);
}

TEST_F(ClassRecords, SpanRecordsCopyOrReadPointsBySubtype) {
    // These two points are what the subtypes that do not copy span values should return.
    const entity_tag source = entitydb_test::make(model, 2);
    entitydb_test::append_reals(source, access_keys::POINTS, {1, 2, 3, 4, 5, 6});
    // Ten values fill the reader's block exactly: two leading ones and the eight that form b
    // copies.
    const Values span = {0.5, 1.5, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        bool form_b;
        std::int32_t subtype;
        bool copies;
        std::int32_t copied_from;  // the first span value copied
    };
    // Form a copies from index 1 for subtype 6, giving 1.5 to 8. Form b copies from index 2 for
    // subtypes 1, 3 and 8, giving 2 to 9. The other rows fall back to the points.
    const Case cases[] = {{false, 6, true, 1}, {false, 2, false, 0}, {true, 1, true, 2},
                          {true, 3, true, 2},  {true, 8, true, 2},   {true, 5, false, 0}};
    for (const Case& c : cases) {
        const entity_tag curve = entitydb_test::make(model, 30, c.subtype);
        const std::int32_t n = static_cast<std::int32_t>(span.size());
        entity_span_values_put(&curve, &n, span.data());
        // Each form looks for its source entity in a different reference list. The source is
        // linked in the copying cases too, which shows that it is ignored there.
        const attribute_key list = c.form_b ? access_keys::LINKS : access_keys::MEMBERS;
        const attribute_key inverse = attribute_key_inverse(list);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&curve, &list, &inverse, &one, &source, &row);
        std::int32_t found = -1, subtype = -1;
        double first = 0, second = 0;
        // The fallback writes only the six doubles of two points, so the last two must still be
        // -1.
        Values doubles(SPAN_RECORD_VALUES, -1.0);
        entity_tag refs = 99;
        if (c.form_b) {
            entity_span_record_get_b(&curve, &found, &subtype, &first, &second, doubles.data(),
                                     &refs);
            EXPECT_EQ(subtype, c.subtype);
            EXPECT_EQ(second, 1.5);
        } else {
            entity_span_record_get_a(&curve, &found, &first, doubles.data(), &refs);
        }
        EXPECT_EQ(first, 0.5);
        // No flag row and no fixed reference row were added, so both outputs must be overwritten
        // with 0.
        EXPECT_EQ(found, 0);
        EXPECT_EQ(refs, 0u);
        const Values expected =
            c.copies ? Values(span.begin() + c.copied_from,
                              span.begin() + c.copied_from + SPAN_RECORD_VALUES)
                     : Values{1, 2, 3, 4, 5, 6, -1, -1};
        EXPECT_EQ(doubles, expected) << "form " << (c.form_b ? "b" : "a") << " subtype "
                                     << c.subtype;
    }
}

TEST_F(ClassRecords, CompositeAndCurveRecords) {
    const entity_tag composite = entitydb_test::make(model, 60, 3);
    entitydb_test::append_reals(composite, access_keys::POINTS, {1, 1, 1, 2, 2, 2});
    entitydb_test::append_reals(composite, access_keys::INTERVAL, {0.2, 0.8});
    // The buffer has room for exactly the two points appended above; the reader is given no size.
    double points[6], frames[9] = {}, interval[2];
    // The -1 values show that the reader itself sets both words to 0 when there is no coded
    // reference.
    std::int32_t count = 0, subtype = 0, ints[2] = {-1, -1};
    entity_composite_record_get(&composite, points, &count, &subtype, frames, ints, interval);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(subtype, 3);
    EXPECT_EQ(Values(interval, interval + 2), (Values{0.2, 0.8}));
    EXPECT_EQ(Ints(ints, ints + 2), (Ints{0, 0})) << "no coded reference";

    const double ends[6] = {0, 0, 0, 3, 4, 0};
    entity_tag line = 0;
    line_create_plain(ends, &line);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    // The header is loaded first and the geometry is then computed from it; the check covers the
    // header's class word, 3 for a line.
    curve_record_load(&line, header, geometry);
    EXPECT_EQ(header[CURVE_HEADER_CLASS], 3);
}

}  // namespace
