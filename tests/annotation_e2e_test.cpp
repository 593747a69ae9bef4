// The built program on the annotations sample (samples/annotations.model): its texts, its linear
// dimension and its symbol reach the drawing, which the independent reader audits clean and then
// lists. The texts come out as laid out, with their heights, angles and positions; the dimension
// names its block, which holds the dimension's geometry; the symbol's strokes are lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/printed_rows.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;
using dxf_listing::Listed;
using dxf_listing::of;
using dxf_listing::read_back;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";

// The text entity of the model space with that text: its values (text, height, rotation,
// insertion point); none when there is not exactly one.
std::vector<std::string> text_of(const std::vector<Listed>& all, const std::string& text) {
    std::vector<std::string> found;
    std::int32_t count = 0;
    for (const Listed& entity : of(all, "*Model_Space", "TEXT"))
        if (entity.values.at(0) == text) {
            found = entity.values;
            ++count;
        }
    return count == 1 ? found : std::vector<std::string>{};
}

TEST(AnnotationDrawing, TextsADimensionAndASymbolReachTheDrawing) {
    testsupport::TempDir dir("annotations.");
    const fs::path model = dir.file("notes.mdl");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / "annotations.mdl", model);
    const program_output run =
        program_run({{"M=convert", model.string()}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::pair<const char*, const char*> counted[] = {
        {"annotation subtype 1", "2"}, {"annotation subtype 10", "1"}, {"dimension subtype 1", "1"}};
    for (const auto& [label, count] : counted)
        EXPECT_TRUE(printed_row(run.out, label, count)) << label << run.out;

    int audit = -1;
    const std::vector<Listed> drawn = read_back(dir.file("notes.dxf"), &audit);
    ASSERT_EQ(audit, 0);

    // The texts as laid out: a markup escape becomes the drawing's own, lines one and a half
    // heights apart, a turned text keeps its angle; a stacked fraction's parts one above the
    // other.
    using Values = std::vector<std::string>;
    EXPECT_EQ(text_of(drawn, "%%c"), (Values{"%%c", "2.5", "0", "2,26,0"}));
    EXPECT_EQ(text_of(drawn, "12 BORE").at(3), "4.5,26,0");
    EXPECT_EQ(text_of(drawn, "DEPTH ").at(3), "2,22.25,0");
    EXPECT_EQ(text_of(drawn, "TURNED"), (Values{"TURNED", "3.5", "90", "45,2,0"}));
    const Values numerator = text_of(drawn, "1"), denominator = text_of(drawn, "2");
    ASSERT_FALSE(numerator.empty());
    ASSERT_FALSE(denominator.empty());
    const auto x_of = [](const Values& v) { return std::stod(v.at(3)); };
    const auto y_of = [](const Values& v) {
        return std::stod(v.at(3).substr(v.at(3).find(',') + 1));
    };
    EXPECT_EQ(x_of(numerator), x_of(denominator));
    EXPECT_GT(y_of(numerator), 22.25);
    EXPECT_LT(y_of(denominator), 22.25);
    // The fraction's markers (its opening, its bar and its closing) show nothing themselves:
    // they once reached the drawing as the texts "{B1:", "{B2:" and "{B3:".
    for (const Listed& text : of(drawn, "*Model_Space", "TEXT"))
        EXPECT_EQ(text.values.at(0).find('{'), std::string::npos) << text.values.at(0);

    // The dimension names its block, which holds its dimension line, its two extension lines,
    // its two arrowheads and its measured text.
    const std::vector<Listed> dimensions = of(drawn, "*Model_Space", "DIMENSION");
    ASSERT_EQ(dimensions.size(), 1u);
    const Values& dimension = dimensions[0].values;
    const std::string block = dimension.at(0);
    EXPECT_EQ(block, "*D1");
    EXPECT_EQ(dimension.at(1), "0") << "a linear dimension";
    EXPECT_EQ(dimension.at(2), "0,-8,0") << "on the dimension line";
    EXPECT_EQ(dimension.at(3), "40,0,0");
    EXPECT_EQ(dimension.at(4), "0,0,0");
    EXPECT_EQ(dimension.at(6), "<>") << "the measurement, as every reader finds it";
    const std::vector<Listed> lines = of(drawn, block, "LINE");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].values, (Values{"0,-8,0", "40,-8,0"}));
    EXPECT_EQ(of(drawn, block, "3DFACE").size(), 2u);
    const std::vector<Listed> measured = of(drawn, block, "TEXT");
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].values, (Values{"40", "2.5", "0", "20,-6.75,0"}));

    // The outline, the symbol's two strokes (a cross 4 wide about (20, 10)) and the two points
    // the dimension is attached to.
    std::vector<Values> model_lines;
    for (const Listed& line : of(drawn, "*Model_Space", "LINE")) model_lines.push_back(line.values);
    ASSERT_EQ(model_lines.size(), 6u);
    EXPECT_EQ(model_lines[4], (Values{"18,8,0", "22,12,0"}));
    EXPECT_EQ(model_lines[5], (Values{"18,12,0", "22,8,0"}));
    EXPECT_EQ(of(drawn, "*Model_Space", "POINT").size(), 2u);
}

// A dimension whose text the model gives shows that text in every reader: it is the DIMENSION's
// own text, where it was once "<>", which readers other than ours replace by the measurement
// (40.0000). Without a text of its own the dimension's text is the measurement.
TEST(AnnotationDrawing, ADimensionShowsTheTextTheModelGivesIt) {
    struct Case {
        const char* text;  // after the dimension's numbers
        const char* shown;
    };
    const Case cases[] = {{" SPAN A", "SPAN A"}, {"", "<>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        testsupport::TempDir dir("dimension.");
        testsupport::write_file(dir.file("span.model"),
                                std::string("dimension 3 5  0 0  40 0  -8  2.5") + c.text + "\n");
        const program_output built =
            program_run({{dir.file("span.model"), dir.file("span.mdl")},
                         dir.file(""),
                         {},
                         {},
                         (fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model").string()});
        ASSERT_EQ(built.status, 0) << built.err;
        const program_output run = program_run(
            {{"M=convert", dir.file("span.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        int audit = -1;
        const std::vector<Listed> drawn = read_back(dir.file("span.dxf"), &audit);
        ASSERT_EQ(audit, 0);
        const std::vector<Listed> dimensions = of(drawn, "*Model_Space", "DIMENSION");
        ASSERT_EQ(dimensions.size(), 1u);
        EXPECT_EQ(dimensions[0].values.at(6), c.shown);
        const std::vector<Listed> texts = of(drawn, dimensions[0].values.at(0), "TEXT");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].values.at(0), *c.text != '\0' ? c.shown : "40");
    }
}

}  // namespace
