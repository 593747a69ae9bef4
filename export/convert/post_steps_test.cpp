// The steps after a conversion on entities of a built model: the display word packs the layer
// (a byte of its own for layers 1 to 256, 255 above) and the colour of the model entity; the user
// data, the segment records with their gaps, the owner links, the name and the related entity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "export/convert/conversion.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "export/convert/filter.h"
#include "export/neutral/neutral_attrs.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_items.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

using neutral_fixture::elements;

// Each row gives kind, layer, colour, start and end. The layers stand at both edges of the packing
// rule and beyond it: 1 is the lowest, 256 the last with a byte of its own, 300 is clamped. Colour
// 21 is above 15, so it shows that just the low four bits survive (21 & 15 = 5). The lines differ
// in their end x, which is how the test tells them apart.
constexpr const char* LAYERED_LINES =
    "line 1   3   0 0 0  1 0 0\n"
    "line 256 15  0 0 0  2 0 0\n"
    "line 300 21  0 0 0  3 0 0\n";

// Runs the class 3 converter and the first property step by direct calls, so the word is read
// before the later steps have run, and the defaults, instance table and filter of the fixture
// below are not set up here.
TEST(PostSteps, TheDisplayWordPacksLayerAndColour) {
    model_data_start();
    testsupport::TempDir dir{"post."};
    const std::int32_t handle =
        model_data_test::built_model_open(LAYERED_LINES, dir.file("layers.mdl"));
    ASSERT_NE(handle, 0);
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);

    // As plain numbers the words are 768 (layer 1 gives byte 0, 3 * 256), 4095 (255 + 15 * 256)
    // and 1535 (255 + 5 * 256).
    struct Expected {
        double end_x;
        std::int32_t word;  // layer byte, colour in bits 8-11 (low four bits)
    } const expected[] = {{1.0, 0 | 3 << 8}, {2.0, 255 | 15 << 8}, {3.0, 255 | 5 << 8}};
    const std::vector<entity_tag> lines =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 3);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(property_kind_of_class(3), 1);
    for (const entity_tag line : lines) {
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_class3(line, 1, &made), 0);
        ASSERT_EQ(property_step_first(line, made), 0);
        neutral_point* end = nullptr;
        // Elements count from 1, so element 2 of a line's points is its end.
        ASSERT_EQ(neutral_attr_element(made, &nattr_points, 2, &end), NEUTRAL_OK);
        // The kind and the word start at -1, a value that none of the checks accepts, so a getter
        // that left them untouched would fail the test.
        std::int32_t kind = -1, first = 0, word = -1;
        ASSERT_EQ(neutral_entity_value_get(made, &kind, &first, &word), NEUTRAL_OK);
        EXPECT_EQ(kind, 0);
        // Without this flag a line whose end matched no row would pass with its word never
        // compared.
        bool found = false;
        for (const Expected& e : expected)
            if (e.end_x == end->x) {
                found = true;
                EXPECT_EQ(word, e.word) << "line to x = " << e.end_x;
            }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(neutral_store_teardown(), 0);
    input_model_close();
}

// ---- User data, segment records and the related entity -----------------------------------------

// A model whose lines a drawn entity (the point) runs along; names, drawn pieces, user data and
// related entities are given to the opened model's entities by the test.
constexpr const char* DRAWN =
    "point 1 5  0 0 0\n"
    "line  1 1  0 0 0  1 0 0\n"
    "line  1 1  0 1 0  1 1 0\n"
    "line  1 1  0 2 0  1 2 0\n";

// Opens the drawn model afresh for each test with the store, options, instance table and filter
// ready. The tests then add names, pieces, owners or user data to the model entities before
// converting them, since the conversion reads what is attached at that moment.
class PostStepsOnAModel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        model_data_start();
        const std::int32_t handle = model_data_test::built_model_open(DRAWN, dir.file("drawn.mdl"));
        ASSERT_NE(handle, 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        conversion_options_reset();
        instance_table_init();
        filter_setup();
        point = model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 2)[0];
        lines = model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 3);
        ASSERT_EQ(lines.size(), 3u);
        // Pieces refer to their curve by name, so the lines get CURVE0, CURVE1 and CURVE2 in the
        // order of the list; lines[k] is the curve that a piece calls CURVEk.
        for (std::size_t k = 0; k < lines.size(); ++k) name(lines[k], "CURVE" + std::to_string(k));
    }
    // Undoes the setup from the last step back: filter, instance table, neutral store, then the
    // input model. It also runs after a test has stopped at a failed ASSERT, so the next test does
    // not start on leftover state.
    void TearDown() override {
        filter_release();
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }
    static void name(entity_tag entity, const std::string& text) {
        // The name setter takes the length by address, so it needs a variable of its own; the
        // terminator is not counted.
        const auto length = static_cast<std::int32_t>(text.size());
        entity_name_set_ref(&entity, text.c_str(), &length);
    }
    // Kinds 4 and 6 are fixed so that a record made from a piece (4, flag, 6) cannot be mistaken
    // for a gap record, which carries the point's colour (5, 0, 0).
    static void piece(entity_tag entity, const char* curve, double start, double end,
                      std::int32_t flag = 0) {
        drawn_piece p;
        std::strcpy(p.curve, curve);
        p.start = start;
        p.end = end;
        p.kind_a = 4;
        p.kind_b = 6;
        p.flag = flag;
        drawn_piece_append(entity, p);
    }
    // A failed conversion is reported here but does not stop the test, so callers that go on to
    // read the result assert that it is not null. Converting an entity a second time is expected
    // to hand back the neutral entity made before; the tests rely on this to get the address of a
    // curve that an earlier conversion already brought in.
    neutral_entity* converted(entity_tag entity) {
        neutral_entity* made = nullptr;
        EXPECT_EQ(entity_convert(entity, 1, &made), 0);
        return made;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the directory is still
    // there when the model is closed.
    testsupport::TempDir dir{"drawn."};
    entity_tag point = 0;
    std::vector<entity_tag> lines;
};

