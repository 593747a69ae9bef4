// The annotation converters' steps over a model made by the model builder and opened through the
// model-data services, with annotations added to it in the session: the settings that differ
// from the model's, origin and attachments (their points by kind, attachment records with and
// without targets), where two reference lines meet, the note text and member groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "export/convert/annotation_attrs.h"
#include "export/convert/annotation_convert.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/conversion.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "export/convert/filter.h"
#include "graphics/text_views/text_layout.h"
#include "runtime/counted.h"
#include "services/shared/fonts.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "testsupport/files.h"

namespace {

// The list index handed to the conversion steps. Tests read it back from the point entity made for
// an attachment record and from a neutral group, which shows that both were moved to this list.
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

// Opens the model anew for each test. The annotations are not in the model text: a test makes them
// in the session, hangs attributes on them and then runs one conversion step directly, without the
// converters of classes 25 and 26.
class AnnotationConvert : public BuiltModelConversion {
protected:
    AnnotationConvert() : BuiltModelConversion("annotations.") {}
    void SetUp() override {
        // The model has to be open before its number is asked for and its entities are collected.
        open(MODEL, "annotations.mdl");
        const auto model = static_cast<std::uint32_t>(model_current());
        points = model_data_test::entities_of_class(model, 2);
        lines = model_data_test::entities_of_class(model, 3);
        // Tests index both vectors without checking and pass points.data() with a count of 2. A
        // fatal failure in SetUp keeps the test body from running, so a short vector is not read
        // past its end.
        ASSERT_EQ(points.size(), 2u);
        ASSERT_EQ(lines.size(), 3u);
    }

    // The neutral annotation the common step filled for the model annotation, and its result.
    neutral_entity* common(entity_tag annotation, std::int32_t* result = nullptr,
                           std::int32_t neutral_class = 250) {
        neutral_entity* made = neutral_fixture::entity_in(0, neutral_class);
        const std::int32_t status = annotation_common_convert(annotation, made, LIST);
        // A caller that passes no result expects success, so the status is checked here. It has to
        // be EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns a pointer.
        if (result != nullptr)
            *result = status;
        else
            EXPECT_EQ(status, 0);
        return made;
    }

    // In the order of the model text: points[0] is (1, 2, 3), points[1] is (4, 5, 6), and lines[0]
    // is the one along x.
    std::vector<entity_tag> points, lines;
};

// ---- Settings -----------------------------------------------------------------------------------

TEST_F(AnnotationConvert, OnlySettingsThatDifferFromTheModelsAreRecorded) {
    // The model keeps no settings of its own: all 0 and the exporter's two default names.
    const entity_tag plain = make(25, 1);
    // Nothing was put on this annotation, so its values have to come out equal to the model's. The
    // attributes are then not made at all, instead of being filled with defaults.
    neutral_entity* same = common(plain);
    EXPECT_EQ(count(same, nattr_main_setting_codes), 0);
    EXPECT_EQ(count(same, nattr_main_setting_reals), 0);
    EXPECT_EQ(count(same, nattr_setting_names), 0);

    const entity_tag own = make(25, 1);
    std::int32_t ints[ANNOTATION_SETTING_INTS] = {};
    double reals[ANNOTATION_SETTING_REALS] = {};
    // Recorded setting numbers count from 1, so index 4 is reported as number 5 and index 89 as
    // number 90.
    ints[4] = 7;             // setting 5
    // The comparison is made after cutting to 16 bits: 0x10003 becomes 3, which differs from the
    // model's 0 and is stored as 3. A value of 0x10000 would become 0 and be left out.
    ints[89] = 0x10000 + 3;  // setting 90: its low 16 bits count
    // The test for a difference is a strict "greater than". As the model's value is 0 and the
    // tolerance is a power of two, the difference is exactly the tolerance, with no rounding to
    // tip it over.
    reals[2] = 0x1p-20;      // setting 3: exactly the tolerance away, not recorded
    reals[3] = 0x1p-20 * 2;  // setting 4
    // The first name equals the exporter's default and the second does not, so a single name
    // element is expected, with which = 2.
    annotation_properties_put(own, ints, reals, "NODATA", "MM");
    neutral_entity* differing = common(own);
    const auto codes = elements<neutral_setting_code>(differing, nattr_main_setting_codes);
    // The codes are appended in rising setting number, so 5 has to come before 90.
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
    // The stored value is a parameter scaled by 1/32767, so 32767 gives t = 1, the end at (10, 0,
    // 0).
    annotation_attachment_append(annotation, lines[0], 0, 32767);  // the end of the line
    // For kind 2 a target that is neither an arc nor a compound is evaluated at t = 0, whatever
    // value is stored. The result is (0, 0, 0).
    annotation_attachment_append(annotation, lines[0], 2, 0);      // kind 2: the line's start
    const entity_tag record = make(25, 37);  // an attachment record without targets
    // The record's point is the sum of the first two triples: (1 + 0.5, 1 + 0, 0 + 0) = (1.5, 1,
    // 0).
    const double values[ATTACHMENT_DOUBLES] = {1, 1, 0, 0.5, 0, 0};
    const attribute_key key = annotation_keys::attachment_record();
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&record, &key, &one, values, &row);
    // The record is not converted as an annotation. The attachment walk recognises class 25 with
    // subtype 37 and, as there are no targets, makes a point entity in its place.
    annotation_attachment_append(annotation, record, 0, 0);

