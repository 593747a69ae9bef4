// Annotation text: the markup count and tokeniser, the argument readers, the layout of segments
// for the drawing exporter with a small fixture font and with the Hershey fonts, the commands
// that change metrics, and the frame lines. Each text is the text item of an annotation block of
// the entity database, read through the display pipeline's getters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_export_inner.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "testsupport/files.h"

namespace {

// ---- Fixture text items ----------------------------------------------------------------------

// What a test sets of its text item and its block; laid out as a block of its own when it changed.
struct Fixture {
    std::vector<std::string> lines;
    double metrics[10] = {1.0, 0.0, 0.0, 0.0, 10.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::int32_t font = 1;
    std::int32_t alignment = 0;
    std::int32_t justification = 0;
    double line_pitch = 1.0;
    bool operator==(const Fixture&) const = default;
};
Fixture fixture;
std::optional<Fixture> published;

// The fixture's block, its settings loaded by the text layout.
void publish() {
    if (published == fixture) return;
    display_test::TextItem item{
        fixture.lines, fixture.justification, fixture.font, fixture.alignment, {}};
    std::copy(fixture.metrics, fixture.metrics + 10, item.metrics);
    display_test::TextAttrs attrs;
    attrs.line_pitch = fixture.line_pitch;
    const entity_tag block = display_test::text_block(item, attrs);
    ASSERT_EQ(text_entity_layout(&block), 0);
    published = fixture;
}

std::string le16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le_double(double d) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &d, 8);
    return out;
}

// The fixture font: a cell 8 units high and 4 wide, every glyph 4 units wide (advance 0.5 at
// height 1) and a spacing of a quarter of the height, so that each character advances 0.75.
// It has the letters a to z, the digits, "<", ">", "!", "$" and the escapes "$a" to "$u".
std::string fixture_font() {
    std::string records;
    int glyphs = 0;
    auto add = [&](int slot) {
        records += le16(slot) + le16(4) + le16(2) + le16(0x4000) + le16((8 << 7) | 4);
        ++glyphs;
    };
    for (int c = 32; c < 128; ++c)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            std::strchr(" <>!$.?", c) != nullptr)
            add(c - 31);
    for (int c = 'a'; c <= 'u'; ++c) add(c + 65);
    return "MDDXFFNT" + le16(8) + le16(4) + le16(0) + le16(4) + le16(2) + le16(0) + le16(0) +
           le16(0) + le_double(0.5) + le_double(0.25) + le16(glyphs) + records;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        text_layout_reset();
        fixture = Fixture{};
        published.reset();
        testsupport::write_file(fonts.file("font01.mdf"), fixture_font());
        font_directory_set(fonts.path().c_str());
    }

    struct Laid {
        std::int32_t result;
        bool found;
        std::int32_t kind;
        std::string text;
        double start[2];
        double attributes[6];
    };
    Laid segment(std::int32_t line, std::int32_t number) {
        Laid laid = {};
        publish();
        text_item_record record = {{3, 1, 1}, static_cast<std::int32_t>(fixture.lines.size())};
        char text[TEXT_LINE_CAPACITY + 1] = {};
        std::int32_t length = 0;
        laid.result = text_layout_segment(line, &record, number, &laid.kind, &length, text,
                                          laid.start, laid.attributes, &laid.found);
        laid.text.assign(text, static_cast<std::size_t>(length));
        return laid;
    }
    // The segments that the layout finds on line 1, one after the other.
    std::int32_t segments_found() {
        std::int32_t n = 0;
        while (n < 200 && segment(1, n + 1).found) ++n;
        return n;
    }

    testsupport::TempDir fonts;
};

// ---- Markup count -------------------------------------------------------------------------------

TEST(TextMarkup, ExportCountOfTexts) {
    const struct {
        const char* text;
        std::int32_t result;
        std::int32_t count;
    } cases[] = {
        {"ab$<cd", 0, 3},          // a run, an escape, a run
        {"<H>x<H>", 0, 1},         // a raised pair is one segment
        {"<H>x<C>", -2, 0},        // its partner is another tag
        {"<L>a<L><L>b<L>", 0, 1},  // two lowered pairs that follow each other
        {"<h>", -2, 0},            // a lower-case tag letter
        {"$z", -2, 0},             // an escape outside "$a" to "$u"
        {"<K>", -2, 0},            // a letter the export refuses
        {"abc", 0, 1},
        {"<Ra!b>", 0, 5},         // opening, part, separator, part, closing
        {"<Ra<S2>b!c>", 0, 6},    // a tag in the first part is no segment of its own
        {"<Ta<Rb!c>!d>", 0, 10},  // a nested construct adds its three markers
        {"<S2>x$a<O>", 0, 4},
        {"a\rb", 0, 2},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        std::int32_t count = -1;
        EXPECT_EQ(text_markup_scan(c.text, &count), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(count, c.count) << c.text;
        }
    }
}