// A copy of the segment fields that can be compared as a whole. Curves compare by address and the
// doubles exactly, so the parameters must come through the conversion unrounded.
struct Record {
    const neutral_entity* curve;
    double start, end;
    std::int16_t w1, w2, w3;
    bool operator==(const Record&) const = default;
};
// Keeps the stored order, so comparing the result with a list also checks how the records are
// sorted.
std::vector<Record> records(const neutral_entity* entity) {
    std::vector<Record> out;
    for (const neutral_segment_record& r : elements<neutral_segment_record>(entity, nattr_segments))
        out.push_back({r.curve, r.start, r.end, r.w1, r.w2, r.w3});
    return out;
}

// The pieces are appended back to front, yet the records must come out by rising start. The gaps 0
// to 0.2 and 0.4 to 0.6 are filled, and none follows the last piece because it already ends at 1.
TEST_F(PostStepsOnAModel, GapsAreFilledInTheEntitysLookAroundItsSegments) {
    piece(point, "CURVE0", 0.6, 1.0);
    piece(point, "CURVE0", 0.2, 0.4);
    neutral_entity* made = converted(point);
    ASSERT_NE(made, nullptr);
    neutral_entity* curve = converted(lines[0]);
    // Colour 5 of the point; style and width 0. Read pieces carry kind a, flag, kind b.
    const std::vector<Record> expected = {{curve, 0.0, 0.2, 5, 0, 0},
                                          {curve, 0.2, 0.4, 4, 0, 6},
                                          {curve, 0.4, 0.6, 5, 0, 0},
                                          {curve, 0.6, 1.0, 4, 0, 6}};
    EXPECT_EQ(records(made), expected);
    // The curve lists an owner for each record that lies on it, gaps included: two pieces and two
    // gaps make 4.
    EXPECT_EQ(elements<neutral_entity*>(curve, nattr_segment_owners).size(), 4u);
}

// Gaps are worked out for each curve alone: CURVE0 starts at 0.25 and gets a leading gap, CURVE2
// stops at 0.5 and gets a trailing one. The piece from 0.7 down to 0.5 must leave no trace, either
// as a record or in the limits of the gap.
TEST_F(PostStepsOnAModel, SegmentsOnSeveralCurvesAndWholeCurves) {
    piece(point, "CURVE1", 0.0, 1.0);  // the whole curve: a link, no record
    piece(point, "CURVE2", 0.0, 0.5);
    piece(point, "CURVE0", 0.25, 1.0);
    piece(point, "CURVE2", 0.7, 0.5);  // empty: not recorded
    neutral_entity* made = converted(point);
    ASSERT_NE(made, nullptr);
    neutral_entity* whole = converted(lines[1]);
    neutral_entity* second = converted(lines[2]);
    neutral_entity* first = converted(lines[0]);
    EXPECT_EQ(elements<neutral_entity*>(made, nattr_whole_links),
              std::vector<neutral_entity*>{whole});
    EXPECT_EQ(elements<neutral_entity*>(whole, nattr_whole_links),
              std::vector<neutral_entity*>{made});
    // The record of another curve moves behind the new one; each run gets its own gaps.
    const std::vector<Record> expected = {{first, 0.0, 0.25, 5, 0, 0},
                                          {first, 0.25, 1.0, 4, 0, 6},
                                          {second, 0.0, 0.5, 4, 0, 6},
                                          {second, 0.5, 1.0, 5, 0, 0}};
    EXPECT_EQ(records(made), expected);
}