    neutral_entity* made = common(annotation);
    const auto kinds = elements<neutral_attach_kind>(made, nattr_attach_kinds);
    // One flag element plus four attachments. Attachment a is stored in element a + 1, so the
    // second attachment is kinds[2] here.
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[0].kind, 1) << "attachments were recorded";
    EXPECT_EQ(kinds[2].value, 32767);
    EXPECT_EQ(kinds[3].kind, 2);
    const auto at = elements<neutral_point>(made, nattr_points);
    // Without an origin, element 1 is made zero-filled when the first attachment asks for element
    // 2. This keeps the points in step with the attachment kinds, so the loop below reads at[n +
    // 1] and leaves at[0] unchecked.
    ASSERT_EQ(at.size(), 5u);
    const double expected[4][3] = {{1, 2, 3}, {10, 0, 0}, {0, 0, 0}, {1.5, 1, 0}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_NEAR(at[n + 1].x, expected[n][0], 1e-9) << n;
        EXPECT_NEAR(at[n + 1].y, expected[n][1], 1e-9) << n;
        EXPECT_NEAR(at[n + 1].z, expected[n][2], 1e-9) << n;
    }
    const auto members = elements<neutral_entity*>(made, nattr_members);
    // Members carry no leading element: attachment a is member a, one lower than its kind and its
    // point.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(class_of(members[0]), 20);
    EXPECT_EQ(class_of(members[1]), 30);
    EXPECT_EQ(members[1], members[2]) << "one line, converted once";
    // The record's own point entity is filed in the list.
    EXPECT_EQ(class_of(members[3]), 20);
    EXPECT_EQ(list_of(members[3]), LIST);
    // The made point entity holds the position as its own first point as well, besides the copy in
    // the annotation's points.
    EXPECT_NEAR(get<neutral_point>(members[3], nattr_points, 1).x, 1.5, 1e-12);
}