// ---- Tokeniser and arguments
// ---------------------------------------------------------------------

// Loads a line into the layout record directly, with its end mark.
void load(const char* line) {
    text_layout_reset();
    text_layout_state& s = text_state();
    std::strcpy(s.line_buffer, line);
    s.line_length = static_cast<std::int32_t>(std::strlen(line));
}

// Puts a tag's argument in the line buffer of a laid-out item, to run a command on it.
void load_into(text_layout_state& s, const char* argument) {
    std::memset(s.line_buffer, 0, sizeof s.line_buffer);
    std::strcpy(s.line_buffer, argument);
    s.scan_position = 0;
    s.text_error = 0;
}

TEST(TextMarkup, ArgumentReaders) {
    const struct {
        const char* line;
        bool real;
        double value;
        std::int32_t digits;
        std::int32_t error;
    } cases[] = {
        {"12>", false, 12, 2, 0},
        {"1x2>", false, 12, 2, 0},  // a letter between the digits is
                                    // skipped
        {">", false, 0, 0, 0},      // empty: the caller's default
        {"1\r", false, 1, 1, 1},    // runs into the end of the line
        {"1<", false, 1, 1, 1},     // into a new tag
        {"2.50>", true, 2.5, 3, 0},
        {".5>", true, 0.5, 1, 0},
        {"7>", true, 7, 1, 0},
        {"2\x03", true, 2, 1, 2},
    };
    for (const auto& c : cases) {
        load(c.line);
        std::int32_t digits = -1;
        double value = -1.0;
        if (c.real) {
            text_read_real_arg(&value, &digits);
        } else {
            std::int32_t v = -1;
            text_read_int_arg(&v, &digits);
            value = v;
        }
        EXPECT_DOUBLE_EQ(value, c.value) << c.line;
        EXPECT_EQ(digits, c.digits) << c.line;
        EXPECT_EQ(text_state().text_error, c.error) << c.line;
    }
    load("ab\r");
    text_skip_to_tag_end();
    EXPECT_EQ(text_state().text_error, 2);
}

TEST(TextMarkup, TokeniserFoldsTagLettersAndReadsHighBytesAsLetters) {
    load("f2>\xE9\xFF");
    text_char_token_type();
    EXPECT_EQ(text_state().current_char, 'F');
    EXPECT_EQ(text_state().command_type, 5);
    EXPECT_EQ(text_state().text_error, 0);
    text_state().scan_position = 3;
    text_next_char_index();
    EXPECT_EQ(text_state().current_char, 0xE9);  // not sign-extended
    EXPECT_EQ(text_state().char_class, class_letter);
    load("w>");
    text_char_token_type();
    EXPECT_EQ(text_state().text_error, 2);
    // A scan position past the buffer reads as an end of text.
    text_state().scan_position = TEXT_LINE_CAPACITY;
    text_next_char_index();
    EXPECT_EQ(text_state().char_class, class_end_of_text);
}

// ---- Segments with the fixture font
// --------------------------------------------------------------