// Calls the dispatcher and the final step separately because converted() expects status 0. The
// dispatcher still succeeds; the name is looked up in the final step, which returns 43.
TEST_F(PostStepsOnAModel, AnUnknownCurveOrOwnerNameGives43) {
    piece(point, "NO SUCH CURVE", 0.0, 0.5);
    neutral_entity* made = nullptr;
    EXPECT_EQ(converter_dispatch(point, 1, &made), 0);
    EXPECT_EQ(property_step_final(point, 1, made), 43);
    EXPECT_TRUE(records(made).empty());

    entity_owner_name_set(lines[0], "NOBODY");
    neutral_entity* line = nullptr;
    ASSERT_EQ(converter_dispatch(lines[0], 1, &line), 0);
    EXPECT_EQ(property_step_final(lines[0], 1, line), 43);
}

// The lines are converted before the point that owns them, and the links are read once all three
// exist. The owner lists its lines in the order in which they were converted.
TEST_F(PostStepsOnAModel, TheOwnerIsLinkedBothWays) {
    name(point, "OWNER");
    entity_owner_name_set(lines[0], "OWNER");
    entity_owner_name_set(lines[1], "OWNER");
    neutral_entity* first = converted(lines[0]);
    neutral_entity* second = converted(lines[1]);
    neutral_entity* owner = converted(point);
    EXPECT_EQ(elements<neutral_entity*>(first, nattr_links), std::vector<neutral_entity*>{owner});
    EXPECT_EQ(elements<neutral_entity*>(owner, nattr_links),
              (std::vector<neutral_entity*>{first, second}));
}

TEST_F(PostStepsOnAModel, UserDataOfEveryKindInOrder) {
    // One item is reused for all kinds, so fields set for an earlier kind are still filled in
    // later ones.
    user_data_item item;
    std::strcpy(item.name, "COUNT");
    item.value = 3;
    user_data_append(point, user_data_kind::ints, item);
    std::strcpy(item.name, "MASS");
    item.real = 2.5;
    user_data_append(point, user_data_kind::reals, item);
    std::strcpy(item.name, "REC");
    item.value = 2;
    item.value_b = 9;
    user_data_append(point, user_data_kind::records, item);
    // The 2 is the value just given to the REC item, and the two texts must arrive in fields c and
    // d of that record.
    user_record_texts_set(point, 2, "c-text", "d-text");
    std::strcpy(item.name, "NOTE");
    user_data_append(point, user_data_kind::texts, item);
    std::strcpy(item.name, "KEY");
    std::strcpy(item.second, "VALUE");
    user_data_append(point, user_data_kind::pairs, item);

    neutral_entity* made = converted(point);
    ASSERT_NE(made, nullptr);
    const auto ints = elements<neutral_user_int>(made, nattr_user_ints);
    ASSERT_EQ(ints.size(), 1u);
    EXPECT_STREQ(ints[0].name, "COUNT");
    EXPECT_EQ(ints[0].value, 3);
    EXPECT_EQ(elements<neutral_user_real>(made, nattr_user_reals)[0].value, 2.5);
    const auto record = elements<neutral_user_record>(made, nattr_user_records);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].b, 9);
    EXPECT_STREQ(record[0].c, "c-text");
    EXPECT_STREQ(record[0].d, "d-text");
    EXPECT_STREQ(elements<neutral_user_text>(made, nattr_user_texts)[0].name, "NOTE");
    const auto pair = elements<neutral_user_pair>(made, nattr_user_pairs);
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_STREQ(pair[0].second, "VALUE");
}

TEST_F(PostStepsOnAModel, TheRelatedEntityIsConvertedWithTheEntity) {
    related_entity_set(point, lines[2]);
    neutral_entity* made = converted(point);
    ASSERT_NE(made, nullptr);
    neutral_entity* related = nullptr;
    // The line is looked up in the instance table and not converted here, so finding it proves
    // that converting the point converted it too.
    ASSERT_EQ(instance_lookup(lines[2], &related), 0);
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(elements<neutral_entity*>(made, nattr_related),
              std::vector<neutral_entity*>{related});
}

// Dispatches without the property steps, puts a text in place by hand and then runs the third step
// alone. The total of 2 shows that the step appends and does not overwrite element 1, and that the
// dispatcher added no text itself.
TEST_F(PostStepsOnAModel, ANameCopyAppendsBehindTheTextsAlreadyThere) {
    name(lines[0], "EDGE");
    neutral_entity* made = nullptr;
    ASSERT_EQ(converter_dispatch(lines[0], 1, &made), 0);
    const char** text = nullptr;
    ASSERT_EQ(neutral_attr_append_one(made, &nattr_text, &text), NEUTRAL_OK);
    // The length 10 is that of DEFINITION without its terminator.
    ASSERT_EQ(neutral_text_copy("DEFINITION", text, 10), NEUTRAL_OK);
    ASSERT_EQ(property_step_third(lines[0], made), 0);
    const auto texts = elements<const char*>(made, nattr_text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0], "DEFINITION");
    EXPECT_STREQ(texts[1], "EDGE");
}

}  // namespace
