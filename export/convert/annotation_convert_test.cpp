// The annotation converters' steps over a model made by the model builder and opened through the
// model-data services, with annotations added to it in the session: the settings that differ
// from the model's, origin and attachments (their points by kind, attachment records with and
// without targets), where two reference lines meet, the note text and member groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "export/convert/annotation_attrs.h"
#include "export/convert/annotation_convert.h"
#include "export/convert/conversion.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/front/defaults_fixture.h"
#include "export/front/dispatch.h"
#include "export/front/filter.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "testsupport/files.h"

namespace {

constexpr std::int32_t LIST = 1;

constexpr const char* MODEL =
    "point  1 2  1 2 3\n"
    "point  1 2  4 5 6\n"
    "line   1 1  0 0 0  10 0 0\n"
    "line   1 1  4 -1 0  4 3 0\n"
    "line   1 1  0 2 0  10 2 0\n";

using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::get;
using neutral_fixture::list_of;

class AnnotationConvert : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(MODEL, dir.file("annotations.mdl")), 0);
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        conversion_options_reset();
        instance_table_init();
        filter_setup();
        const auto model = static_cast<std::uint32_t>(model_current());
        points = model_data_test::entities_of_class(model, 2);
        lines = model_data_test::entities_of_class(model, 3);
        ASSERT_EQ(points.size(), 2u);
        ASSERT_EQ(lines.size(), 3u);
    }
    void TearDown() override {
        filter_release();
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }

    static entity_tag make(std::int32_t class_code, std::int32_t subtype = 0) {
        entity_tag made = 0;
        entity_create_in_context(&class_code, &subtype, &made);
        return made;
    }
    // The neutral annotation the common step filled for the model annotation, and its result.
    neutral_entity* common(entity_tag annotation, std::int32_t* result = nullptr,
                           std::int32_t neutral_class = 250) {
        neutral_entity* made = neutral_fixture::entity_in(0, neutral_class);
        const std::int32_t status = annotation_common_convert(annotation, made, LIST);
        if (result != nullptr)
            *result = status;
        else
            EXPECT_EQ(status, 0);
        return made;
    }

    testsupport::TempDir dir;
    std::vector<entity_tag> points, lines;
};

// ---- Settings -----------------------------------------------------------------------------------

TEST_F(AnnotationConvert, OnlySettingsThatDifferFromTheModelsAreRecorded) {
    // The model keeps no settings of its own: all 0 and the exporter's two default names.
    const entity_tag plain = make(25, 1);
    neutral_entity* same = common(plain);
    EXPECT_EQ(count(same, nattr_main_setting_codes), 0);
    EXPECT_EQ(count(same, nattr_main_setting_reals), 0);
    EXPECT_EQ(count(same, nattr_setting_names), 0);

    const entity_tag own = make(25, 1);
    std::int32_t ints[ANNOTATION_SETTING_INTS] = {};
    double reals[ANNOTATION_SETTING_REALS] = {};
    ints[4] = 7;             // setting 5
    ints[89] = 0x10000 + 3;  // setting 90: its low 16 bits count
    reals[2] = 0x1p-20;      // setting 3: exactly the tolerance away, not recorded
    reals[3] = 0x1p-20 * 2;  // setting 4
    annotation_properties_put(own, ints, reals, "NODATA", "MM");
    neutral_entity* differing = common(own);
    const auto codes = elements<neutral_setting_code>(differing, nattr_main_setting_codes);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].number, 5);
    EXPECT_EQ(codes[0].value, 7);
    EXPECT_EQ(codes[1].number, 90);
    EXPECT_EQ(codes[1].value, 3);
    const auto real_settings = elements<neutral_setting_real>(differing, nattr_main_setting_reals);
    ASSERT_EQ(real_settings.size(), 1u);
    EXPECT_EQ(real_settings[0].number, 4);
    const auto names = elements<neutral_setting_name>(differing, nattr_setting_names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].which, 2);
    EXPECT_STREQ(names[0].text, "MM");
}