TEST_F(TextLayout, SegmentsOfFixtureLines) {
    const struct {
        const char* line;
        std::int32_t segment;
        std::int32_t kind;
        const char* text;
        double length;
        double x;
    } cases[] = {
        {"abc", 1, 0, "abc", 3 * 0.75 - 0.25, 0.0},  // the run less one spacing
        {"a", 1, 0, "a", 0.75, 0.0},                 // one character: no spacing taken off
        {"ab$<cd", 2, 3, "$<", 0.75 - 0.25, 1.5},    // an escape: two characters, kind 3
        {"ab$<cd", 3, 0, "cd", 1.25, 2.25},
        {"<Ra!b>", 1, 3, "{S1:", 0.0, 0.0},            // the opening marker
        {"<Ra!b>", 2, 0, "a", 0.75 * 2.0 / 3.0, 0.0},  // the first part at two thirds
        {"<Ra!b>", 3, 3, "{S2:", 0.0, 0.5},            // at the end of the first part
        {"<Ra!b>", 5, 3, "{S3:", 0.0, 0.5 + 0.25},     // the closing marker after the construct
        {"x<H>y<H>", 2, 1, "<H>y<H>", 0.75 * 0.5 + 0.25 * 0.5 * 0.5 - 0.5 * 0.25, 0.75},
    };
    for (const auto& c : cases) {
        fixture.lines = {c.line};
        const Laid laid = segment(1, c.segment);
        ASSERT_EQ(laid.result, 0) << c.line;
        ASSERT_TRUE(laid.found) << c.line;
        EXPECT_EQ(laid.kind, c.kind) << c.line << " " << c.segment;
        EXPECT_EQ(laid.text, c.text) << c.line << " " << c.segment;
        EXPECT_NEAR(laid.attributes[1], c.length, 1e-12) << c.line << " " << c.segment;
        EXPECT_NEAR(laid.start[0], c.x, 1e-12) << c.line << " " << c.segment;
    }
}

TEST_F(TextLayout, CountAgreesWithTheSegmentsOfFixtureLines) {
    const char* lines[] = {"abc",          "ab$<cd",      "<H>x<H>",     "<L>a<L><L>b<L>",
                           "<Ra!b>",       "a<S2>b",      "<Qx!y>z",     "<Vab!c>",
                           "<Ta<Rb!c>!d>", "<Ra<S2>b!c>", "<Ra!b<S2>c>", "<O>over<O> <U>under<U>",
                           "x<(>y<)>",     "<M2>m",       "<Z2>s<J2>t",  "$a$b c",
                           "<G15>sl<G>",   "a>b!c"};
    for (const char* line : lines) {
        fixture.lines = {line};
        std::int32_t count = -1;
        ASSERT_EQ(text_markup_scan(line, &count), 0) << line;
        EXPECT_EQ(segments_found(), count) << line;
    }
}

TEST_F(TextLayout, CountAgreesWithTheSegmentsOfTextsInTheHersheyFonts) {
    font_directory_set(MDDXF_BINARY_DIR "/home/fonts");
    const char* lines[] = {"Hello, world", "Diameter $d 25",        "<S2>Big<S> small",
                           "x<H>2<H> + y", "<R1!2> inch",           "<V a+b ! c >",
                           "<Q3!4>",       "<F3>Roman <F10>script", "<O>Note<O>: see <U>below<U>",
                           "<T<Va!b>!c>",  "(<C2>red<C>)"};
    for (std::int32_t font = 1; font <= FONT_COUNT; font += 4) {
        fixture.font = font;
        for (const char* line : lines) {
            fixture.lines = {line};
            std::int32_t count = -1;
            ASSERT_EQ(text_markup_scan(line, &count), 0) << line;
            EXPECT_EQ(segments_found(), count) << "font " << font << ": " << line;
        }
    }
}

TEST_F(TextLayout, MissingFontAnswers4) {
    fixture.lines = {"abc"};
    fixture.font = 2;  // no file for font 2
    EXPECT_EQ(segment(1, 1).result, 4);
    fixture.font = 0;
    EXPECT_EQ(segment(1, 1).result, 4);
}

TEST_F(TextLayout, LinesAndAlignment) {
    fixture.lines = {"ab", "cd"};
    fixture.metrics[4] = 10.0;
    const Laid second = segment(2, 1);
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(second.text, "cd");
    // The next line lies one height and one line spacing (half the height) lower.
    EXPECT_NEAR(second.start[1], -1.5, 1e-12);
    EXPECT_EQ(segment(3, 1).result, -1);  // the text has no third line
    fixture.alignment = 3;
    const Laid right = segment(1, 1);
    EXPECT_NEAR(right.start[0], 10.0 - 2 * 1.0 * 0.75, 1e-12);  // box width less w
    fixture.alignment = 4;
    EXPECT_EQ(segment(1, 1).result, -2);
}

TEST_F(TextLayout, HeightStepRaisesLaterSegments) {
    fixture.lines = {"a<S2>b"};
    const Laid after = segment(1, 3);
    ASSERT_TRUE(after.found);
    EXPECT_EQ(after.text, "b");
    EXPECT_NEAR(after.attributes[0], 2.0, 1e-12);
    EXPECT_NEAR(after.start[1], 1.0 * 0.5 * (2 - 1), 1e-12);  // one whole step over the base
}

// ---- Commands
// ---------------------------------------------------------------------------------------

