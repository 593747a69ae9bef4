// The resolution of annotation blocks through the front end's pass: free-standing items placed by
// the annotation's frame and twist, the named annotation as one block and insert, a simple linear
// dimension as a block and a dimension record naming it, a dimension the drawing cannot show
// drawn as an annotation, dimension texts, and the markup of model texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/resolve.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/neutral_attrs.h"

namespace {

using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::list_of_class;
using neutral_fixture::PI;
using neutral_fixture::put;
using neutral_fixture::stored;

std::int32_t mark_of(const neutral_entity* entity) {
    std::int32_t mark = 0;
    EXPECT_EQ(neutral_entity_get_mark(entity, &mark), NEUTRAL_OK);
    return mark;
}

void expect_point(const neutral_point& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
}

// An annotation of the class in list 1 with its frame, the list's settings and overrides of
// some integer settings.
neutral_entity* annotation_in(std::int32_t class_number, const neutral_matrix& axes,
                              std::initializer_list<neutral_setting_code> overrides) {
    neutral_entity* frame = entity_in(0, 550);
    put<neutral_matrix>(frame, nattr_matrix, {axes});
    neutral_entity* annotation = entity_in(1, class_number);
    put<neutral_entity*>(annotation, nattr_related, {frame});
    put<neutral_setting_code>(annotation, nattr_main_setting_codes, overrides);
    return annotation;
}

neutral_text_line text_line(const char* text, double x, double y, std::int16_t code) {
    neutral_text_line line{};
    line.text = stored(text);
    line.x = x;
    line.y = y;
    line.code = code;
    return line;
}

constexpr neutral_matrix FLAT{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// Turned a quarter about z: the annotation's x axis is the world's y axis.
constexpr neutral_matrix TURNED{{0, 1, 0, -1, 0, 0, 0, 0, 1}};

class AnnotationResolution : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_fixture::settings_in(1);
    }
};

TEST_F(AnnotationResolution, ItemsArePlacedByTheFrameAndTheTwist) {
    // Mark kind 1 (arrowheads); the settings fixture gives mark size 1.5 (real 6), text angle
    // 1 degree (real 4), header text height 11.25 (real 45) and the second font.
    neutral_entity* annotation = annotation_in(250, TURNED, {{30, 1}});
    put<neutral_annotation>(annotation, nattr_annotation, {{nullptr, 0, 0}});
    put<neutral_stroke>(annotation, nattr_strokes, {{1, 0, 2, 0, 0, 0}});
    put<neutral_arc_stroke>(annotation, nattr_arc_strokes, {{1, 0, 2, 0, PI / 2, 0}});
    put<neutral_item_mark>(annotation, nattr_item_marks, {{1, 0, 0, 0, 0}});
    put<neutral_text_line>(annotation, nattr_text_lines, {text_line("AB", 1, 0, 1)});
    ASSERT_EQ(neutral_entity_value_set(annotation, 0, 0, 3 | 5 << 8), NEUTRAL_OK);

    ASSERT_EQ(derived_pass_run("items"), NEUTRAL_OK);

    const auto lines = list_of_class(2, 30);
    ASSERT_EQ(lines.size(), 1u);
    const auto ends = elements<neutral_point>(lines[0], nattr_points);
    ASSERT_EQ(ends.size(), 3u);
    expect_point(ends[0], 0, 1, 0);
    expect_point(ends[1], 0, 2, 0);
    expect_point(ends[2], 0, 0, 1);
    // Free-standing outputs show the annotation's display.
    std::int32_t kind = 0, first = 0, word = 0;
    ASSERT_EQ(neutral_entity_value_get(lines[0], &kind, &first, &word), NEUTRAL_OK);
    EXPECT_EQ(word, 3 | 5 << 8);

    const auto arcs = list_of_class(2, 50);
    ASSERT_EQ(arcs.size(), 1u);
    expect_point(get<neutral_point>(arcs[0], nattr_points, 1), 0, 1, 0);
    EXPECT_EQ(get<double>(arcs[0], nattr_radius, 1), 2.0);
    EXPECT_NEAR(get<double>(arcs[0], nattr_params, 1), 90.0, 1e-9);
    EXPECT_NEAR(get<double>(arcs[0], nattr_params, 2), 180.0, 1e-9);

    // The arrowhead's tip at the mark, its base 1.5 further along the turned direction.
    const auto heads = list_of_class(2, 700);
    ASSERT_EQ(heads.size(), 1u);
    const auto corners = elements<neutral_point>(heads[0], nattr_points);
    ASSERT_EQ(corners.size(), 5u);
    expect_point(corners[0], 0, 1, 0);
    expect_point(corners[1], -0.25, 2.5, 0);
    expect_point(corners[2], 0.25, 2.5, 0);
    expect_point(corners[3], 0.25, 2.5, 0);
    expect_point(corners[4], 0, 0, 1);

    const auto texts = list_of_class(2, 250);
    ASSERT_EQ(texts.size(), 1u);
    const auto record = get<neutral_text_record>(texts[0], nattr_text_record, 1);
    EXPECT_EQ(record.height, 11.25);
    EXPECT_NEAR(record.rotation, 91.0, 1e-9);
    EXPECT_STREQ(get<const char*>(texts[0], nattr_text_string, 1), "AB");
    EXPECT_STREQ(get<const char*>(texts[0], nattr_text_font, 1), DXF_TEXT_STYLES[1]);
    EXPECT_EQ(get<double>(texts[0], nattr_scale, 1), 1.0);
    expect_point(get<neutral_point>(texts[0], nattr_points, 1), 0, 1, 0);
}