// The first half shows that the origin takes element 1 and pushes no attachment out of place. The
// second half shows that subtype 6 skips the attachment walk although an attachment is present.
TEST_F(AnnotationConvert, OriginComesFirstAndNamedAnnotationsReadNoAttachments) {
    const entity_tag annotation = make(25, 1);
    const double origin[3] = {7, 8, 9};
    annotation_origin_put(annotation, origin);
    annotation_attachment_append(annotation, points[1], 0, 0);
    neutral_entity* made = common(annotation);
    const auto at = elements<neutral_point>(made, nattr_points);
    // The origin already fills element 1, so the first attachment adds just one element, the point
    // (4, 5, 6).
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0].x, 7.0);
    EXPECT_EQ(at[1].x, 4.0);

    const entity_tag named = make(25, 6);
    annotation_attachment_append(named, points[1], 0, 0);
    neutral_entity* alone = common(named);
    EXPECT_EQ(count(alone, nattr_members), 0);
    const auto kinds = elements<neutral_attach_kind>(alone, nattr_attach_kinds);
    // The flag element is appended before the subtype is looked at, so it exists here too. Its
    // kind stays 0 because no attachment was recorded.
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
    // The first two triples add up to the point (1, 2, 3). From index 6 on there is one value per
    // target, in the order of the targets: 100.9 for the first and -5.5 for the second.
    const double values[ATTACHMENT_DOUBLES] = {0, 0, 0, 1, 2, 3, 100.9, -5.5, 0, 0};
    const attribute_key key = annotation_keys::attachment_record();
    attr_append_doubles(&record, &key, &one, values, &row);
    const entity_tag annotation = make(25, 1);
    annotation_attachment_append(annotation, record, 0, 0);

    neutral_entity* made = common(annotation);
    const auto kinds = elements<neutral_attach_kind>(made, nattr_attach_kinds);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[1].value, 100) << "truncated toward zero";
    // Truncation gives -5, where rounding down would give -6.
    EXPECT_EQ(kinds[2].value, -5);
    const auto at = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(at.size(), 3u);
    // The second target lies at (4, 5, 6), so a z of 3 proves that the record's point was used.
    // The first target lies at (1, 2, 3) itself and could not tell the two apart.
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
        // Class 26 is converted into a neutral entity of class 260, hence the explicit class. The
        // fractions are computed inside the common step, so no separate call is needed.
        neutral_entity* made = common(annotation, nullptr, 260);
        const auto fractions = elements<double>(made, nattr_line_fractions);
        // Both elements are made before the lines are intersected, so the parallel case has two
        // zeros and not an empty attribute.
        ASSERT_EQ(fractions.size(), 2u);
        EXPECT_NEAR(fractions[0], c.first_fraction, 1e-12);
        EXPECT_NEAR(fractions[1], c.second_fraction, 1e-12);
    }
    // Another subtype keeps no fractions.
    const entity_tag other = make(26, 5);
    // The same crossing lines as before are attached, so the missing fractions can come only from
    // the subtype, which is neither 6 nor 7.
    annotation_ref_lines_put(other, lines[0], lines[1]);
    EXPECT_EQ(count(common(other, nullptr, 260), nattr_line_fractions), 0);
}

// ---- Note and member groups ---------------------------------------------------------------------

TEST_F(AnnotationConvert, NoteTextLosesItsTrailingBlanksAndKeepsItsValues) {
    const entity_tag annotation = make(25, 11);
    const std::int32_t ints[NOTE_INTS] = {10, 11, 12, 13};
    // Each real equals its own index, and the integers are index plus 10, so the checks below show
    // which slots are taken: reals 5, 1 and 9, and integers 1 and 3.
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

    // Trimming stops at length 0. The note element is still made, with an empty text, and the step
    // reports success.
    const entity_tag blank = make(25, 11);
    annotation_note_put(blank, "    ", ints, reals);
    neutral_entity* empty = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_note_convert(blank, LIST, empty), 0);
    EXPECT_STREQ(get<neutral_note_text>(empty, nattr_note_text, 1).text, "");
}

// Run directly on the groups step. The second group has no members and shows that an empty group
// neither fails the step nor shifts the references of the others.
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
    // The references are sized to the group count before a group is read, so reference i belongs
    // to group i even when nothing was made for it.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].value, 42);
    EXPECT_EQ(refs[0].values[3], 2.5);
    EXPECT_EQ(refs[0].extra[1], -1.0);
    EXPECT_EQ(refs[0].members, 2);
    // Fatal on purpose: the checks after it go through this pointer.
    ASSERT_NE(refs[0].group, nullptr);
    std::int32_t grouped = 0;
    ASSERT_EQ(neutral_group_count(refs[0].group, &grouped), NEUTRAL_OK);
    EXPECT_EQ(grouped, 2);
    // The group is moved to the list last, after its members were appended and its header values
    // copied.
    EXPECT_EQ(refs[0].group->list_index, LIST);
    EXPECT_EQ(refs[1].group, nullptr) << "a group without members stays zero";
    EXPECT_EQ(refs[1].members, 0);
}

// ---- Item geometry ------------------------------------------------------------------------------

