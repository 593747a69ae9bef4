// The converters of segment entities, text tables, named points and point markers over a model
// archive made by the model builder and opened through the model-data services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/properties.h"
#include "export/convert/conversion.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/text_tables.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::elements;
using neutral_fixture::list_of;

// Builds a small model from text, runs the converters of classes 7, 27, 28 and 45 on its entities
// and reads back the attributes of the neutral entities they make. The fixture opens the archive
// anew and resets the neutral store and the text slot table before each test, since conversions
// fill both. Tests pick their input by class code and check a converter's status before they read
// its entity. The line entity serves only as input of the wrong class.
constexpr std::int32_t LIST = 1;

// In a segments line the value comes before the two ends: 7 0 0 1 0.5 is value 7 from (0, 0) to
// (1, 0.5). The number before the items is their count, and 0 gives the empty entity that the
// tests reach as entities[1]. A lone - in the table leaves that column empty.
constexpr const char* ITEMS =
    "segments 1 2  2  7 0 0 1 0.5  8 1 0.5 0 1\n"
    "segments 1 2  0\n"
    "table    1 1  Quantity part-no - Material\n"
    "points   2 3  2  A_VERY_LONG_POINT_NAME_OF_30_CH 1 2 3  P2 4 5 6\n"
    "points   2 3  0\n"
    "marker   4 1  1 1 0 active\n"
    "marker   4 1  2 2 0\n"
    "line     1 1  0 0 0  1 0 0\n";

// A null text is shown as "(null)", since a std::string cannot be built from a null pointer and a
// null must stay distinct from the empty texts the table test expects.
std::vector<std::string> texts(const neutral_entity* entity) {
    std::vector<std::string> out;
    for (const char* text : elements<const char*>(entity, nattr_text))
        out.emplace_back(text != nullptr ? text : "(null)");
    return out;
}
// The mark starts at -1 so that a failed read cannot pass for the expected 0 or 2.
std::int32_t mark_of(const neutral_entity* entity) {
    std::int32_t mark = -1;
    EXPECT_EQ(neutral_entity_get_mark(entity, &mark), NEUTRAL_OK);
    return mark;
}

std::vector<entity_tag> of_class(std::int32_t class_code) {
    return model_data_test::entities_of_class(static_cast<std::uint32_t>(model_current()),
                                              class_code);
}

class ItemConverters : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without a model. The slot table needs
    // its own reset because it keeps its entries from one table to the next and would carry them
    // into later tests.
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(ITEMS, dir.file("items.mdl")), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        text_slot_table_reset();
    }
    void TearDown() override {
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }

    testsupport::TempDir dir{"items."};
};

TEST_F(ItemConverters, SegmentEntityKeepsItsSegmentsAndSubtype) {
    const auto entities = of_class(7);
    ASSERT_EQ(entities.size(), 2u);
    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class7(entities[0], LIST, &made, 3), 0);
    EXPECT_EQ(class_of(made), 70);
    EXPECT_EQ(list_of(made), LIST);
    const auto segments = elements<neutral_segment>(made, nattr_segment_geometry);
    ASSERT_EQ(segments.size(), 2u);
    // Start (u, v), end (u, v), then the value.
    EXPECT_EQ(segments[0].start_u, 0.0);
    EXPECT_EQ(segments[0].end_u, 1.0);
    EXPECT_EQ(segments[0].end_v, 0.5);
    EXPECT_EQ(segments[0].value, 7.0);
    EXPECT_EQ(segments[1].start_u, 1.0);
    EXPECT_EQ(segments[1].value, 8.0);
    EXPECT_EQ(elements<std::int16_t>(made, nattr_kind), std::vector<std::int16_t>{3});

    ASSERT_EQ(convert_class7(entities[1], LIST, &made, 0), 0);
    EXPECT_TRUE(elements<neutral_segment>(made, nattr_segment_geometry).empty());
    EXPECT_EQ(list_of(made), LIST);
}