TEST_F(AnnotationResolution, TicksAndMarkerInsertsOfTheOtherMarkKinds) {
    // Kind 3: a tick across the mark, 0.75 either side at 45 degrees; the fixture's own kind
    // (130): an insert of the marker block scaled by real setting 29 (7.25).
    neutral_entity* ticked = annotation_in(250, FLAT, {{30, 3}});
    put<neutral_item_mark>(ticked, nattr_item_marks, {{2, 3, 0, 0, 0}});
    neutral_entity* inserted = annotation_in(250, FLAT, {});
    put<neutral_item_mark>(inserted, nattr_item_marks, {{2, 3, 0, 0, 0}});
    ASSERT_EQ(derived_pass_run("marks"), NEUTRAL_OK);

    const auto lines = list_of_class(2, 30);
    ASSERT_EQ(lines.size(), 1u);
    const double k = 0.75 / std::sqrt(2.0);
    expect_point(get<neutral_point>(lines[0], nattr_points, 1), 2 + k, 3 + k, 0);
    expect_point(get<neutral_point>(lines[0], nattr_points, 2), 2 - k, 3 - k, 0);
    const auto inserts = list_of_class(2, 631);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_STREQ(get<neutral_block_name>(inserts[0], nattr_block_name, 1).text,
                 DXF_MARKER_BLOCK_NAME);
    expect_point(get<neutral_point>(inserts[0], nattr_points, 1), 2, 3, 0);
    EXPECT_EQ(elements<double>(inserts[0], nattr_scale), (std::vector<double>{7.25, 7.25, 7.25}));
}

TEST_F(AnnotationResolution, NamedAnnotationIsOneBlockAndOneInsert) {
    // Whatever else it holds, kind 6 gives a block of its strokes and an insert of it; block
    // names start again in every pass.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_fixture::settings_in(1);
        neutral_entity* annotation = annotation_in(250, FLAT, {});
        put<std::int32_t>(annotation, nattr_ints, {6});
        put<neutral_stroke>(annotation, nattr_strokes, {{0, 0, 1, 0, 0, 0}, {1, 0, 1, 1, 0, 0}});
        put<neutral_item_mark>(annotation, nattr_item_marks, {{0, 0, 0, 0, 0}});
        put<neutral_text_line>(annotation, nattr_text_lines, {text_line("X", 0, 0, 1)});
        ASSERT_EQ(derived_pass_run("named"), NEUTRAL_OK);

        const auto blocks = list_of_class(2, 153);
        const auto inserts = list_of_class(2, 631);
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(inserts.size(), 1u);
        EXPECT_TRUE(list_of_class(2, 250).empty());
        EXPECT_TRUE(list_of_class(2, 700).empty());
        const char* name = get<const char*>(blocks[0], nattr_text, 1);
        EXPECT_STREQ(name, "*U1");
        EXPECT_STREQ(get<neutral_block_name>(inserts[0], nattr_block_name, 1).text, name);
        const auto members = elements<neutral_entity*>(blocks[0], nattr_members);
        ASSERT_EQ(members.size(), 2u);
        for (neutral_entity* member : members) EXPECT_EQ(mark_of(member), 2);
    }
}

// A linear dimension between (0, 0) and (10, 0) measured along y = 5: its dimension line, two
// extension lines, arrowheads at both ends of the dimension line, and its text.
neutral_entity* linear_dimension(std::initializer_list<neutral_setting_code> overrides) {
    neutral_entity* dimension = annotation_in(260, FLAT, overrides);
    put<neutral_annotation>(dimension, nattr_annotation, {{stored("10"), 0, 1}});
    put<neutral_point>(dimension, nattr_points, {{5, 6, 0}, {0, 0, 0}, {10, 0, 0}});
    put<neutral_stroke>(dimension, nattr_strokes,
                        {{0, 5, 10, 5, 0, 0}, {0, 0, 0, 6, 0, 0}, {10, 0, 10, 6, 0, 0}});
    put<neutral_item_mark>(dimension, nattr_item_marks, {{0, 5, 0, 0, 0}, {10, 5, PI, 0, 0}});
    return dimension;
}