class AnnotationItems : public AnnotationConvert {
protected:
    // The base has to run first, since it opens the model that the rest of the set-up and the
    // tests work in.
    void SetUp() override {
        AnnotationConvert::SetUp();
        // Annotation blocks carry display properties, which their text layout reads.
        entity_type_flag_word_set(25, TYPE_FLAG_PROPERTY_CLASS);
        text_layout_reset();
        // The macro is joined to the path as adjacent string literals, so it has to expand to a
        // quoted string.
        font_directory_set(MDDXF_BINARY_DIR "/home/fonts");
    }
    // An annotation block with a text layout of line pitch 1.
    static entity_tag block(std::int32_t subtype = 1) {
        const entity_tag made = make(25, subtype);
        const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS] = {};
        const double reals[ANNOTATION_TEXT_ATTR_REALS] = {1.0};
        annotation_text_attrs_put(&made, ints, reals);
        return made;
    }
    // A text item of the code and lines: height 1 at (2, 3), 10 long, a fifth metric of 0.5.
    static void text(entity_tag made, std::int32_t code, std::vector<const char*> lines) {
        // Tests count on these numbers: (2, 3) is where a symbol annotation's symbol starts, and
        // 10 and 0.5 come back in the text layout record.
        const annotation_text_item item = {0, 1, 0, {1.0, 0.0, 2.0, 3.0, 10.0, 0.5, 1, 1, 1, 1}};
        annotation_text_stream_append(made, code, &item, static_cast<std::int32_t>(lines.size()),
                                      lines.data());
    }
    // Takes the expected status so that failing layouts can use it too. The annotation is returned
    // either way, for checks on what was stored.
    static neutral_entity* items(entity_tag made, std::int32_t expected = 0) {
        neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
        EXPECT_EQ(annotation_items_convert(made, annotation), expected);
        return annotation;
    }
    // Strokes of different origin share one attribute and differ by code: 10 for a dimension
    // symbol's outline and 15 for stroke symbols, while a line item keeps its own code.
    static std::int32_t strokes_of_code(const neutral_entity* annotation, std::int16_t code) {
        std::int32_t n = 0;
        for (const auto& s : elements<neutral_stroke>(annotation, nattr_strokes))
            n += s.code == code;
        return n;
    }
    // A symbol of the library under the name: a stroke from the grid's middle, its reference
    // point, to the end of its box, a quarter of the grid further along x.
    static void symbol(const char* name, const std::vector<std::int32_t>& strokes) {
        const entity_tag made = model_data_test::entity_made(41, name);
        // A grid position is packed with x above the low seven bits and y in them, so these are
        // (64, 64) and (96, 64). The stroke words use the same packing, but their count is passed
        // separately here and is not their first word.
        const std::int32_t header[2] = {(64 << 7) | 64, (96 << 7) | 64};
        symbol_library_put(made, header, strokes.data(), static_cast<std::int32_t>(strokes.size()),
                           1.0, 1.0);
    }
};

TEST_F(AnnotationItems, LineArcAndMarkItemsKeepTheirCodesAndStyles) {
    const entity_tag made = block();
    // Four numbers to a segment: (0, 0) to (1, 0), then (1, 0) to (1, 1). One line item with two
    // segments gives two strokes of the same code and style.
    const double segments[8] = {0, 0, 1, 0, 1, 0, 1, 1};
    annotation_line_item_append(made, 5, 3, 2, segments);
    const double centre[2] = {1, 2}, angles[2] = {0.0, 1.5};
    annotation_arc_item_append(made, 6, 1, centre, 3.0, 1, angles);
    const double at[2] = {4, 5};
    annotation_mark_item_append(made, 7, 2, at, 0.5);
    annotation_mark_item_append(made, 8, 0, at, 0.25);
    const double low[2] = {-1, -2}, high[2] = {3, 4};
    annotation_extent_put(made, low, high);

    neutral_entity* annotation = items(made);
    const auto strokes = elements<neutral_stroke>(annotation, nattr_strokes);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[1].y2, 1.0);
    EXPECT_EQ(strokes[1].code, 5);
    EXPECT_EQ(strokes[1].style, 3);
    const auto arcs = elements<neutral_arc_stroke>(annotation, nattr_arc_strokes);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].y, 2.0);
    EXPECT_EQ(arcs[0].radius, 3.0);
    EXPECT_EQ(arcs[0].end, 1.5);
    EXPECT_EQ(arcs[0].style, 1);
    // One mark element per mark item, none left zero.
    const auto marks = elements<neutral_item_mark>(annotation, nattr_item_marks);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].style, 2);
    EXPECT_EQ(marks[1].code, 8);
    EXPECT_EQ(marks[1].angle, 0.25);
    const auto box = get<neutral_extent_box>(annotation, nattr_extent_box, 1);
    EXPECT_EQ(box.x2, 3.0);
    EXPECT_EQ(box.y1, -2.0);
}