// ---- Origin and attachments ---------------------------------------------------------------------

TEST_F(AnnotationConvert, AttachmentsAreConvertedWithThePointWhereEachSits) {
    // No origin: the first attachment's point is element 2 of the points all the same.
    const entity_tag annotation = make(25, 1);
    annotation_attachment_append(annotation, points[0], 0, 0);     // a point: the point itself
    annotation_attachment_append(annotation, lines[0], 0, 32767);  // the end of the line
    annotation_attachment_append(annotation, lines[0], 2, 0);      // kind 2: the line's start
    const entity_tag record = make(25, 37);  // an attachment record without targets
    const double values[ATTACHMENT_DOUBLES] = {1, 1, 0, 0.5, 0, 0};
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&record, &key, &one, values, &row);
    annotation_attachment_append(annotation, record, 0, 0);

    neutral_entity* made = common(annotation);
    const auto kinds = elements<neutral_attach_kind>(made, nattr_attach_kinds);
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[0].kind, 1) << "attachments were recorded";
    EXPECT_EQ(kinds[2].value, 32767);
    EXPECT_EQ(kinds[3].kind, 2);
    const auto at = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(at.size(), 5u);
    const double expected[4][3] = {{1, 2, 3}, {10, 0, 0}, {0, 0, 0}, {1.5, 1, 0}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_NEAR(at[n + 1].x, expected[n][0], 1e-9) << n;
        EXPECT_NEAR(at[n + 1].y, expected[n][1], 1e-9) << n;
        EXPECT_NEAR(at[n + 1].z, expected[n][2], 1e-9) << n;
    }
    const auto members = elements<neutral_entity*>(made, nattr_members);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(class_of(members[0]), 20);
    EXPECT_EQ(class_of(members[1]), 30);
    EXPECT_EQ(members[1], members[2]) << "one line, converted once";
    // The record's own point entity is filed in the list.
    EXPECT_EQ(class_of(members[3]), 20);
    EXPECT_EQ(list_of(members[3]), LIST);
    EXPECT_NEAR(get<neutral_point>(members[3], nattr_points, 1).x, 1.5, 1e-12);
}

TEST_F(AnnotationConvert, OriginComesFirstAndNamedAnnotationsReadNoAttachments) {
    const entity_tag annotation = make(25, 1);
    const double origin[3] = {7, 8, 9};
    annotation_origin_put(annotation, origin);
    annotation_attachment_append(annotation, points[1], 0, 0);
    neutral_entity* made = common(annotation);
    const auto at = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0].x, 7.0);
    EXPECT_EQ(at[1].x, 4.0);

    const entity_tag named = make(25, 6);
    annotation_attachment_append(named, points[1], 0, 0);
    neutral_entity* alone = common(named);
    EXPECT_EQ(count(alone, nattr_members), 0);
    const auto kinds = elements<neutral_attach_kind>(alone, nattr_attach_kinds);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].kind, 0);
}

TEST_F(AnnotationConvert, AttachmentRecordTargetsEachGetTheRecordsPoint) {
    const entity_tag record = make(25, 37);
    const attribute_key targets = annotation_keys::attachment_targets();
    const attribute_key inverse = attribute_key_inverse(targets);
    const std::int32_t two = 2, one = 1;
    std::int32_t row = 0;
    attr_append_refs(&record, &targets, &inverse, &two, points.data(), &row);
    const double values[ATTACHMENT_DOUBLES] = {0, 0, 0, 1, 2, 3, 100.9, -5.5, 0, 0};
    const attribute_key key = annotation_keys::attachment_record();
    attr_append_doubles(&record, &key, &one, values, &row);
    const entity_tag annotation = make(25, 1);
    annotation_attachment_append(annotation, record, 0, 0);

    neutral_entity* made = common(annotation);
    const auto kinds = elements<neutral_attach_kind>(made, nattr_attach_kinds);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[1].value, 100) << "truncated toward zero";
    EXPECT_EQ(kinds[2].value, -5);
    const auto at = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2].z, 3.0);
    EXPECT_EQ(count(made, nattr_members), 2);
}