TEST_F(AnnotationResolution, SimpleLinearDimensionNamesItsBlock) {
    neutral_entity* dimension = linear_dimension({{7, 1}, {20, 2}, {33, 1}, {30, 1}, {8, 2}});
    put<neutral_text_line>(dimension, nattr_text_lines, {text_line("10", 5, 6, 1)});
    ASSERT_EQ(derived_pass_run("dimension"), NEUTRAL_OK);

    const auto blocks = list_of_class(2, 153);
    const auto records = list_of_class(2, 260);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(records.size(), 1u);
    const auto header = get<neutral_annotation>(records[0], nattr_annotation, 1);
    EXPECT_EQ(header.type, 0);
    EXPECT_STREQ(header.text, "<>");
    EXPECT_STREQ(get<const char*>(records[0], nattr_text, 1),
                 get<const char*>(blocks[0], nattr_text, 1));
    EXPECT_STREQ(get<const char*>(blocks[0], nattr_text, 1), "*D1");
    const auto points = elements<neutral_point>(records[0], nattr_points);
    ASSERT_EQ(points.size(), 8u);
    expect_point(points[0], 0, 0, 1);   // the normal
    expect_point(points[1], 0, 5, 0);   // on the dimension line
    expect_point(points[2], 5, 6, 0);   // the text position
    expect_point(points[4], 10, 0, 0);  // the measured points, off and on the extension line
    expect_point(points[5], 0, 0, 0);
    EXPECT_EQ(elements<double>(records[0], nattr_params), (std::vector<double>{0.0, 0.0}));
    // The block holds the geometry: three lines, two arrowheads and the text, all its members.
    EXPECT_EQ(get<std::int32_t>(blocks[0], nattr_ints, 1), 1);
    EXPECT_EQ(count(blocks[0], nattr_points), 5);
    const auto members = elements<neutral_entity*>(blocks[0], nattr_members);
    ASSERT_EQ(members.size(), 6u);
    for (neutral_entity* member : members) EXPECT_EQ(mark_of(member), 2);
    EXPECT_EQ(list_of_class(2, 30).size(), 3u);
    EXPECT_EQ(list_of_class(2, 700).size(), 2u);
    EXPECT_EQ(list_of_class(2, 250).size(), 1u);
}

TEST_F(AnnotationResolution, DimensionTheDrawingCannotShowIsDrawnAsAnAnnotation) {
    // Outside the simple range (setting 33 not 1), or without the construction's mark.
    linear_dimension({{7, 1}, {20, 2}, {33, 0}, {30, 1}});
    neutral_entity* unmarked = linear_dimension({{7, 1}, {20, 2}, {33, 1}, {30, 1}});
    ASSERT_EQ(neutral_attr_remove(unmarked, &nattr_item_marks), NEUTRAL_OK);
    ASSERT_EQ(derived_pass_run("fallback"), NEUTRAL_OK);
    EXPECT_TRUE(list_of_class(2, 153).empty());
    EXPECT_TRUE(list_of_class(2, 260).empty());
    EXPECT_EQ(list_of_class(2, 30).size(), 6u);
    EXPECT_EQ(list_of_class(2, 700).size(), 2u);
}

TEST_F(AnnotationResolution, ComposedDimensionTextLeavesOutLongParts) {
    struct Case {
        const char* tolerance;
        const char* expected;
    };
    const std::string long_text(85, 'x');
    const Case cases[] = {{"+0.1", "12.5 +0.1"}, {long_text.c_str(), "12.5"}};
    for (const Case& c : cases) {
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_fixture::settings_in(1);
        neutral_entity* dimension =
            linear_dimension({{7, 1}, {20, 2}, {33, 1}, {30, 1}, {8, 4}, {9, 2}});
        put<neutral_text_line>(dimension, nattr_text_lines,
                               {text_line("12.5", 5, 6, 1), text_line(c.tolerance, 5, 7, 6)});
        ASSERT_EQ(derived_pass_run("texts"), NEUTRAL_OK);
        const auto records = list_of_class(2, 260);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_STREQ(get<neutral_annotation>(records[0], nattr_annotation, 1).text, c.expected);
    }
}

TEST(TextMarkup, ModelTextsBecomeDrawingTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},  {"<B  >ab", " ab"}, {"a<Q1s2>", "a 2"},
        {"<Qx<V1>>", "x 1"}, {"10$D", "10%%d"},  {"<DIA>10", "%%c10"},
        {"50%", "50%%%"},    {"<ZZ>c", "c"},     {"a\nb\rc", "a b c"},
        {"$", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text_markup_convert(text), expected) << text;
}

}  // namespace