TEST_F(AnnotationItems, TextLinesAreLaidOutAndEmptyLinesLeftOut) {
    const entity_tag made = block();
    text(made, 1, {"AB", "", "CD"});
    neutral_entity* annotation = items(made);
    const auto lines = elements<neutral_text_line>(annotation, nattr_text_lines);
    ASSERT_EQ(lines.size(), 2u);
    // Line values and counts run parallel to the text lines, so a skipped empty line must leave no
    // element in them either.
    EXPECT_EQ(count(annotation, nattr_text_line_values), 2);
    EXPECT_EQ(count(annotation, nattr_counts), 2);
    EXPECT_STREQ(lines[0].text, "AB");
    EXPECT_STREQ(lines[1].text, "CD");
    // The line keeps its position in the item, where it is the third, although it is the second
    // one stored.
    EXPECT_EQ(lines[1].block, 3);
    EXPECT_EQ(lines[1].item, 1);
    EXPECT_EQ(lines[0].length, 2.0);
    EXPECT_EQ(get<std::int32_t>(annotation, nattr_counts, 2), 2);
    EXPECT_EQ(get<double>(annotation, nattr_text_line_values, 1), lines[0].layout[1]);
    EXPECT_GT(lines[0].layout[1], 0.0) << "the line's width";
}

TEST_F(AnnotationItems, TheFirstDimensionCodeDecidesTheSymbol) {
    struct Case {
        std::int32_t first, second;
        std::int32_t outline_strokes;  // kind 1 is a circle alone, kind 2 a circle with a diameter
    };
    // Codes 19 and 20 appear in both orders. The outcome changes with the order, so it is the
    // first item that decides and not the larger code.
    for (const Case c : {Case{19, 20, 0}, Case{8, 9, 0}, Case{20, 19, 1}}) {
        const entity_tag made = block();
        text(made, c.first, {"12"});
        text(made, c.second, {"34"});
        neutral_entity* annotation = items(made);
        EXPECT_EQ(strokes_of_code(annotation, 10), c.outline_strokes) << c.first;
        // One circle in each case: the second dimension code adds no symbol of its own.
        EXPECT_EQ(count(annotation, nattr_arc_strokes), 1) << c.first;
        EXPECT_EQ(count(annotation, nattr_text_layout), 0) << "the symbol, not the layout";
    }
}

TEST_F(AnnotationItems, LaidOutTextNeedsAMarkedLine) {
    const entity_tag unmarked = block();
    text(unmarked, 18, {"ABC"});
    items(unmarked, LAYOUT_UNMARKED);

    const entity_tag marked = block();
    // Only the first line carries the mark, so the 0.5 of the text item is divided by one line
    // although there are two.
    text(marked, 29, {"<M0.0>A", "B"});
    neutral_entity* annotation = items(marked);
    const auto record = get<neutral_text_layout>(annotation, nattr_text_layout, 1);
    EXPECT_EQ(record.values[4], 10.0);
    EXPECT_EQ(record.values[10], 0.5) << "m5 over one marked line";
}

// ---- Stroke symbols -----------------------------------------------------------------------------

TEST_F(AnnotationItems, StrokeWordsDrawTheirPenDownMoves) {
    // Bit 0x8000 means moving with the pen up. Coordinates up to 127 fill at most the low 14 bits,
    // so they cannot reach it.
    auto word = [](std::int32_t x, std::int32_t y, bool move) {
        return (move ? 0x8000 : 0) | (x << 7) | y;
    };
    // Three axis rows followed by the origin at zero, so stroke coordinates come out as scaled
    // grid offsets with nothing added.
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
        std::int32_t strokes;
    };
    std::vector<std::int32_t> many = {600};
    // The x position alternates between 64 and 96, so no stroke has zero length and none is
    // dropped for that reason. The cut to 512 words is then the only limit, and as the first word
    // draws nothing, 511 strokes remain.
    for (std::int32_t i = 1; i <= 600; ++i) many.push_back(word(i % 2 == 0 ? 96 : 64, 64, false));
    const Case cases[] = {
        {"a first word never draws", {1, word(96, 64, false)}, 0},
        {"two draws: one stroke", {2, word(64, 64, false), word(96, 64, false)}, 1},
        {"a move draws nothing",
         {3, word(64, 64, true), word(96, 64, true), word(96, 96, false)},
         1},
        {"a stroke of no length is dropped", {2, word(64, 64, true), word(64, 64, false)}, 0},
        {"only the first 512 words", many, 511},
    };
    for (const Case& c : cases) {
        neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
        ASSERT_EQ(stroke_symbol_segments_add(c.words.data(), 2.0, 1.0, identity, annotation), 0);
        EXPECT_EQ(count(annotation, nattr_strokes), c.strokes) << c.what;
    }
    // Grid value 96 lies half the grid (scaled by 2) from the middle.
    neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
    const std::int32_t words[3] = {2, word(64, 64, false), word(96, 64, false)};
    ASSERT_EQ(stroke_symbol_segments_add(words, 2.0, 1.0, identity, annotation), 0);
    const auto stroke = get<neutral_stroke>(annotation, nattr_strokes, 1);
    // 32 grid units at scale 2 come to 1.0, so one unit is 1/64 before scaling.
    EXPECT_EQ(stroke.x2, 1.0);
    EXPECT_EQ(stroke.code, 15);
}