TEST_F(TextLayout, FontAndWidthCommands) {
    fixture.lines = {"a"};
    ASSERT_EQ(segment(1, 1).result, 0);
    text_layout_state& s = text_state();
    const double height = s.char_height;
    const double width = s.char_width;
    load_into(s, "15>");
    text_state().command_type = 5;
    text_dispatch_by_type();
    EXPECT_EQ(s.text_error, 2);
    EXPECT_EQ(s.font_number, 1);
    EXPECT_EQ(s.char_height, height);
    EXPECT_EQ(s.char_width, width);

    pen_device_options options = {};
    options.colour_count = 16;
    options.notify_switch = 1;
    options.notify_bits = 1;
    pen_device_options_set(options);
    pen_cache_off();
    const struct {
        const char* argument;
        std::int32_t width_class;
    } widths[] = {{"5>", 3}, {"0>", 1}, {"2>", 2}, {">", 1}};
    s.item_width_class = 1;
    for (const auto& w : widths) {
        load_into(s, w.argument);
        s.text_error = 0;
        s.command_type = 4;
        text_dispatch_by_type();
        EXPECT_EQ(pen_state_get().sent_width, w.width_class - 1) << w.argument;
    }
}

TEST_F(TextLayout, HeightCommandsDoNotCompound) {
    fixture.lines = {"a"};
    ASSERT_EQ(segment(1, 1).result, 0);
    text_layout_state& s = text_state();
    for (const char* argument : {"2>", "2>", ">", "0.5>"}) {
        load_into(s, argument);
        s.command_type = 3;
        text_dispatch_by_type();
    }
    EXPECT_NEAR(s.char_height, 0.5, 1e-12);
    EXPECT_NEAR(s.glyph_scale, 0.5 / 8, 1e-12);
    text_scale_metrics(0.5);
    text_scale_metrics(2.0);
    EXPECT_NEAR(s.char_height, 0.5, 1e-12);
}

// ---- Frame lines
// -------------------------------------------------------------------------------------

TEST_F(TextLayout, FrameLinesComeOnlyFromFrameTags) {
    // The second tag draws no frame line: it is passed over, so every line answered 0 has both
    // points filled, and the walk answers 2 after the last one.
    fixture.lines = {"<+>ab<Z2>cd<+>"};
    publish();
    text_item_record record = {{3, 1, 1}, 1};
    double start[2];
    double end[2];
    std::int32_t produced = 0;
    const std::int32_t line = 1;
    for (std::int32_t n = 1; n <= 4; ++n) {
        start[0] = start[1] = end[0] = end[1] = std::nan("");
        const std::int32_t r = text_export_frame_lines(&line, &record, &n, start, end);
        if (r != 0) break;
        ++produced;
        EXPECT_FALSE(std::isnan(start[0]) || std::isnan(end[1])) << n;
        EXPECT_NEAR(end[1] - start[1], 1.0, 1e-12) << "a divider spans one line height";
    }
    EXPECT_EQ(produced, 2);
}

TEST_F(TextLayout, RulesAndBars) {
    fixture.lines = {"<O>ab<O> <Vc!d>"};
    publish();
    text_item_record record = {{3, 1, 1}, 1};
    std::int32_t line = 1;
    std::int32_t count = 0;
    std::int32_t kinds[8];
    std::int32_t ranges[16];
    double points[32];
    ASSERT_EQ(text_export_rules(&line, &record, &count, kinds, ranges, points), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kinds[0], 2);  // the first rule, over "ab"
    EXPECT_EQ(ranges[0], 3);
    EXPECT_EQ(ranges[1], 4);
    EXPECT_NEAR(points[2] - points[0], 2 * 0.75 - 0.25, 1e-12);
    EXPECT_EQ(kinds[1], 3);  // the bar of the construct
}

// A right-aligned line placed its rules and frame lines by the box width the other way from its
// characters, so they landed away from the text in the drawing; they now start where the
// characters do.
TEST_F(TextLayout, RulesOfAlignedTextsStayWithTheirCharacters) {
    fixture.lines = {"<O>ab<O>"};
    text_item_record record = {{3, 1, 1}, 1};
    for (std::int32_t alignment : {2, 3}) {
        fixture.alignment = alignment;
        const Laid run = segment(1, 2);
        ASSERT_EQ(run.text, "ab");
        std::int32_t line = 1;
        std::int32_t count = 0;
        std::int32_t kinds[4];
        std::int32_t ranges[8];
        double points[16];
        ASSERT_EQ(text_export_rules(&line, &record, &count, kinds, ranges, points), 0);
        ASSERT_EQ(count, 1);
        EXPECT_NEAR(points[0], run.start[0], 1e-12) << "alignment " << alignment;
    }
}