TEST_F(AnnotationConvert, ReferenceLinesGiveTheFractionsWhereTheyMeet) {
    struct Case {
        entity_tag second;
        double first_fraction, second_fraction;
    };
    // The crossing line meets the first at (4, 0, 0); the parallel one never does.
    for (const Case c : {Case{lines[1], 0.4, 0.25}, Case{lines[2], 0.0, 0.0}}) {
        const entity_tag annotation = make(26, 6);
        annotation_ref_lines_put(annotation, lines[0], c.second);
        neutral_entity* made = common(annotation, nullptr, 260);
        const auto fractions = elements<double>(made, nattr_line_fractions);
        ASSERT_EQ(fractions.size(), 2u);
        EXPECT_NEAR(fractions[0], c.first_fraction, 1e-12);
        EXPECT_NEAR(fractions[1], c.second_fraction, 1e-12);
    }
    // Another subtype keeps no fractions.
    const entity_tag other = make(26, 5);
    annotation_ref_lines_put(other, lines[0], lines[1]);
    EXPECT_EQ(count(common(other, nullptr, 260), nattr_line_fractions), 0);
}

// ---- Note and member groups ---------------------------------------------------------------------

TEST_F(AnnotationConvert, NoteTextLosesItsTrailingBlanksAndKeepsItsValues) {
    const entity_tag annotation = make(25, 11);
    const std::int32_t ints[NOTE_INTS] = {10, 11, 12, 13};
    const double reals[NOTE_REALS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    annotation_note_put(annotation, "SEE NOTE   ", ints, reals);
    neutral_entity* made = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_note_convert(annotation, LIST, made), 0);
    const auto note = get<neutral_note_text>(made, nattr_note_text, 1);
    EXPECT_STREQ(note.text, "SEE NOTE");
    EXPECT_EQ(note.values[0], 5.0);
    EXPECT_EQ(note.values[1], 1.0);
    EXPECT_EQ(note.values[2], 9.0);
    EXPECT_EQ(note.ints[0], 11);
    EXPECT_EQ(note.ints[1], 13);

    const entity_tag blank = make(25, 11);
    annotation_note_put(blank, "    ", ints, reals);
    neutral_entity* empty = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_note_convert(blank, LIST, empty), 0);
    EXPECT_STREQ(get<neutral_note_text>(empty, nattr_note_text, 1).text, "");
}

TEST_F(AnnotationConvert, MemberGroupsBecomeNeutralGroupsOfTheirConvertedMembers) {
    const entity_tag annotation = make(25, 12);
    annotation_group_header header;
    header.value = 42;
    header.values[3] = 2.5;
    header.extra[1] = -1.0;
    annotation_group_append(annotation, make(41), header, points.data(), 2);
    annotation_group_append(annotation, make(41), header, nullptr, 0);  // no members
    neutral_entity* made = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_groups_convert(annotation, LIST, made), 0);
    const auto refs = elements<neutral_group_ref>(made, nattr_group_refs);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].value, 42);
    EXPECT_EQ(refs[0].values[3], 2.5);
    EXPECT_EQ(refs[0].extra[1], -1.0);
    EXPECT_EQ(refs[0].members, 2);
    ASSERT_NE(refs[0].group, nullptr);
    std::int32_t grouped = 0;
    ASSERT_EQ(neutral_group_count(refs[0].group, &grouped), NEUTRAL_OK);
    EXPECT_EQ(grouped, 2);
    EXPECT_EQ(refs[0].group->list_index, LIST);
    EXPECT_EQ(refs[1].group, nullptr) << "a group without members stays zero";
    EXPECT_EQ(refs[1].members, 0);
}

}  // namespace