TEST_F(AnnotationItems, ASymbolNamedInATextLineIsLookedUpInUpperCase) {
    symbol("AB", {(64 << 7) | 64, (96 << 7) | 64});
    const entity_tag made = block();
    text(made, 1, {"<%ab>"});
    neutral_entity* annotation = items(made);
    // Drawing the symbol does not replace the text line, which is still recorded.
    EXPECT_EQ(count(annotation, nattr_text_lines), 1);
    EXPECT_EQ(strokes_of_code(annotation, 15), 1);

    const entity_tag unknown = block();
    text(unknown, 1, {"<%XY>"});
    // The library has no XY, and the -1 of the symbol lookup comes back as the status of the whole
    // item step.
    items(unknown, -1);
}

TEST_F(AnnotationItems, TheSymbolOfASymbolAnnotationRunsFromItsTextsOriginAlongItsLength) {
    symbol("MARK", {(64 << 7) | 64, (96 << 7) | 64});
    entity_tag symbol_entity = 0;
    // The helper that stores the symbol does not return its entity, so it is looked up by name.
    // The parameter row below needs the entity itself.
    counted_string name{};
    ASSERT_EQ(counted_string_from_c("MARK", &name), 0);
    ASSERT_EQ(symbol_library_find(&name, &symbol_entity), 0);
    const entity_tag made = block(10);
    text(made, 1, {"X"});
    // Row 1 of the text parameters: the symbol, no flags, angle 0 and scale 2.
    const std::int32_t flags = 0, zero = 0;
    const double values[10] = {0.0, 2.0, 0.0};
    annotation_ref_row_append(&made, &flags, &zero, &zero, &zero, &zero, values, &symbol_entity);
    const double low[2] = {0, 0}, high[2] = {5, 5};
    annotation_extent_put(made, low, high);
    neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_symbols_convert(SYMBOL_OF_ANNOTATION, made, annotation), 0);
    // The reference point (the grid's middle) on the origin (2, 3), x along the text.
    const auto stroke = get<neutral_stroke>(annotation, nattr_strokes, 1);
    EXPECT_NEAR(stroke.x1, 2.0, 1e-12);
    EXPECT_NEAR(stroke.y1, 3.0, 1e-12);
    // The symbol is 32 grid units wide, which is 0.5 at scale 1 and 1.0 at the row's scale of 2,
    // so it ends at 2 + 1 = 3.
    EXPECT_NEAR(stroke.x2, 3.0, 1e-12);
    // In this mode the symbol step stores the extent itself, as the item step is not run for a
    // symbol annotation.
    EXPECT_EQ(count(annotation, nattr_extent_box), 1);
    EXPECT_EQ(annotation_symbols_convert(2, made, annotation), -1);
}