// ---- Golden export of three annotation lines
// ----------------------------------------------------------

TEST(text_export, SegmentsOfThreeAnnotationLinesMatchTheGoldenFile) {
    text_layout_reset();
    font_directory_set(MDDXF_BINARY_DIR "/home/fonts");
    display_test::TextItem item{
        {"Flange <S1.5>A<S> $d 40", "<O>Bore<O> x<H>2<H> <R1!2>", "<F3>Roman <V a!b>"}};
    item.metrics[2] = 5.0;
    item.metrics[3] = 7.0;
    const entity_tag block = display_test::text_block(item);
    ASSERT_EQ(text_entity_layout(&block), 0);
    text_item_record record = {{3, 1, 1}, 3};
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(6);
    for (std::int32_t line = 1; line <= 3; ++line) {
        std::int32_t count = 0;
        ASSERT_EQ(text_segment_count(&line, &record, &count), 0);
        for (std::int32_t n = 1; n <= count; ++n) {
            std::int32_t kind = 0;
            std::int32_t length = 0;
            char text[TEXT_LINE_CAPACITY + 1];
            double start[2];
            double values[6];
            ASSERT_EQ(text_layout_main(&line, &record, &n, &kind, &length, text, start, values), 0);
            out << line << ' ' << n << ' ' << kind << " \"" << std::string(text, length) << "\" "
                << start[0] << ' ' << start[1] << ' ' << values[0] << ' ' << values[1] << '\n';
        }
    }
    const std::string golden =
        testsupport::read_file(MDDXF_SOURCE_DIR "/graphics/text_views/testdata/text_export.golden");
    if (std::getenv("MDDXF_WRITE_GOLDEN") != nullptr)
        testsupport::write_file(MDDXF_SOURCE_DIR "/graphics/text_views/testdata/text_export.golden",
                                out.str());
    EXPECT_EQ(out.str(), golden);
}

// ---- Text pick geometry
// -------------------------------------------------------------------------------

TEST(TextPickGeometry, RangeSplitAndBoxCorners) {
    const struct {
        double t0, t1;
        std::int32_t count;
        double ranges[4];
    } cases[] = {
        {0.75, 1.25, 2, {0.75, 1.0, 0.0, 0.25}},
        {0.3, 0.3, 1, {0.0, 1.0}},
        {0.2, 0.6, 1, {0.2, 0.6}},
        {0.0, 1.0, 1, {0.0, 1.0}},
        {1.5, 1.7, 1, {0.5, 0.7}},
    };
    for (const auto& c : cases) {
        const double range[2] = {c.t0, c.t1};
        double ranges[4] = {};
        std::int32_t count = 0;
        parameter_range_split(range, ranges, &count);
        ASSERT_EQ(count, c.count) << c.t0 << " " << c.t1;
        for (std::int32_t k = 0; k < 2 * count; ++k) EXPECT_NEAR(ranges[k], c.ranges[k], 1e-12);
    }
    const double origin[2] = {1.0, 2.0};
    const double angle = std::acos(-1.0) / 2.0;  // a quarter turn
    const double size[3] = {4.0, 1.0, 0.25};
    double corners[8];
    text_box_corners(origin, &angle, size, corners);
    const double expected[8] = {1.75, 2.0, 1.75, 6.0, 0.75, 6.0, 0.75, 2.0};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(corners[k], expected[k], 1e-12) << k;
}

}  // namespace

TEST_F(TextLayout, AFrameRowLowersItsLineUnlessItIsEscaped) {
    // Export and drawing read the frame-row tag alike: "$<" is an escape, so "$<+>" is no tag.
    fixture.line_pitch = 3.0;
    fixture.lines = {"a", "<+>b"};
    const double tagged = segment(2, 1).start[1];
    fixture.lines = {"a", "$<+>b"};
    const double escaped = segment(2, 1).start[1];
    fixture.lines = {"a", "b"};
    const double plain = segment(2, 1).start[1];
    EXPECT_NEAR(escaped, plain, 1e-12);
    EXPECT_NEAR(tagged, plain - (3.0 - 1.0) * 1.0 * 0.5, 1e-12);  // the row's room
}