TEST_F(ItemConverters, TextTableIsUpperCasedAndFindsItsKnownColumnsButStaysUnfiled) {
    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class27(of_class(27)[0], LIST, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(class_of(made), 270);
    EXPECT_EQ(list_of(made), 0);
    const auto table = texts(made);
    ASSERT_EQ(table.size(), 14u);  // every item, the unfilled ones empty
    EXPECT_EQ(table[0], "QUANTITY");
    EXPECT_EQ(table[1], "PART-NO");
    EXPECT_EQ(table[2], "");
    EXPECT_EQ(table[3], "MATERIAL");
    EXPECT_EQ(table[13], "");
    std::int32_t* slots = text_slot_table();
    EXPECT_EQ(slots[0], text_name_number("QUANTITY", 8));
    // Rules out that the equality above holds only because both sides are 0, the value of an
    // unknown column.
    EXPECT_GT(slots[0], 0);
    EXPECT_EQ(slots[1], 0);  // not a known column
    EXPECT_EQ(slots[3], text_name_number("MATERIAL", 8));

    // A slot once found is kept by later tables.
    slots[1] = 99;
    // The same table again: its column 1, PART-NO, is unknown, so a conversion that cleared the
    // slots or wrote them all afresh would lose the 99.
    ASSERT_EQ(convert_class27(of_class(27)[0], LIST, &made), 0);
    EXPECT_EQ(text_slot_table()[1], 99);
}

TEST_F(ItemConverters, NamedPointsKeepShortNamesAndTheirPoints) {
    const auto entities = of_class(28);
    ASSERT_EQ(entities.size(), 2u);
    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class28(entities[0], LIST, &made), 0);
    EXPECT_EQ(class_of(made), 280);
    EXPECT_EQ(list_of(made), LIST);
    // A name keeps at most 16 characters.
    EXPECT_EQ(texts(made), (std::vector<std::string>{"A_VERY_LONG_POIN", "P2"}));
    const auto points = elements<neutral_point>(made, nattr_item_points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].z, 3.0);
    EXPECT_EQ(points[1].x, 4.0);

    // No items: filed with no attributes.
    ASSERT_EQ(convert_class28(entities[1], LIST, &made), 0);
    EXPECT_EQ(list_of(made), LIST);
    EXPECT_TRUE(texts(made).empty());
    EXPECT_TRUE(elements<neutral_point>(made, nattr_item_points).empty());
}

TEST_F(ItemConverters, PointMarkerFlagsTheModelsOwnerAndMarksLocalMarkers) {
    const auto markers = of_class(45);
    ASSERT_EQ(markers.size(), 2u);
    // Told apart by subtype, 1 being the active marker, so the test does not rest on the order of
    // the entities.
    const entity_tag active = entity_subtype_code(&markers[0]) == 1 ? markers[0] : markers[1];
    const entity_tag other = active == markers[0] ? markers[1] : markers[0];
    EXPECT_EQ(class45_current_entity(), active);

    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class45(active, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 450);
    EXPECT_EQ(list_of(made), LIST);
    EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{1});
    EXPECT_EQ(elements<neutral_point>(made, nattr_points)[0].x, 1.0);
    EXPECT_EQ(mark_of(made), 0);

    ASSERT_EQ(convert_class45(other, LIST, &made), 0);
    EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{0});
    EXPECT_EQ(mark_of(made), 0);

    // A marker that keeps to its own model (property code 9) is reached through its owner.
    const std::int32_t local_code = 9;
    property_values values{};
    values.second_value = 1;
    entity_set_property(&other, &local_code, &values);
    // The same marker as before with only the property added, so the change of its mark from 0 to
    // 2 comes from the property.
    ASSERT_EQ(convert_class45(other, LIST, &made), 0);
    EXPECT_EQ(mark_of(made), 2);
    EXPECT_EQ(list_of(made), LIST);
}

TEST_F(ItemConverters, AReaderFailureAdds43) {
    const entity_tag line = of_class(3)[0];
    struct Case {
        const char* name;
        std::int32_t (*convert)(entity_tag, std::int32_t, neutral_entity**);
    };
    // The segment converter takes a fourth argument, so a lambda without captures, which converts
    // to a plain function pointer, fits it to the common signature.
    const Case cases[] = {
        {"text table", convert_class27},
        {"named points", convert_class28},
        {"marker", convert_class45},
        {"segments", [](entity_tag e, std::int32_t l,
                        neutral_entity** o) { return convert_class7(e, l, o, 0); }},
    };
    for (const Case& c : cases) {
        neutral_entity* made = nullptr;
        // Asks that every bit of 43 (32 + 8 + 2 + 1) be set and lets the status carry others: 47
        // would pass, while 40 would fail because 40 & 43 is 40.
        EXPECT_EQ(c.convert(line, LIST, &made) & 43, 43) << c.name;
    }
}

}  // namespace