// Reversed (flag 2) the symbol runs from B back towards A; with both flags it is then mirrored
// about the line through A along its row's angle (a quarter turn: the vertical through A), so it
// runs away from A's side again.
TEST_F(AnnotationItems, ASymbolWithBothFlagsIsTurnedAboutItsFirstPoint) {
    symbol("MARK", {(64 << 7) | 64, (96 << 7) | 64});
    entity_tag symbol_entity = 0;
    counted_string name{};
    ASSERT_EQ(counted_string_from_c("MARK", &name), 0);
    ASSERT_EQ(symbol_library_find(&name, &symbol_entity), 0);
    for (const auto& [flags, run] : {std::pair{2, -1.0}, std::pair{3, 1.0}}) {
        SCOPED_TRACE(flags);
        const entity_tag made = block(10);
        text(made, 1, {"X"});
        const std::int32_t zero = 0;
        // The angle is set in both cases, but with flag 2 alone the symbol still lies along x: the
        // angle gives the mirror line and does not turn the symbol.
        const double values[10] = {0.0, 2.0, 3.141592653589793 / 2};  // scale 2, angle
        annotation_ref_row_append(&made, &flags, &zero, &zero, &zero, &zero, values,
                                  &symbol_entity);
        const double low[2] = {0, 0}, high[2] = {5, 5};
        annotation_extent_put(made, low, high);
        neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
        ASSERT_EQ(annotation_symbols_convert(SYMBOL_OF_ANNOTATION, made, annotation), 0);
        double a[3], b[3];
        ASSERT_EQ(annotation_symbol_get(&made, a, b), 0);
        const auto stroke = get<neutral_stroke>(annotation, nattr_strokes, 1);
        // Mirroring about the vertical through A takes x to 2 * a[0] - x. The reversed symbol's
        // start at b[0] therefore lands on 2 * a[0] - b[0], and its run of -1 becomes +1.
        const double start = flags == 3 ? 2 * a[0] - b[0] : b[0];
        EXPECT_NEAR(stroke.x1, start, 1e-12);
        EXPECT_NEAR(stroke.x2 - stroke.x1, run, 1e-12);
        EXPECT_NEAR(stroke.y1, 3.0, 1e-12);
        EXPECT_NEAR(stroke.y2, 3.0, 1e-12);
    }
}

TEST_F(AnnotationItems, TheEndSymbolOfAStraightLeaderStandsAtItsEnd) {
    symbol("ARROW", {(64 << 7) | 64, (96 << 7) | 64});
    counted_string name{};
    ASSERT_EQ(counted_string_from_c("ARROW", &name), 0);
    entity_tag arrow = 0;
    ASSERT_EQ(symbol_library_find(&name, &arrow), 0);
    // One straight leader from (10, 0) back to the origin with the symbol at its first end.
    const entity_tag made = block();
    const double segment[4] = {10, 0, 0, 0};
    annotation_line_item_append(made, 9, 0, 1, segment);
    annotation_attributes_define();
    // Appended as one packed row of raw bytes, so the layout matters: four 32-bit integers take 16
    // bytes, and the doubles follow without padding.
    struct {
        std::int32_t ints[4];
        double doubles[8];
    } record = {{1, 0, 0, 0}, {}};
    const attribute_key records = annotation_keys::item_records();
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_packed(&made, &records, &one, &record, &row);
    const entity_tag symbols = make(41), leaders = make(41);
    const std::int32_t symbol_row[4] = {1, 0, 0, 0};
    const double scales[2] = {1.0, 1.0}, leader[4] = {10, 0, 0, 0};
    const attribute_key rows = annotation_keys::symbol_rows(),
                        sizes = annotation_keys::symbol_scales(),
                        ends = annotation_keys::leader_rows();
    attr_append_ints(&symbols, &rows, &one, symbol_row, &row);
    attr_append_doubles(&symbols, &sizes, &one, scales, &row);
    attr_append_doubles(&leaders, &ends, &one, leader, &row);
    // Links the pieces together: the arrow hangs on the symbols entity, and the symbols and
    // leaders entities hang on the annotation. The leader step starts from the annotation, so it
    // reaches the arrow through these references.
    for (const auto& [from, key, target] :
         {std::tuple{symbols, annotation_keys::symbol_refs(), arrow},
          std::tuple{made, annotation_keys::item_list_a(), symbols},
          std::tuple{made, annotation_keys::item_list_b(), leaders}}) {
        const attribute_key inverse = attribute_key_inverse(key);
        attr_append_refs(&from, &key, &inverse, &one, &target, &row);
    }
    neutral_entity* annotation = neutral_fixture::entity_in(0, 250);
    ASSERT_EQ(annotation_symbols_convert(SYMBOLS_OF_LEADERS, made, annotation), 0);
    const auto strokes = elements<neutral_stroke>(annotation, nattr_strokes);
    // The leader line itself is missing from the strokes because the item step, which would draw
    // it, was not run. The one stroke is the arrow's.
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0].x1, 10.0, 1e-12);
    // At scale 1 the symbol's 32 grid units are 0.5 long. It points away from the leader's other
    // end at the origin, so it runs from 10 to 10.5.
    EXPECT_NEAR(strokes[0].x2, 10.5, 1e-12);
    EXPECT_NEAR(strokes[0].y2, 0.0, 1e-12);
}

}  // namespace
