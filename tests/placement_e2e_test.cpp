// The built program on the assembly sample (samples/assembly.model), which places the part sample
// twice: as it is, and turned a quarter about z at twice its size, moved to (30, 10, 0). The
// drawing, read back by the independent reader, holds the part's lines and hole where each
// placement puts them beside the assembly's own line, and so does the drawing of a model that
// places the assembly. The part is found by its file's base name beside the assembly: without it
// there the input fails with its message and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;
using dxf_listing::Listed;
using dxf_listing::of;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path samples = fs::path(MDDXF_BINARY_DIR) / "samples";

using Point = std::array<double, 3>;

// A point as the reader lists it ("x,y,z").
Point point_of(const std::string& text) {
    Point p{};
    std::istringstream in(text);
    char comma = 0;
    in >> p[0] >> comma >> p[1] >> comma >> p[2];
    return p;
}

// Whether the listed lines are those expected (each by its two ends, in either direction).
bool lines_match(const std::vector<Listed>& lines, std::vector<std::array<Point, 2>> expected) {
    const auto near = [](const Point& a, const Point& b) {
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 1e-9) return false;
        return true;
    };
    if (lines.size() != expected.size()) return false;
    for (const Listed& line : lines) {
        const Point start = point_of(line.values.at(0)), end = point_of(line.values.at(1));
        const auto found = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
            return (near(e[0], start) && near(e[1], end)) || (near(e[0], end) && near(e[1], start));
        });
        if (found == expected.end()) return false;
        expected.erase(found);
    }
    return true;
}

// The lines of the assembly's drawing moved by (dx, dy): its base line, the plate (0, 0) to
// (10, 5) as it is, and the plate turned a quarter, doubled and moved, (x, y) going to
// (30 - 2 y, 10 + 2 x).
std::vector<std::array<Point, 2>> assembly_lines(double dx, double dy) {
    std::vector<std::array<Point, 2>> lines = {
        {{{-5, -5, 0}, {40, -5, 0}}}, {{{0, 0, 0}, {10, 0, 0}}},    {{{10, 0, 0}, {10, 5, 0}}},
        {{{10, 5, 0}, {0, 5, 0}}},    {{{0, 5, 0}, {0, 0, 0}}},     {{{30, 10, 0}, {30, 30, 0}}},
        {{{30, 30, 0}, {20, 30, 0}}}, {{{20, 30, 0}, {20, 10, 0}}}, {{{20, 10, 0}, {30, 10, 0}}}};
    for (auto& line : lines)
        for (Point& end : line) {
            end[0] += dx;
            end[1] += dy;
        }
    return lines;
}

// The assembly as it is, and the assembly placed by a third model, moved to (100, 50, 0). In the
// second the assembly's own line and both of its placements of the part must reach the drawing,
// each hole with them. The part's hole has a frame entity, which draws nothing: that once failed
// the part's first placement, which stopped the resolution of everything the assembly held after
// it; 4 lines of 9 were drawn, with exit 0.
TEST(PlacementDrawing, APlacedModelIsDrawnWhereEachPlacementPutsIt) {
    struct Case {
        const char* what;
        const char* placing;  // the description of a model that places the assembly, or none
        double dx, dy;
    };
    const Case cases[] = {{"assembly", nullptr, 0, 0},
                          {"placed assembly", "place assembly.mdl  0  100 50 0  1\n", 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir("placed.");
        for (const char* file : {"part.mdl", "assembly.mdl"})
            fs::copy_file(samples / file, dir.file(file));
        std::string converted = "assembly";
        if (c.placing != nullptr) {
            converted = "top";
            testsupport::write_file(dir.file("top.model"), c.placing);
            const program_output built = program_run(
                {{dir.file("top.model"), dir.file("top.mdl")},
                 dir.file(""),
                 {},
                 std::nullopt,
                 (fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model").string()});
            ASSERT_EQ(built.status, 0) << built.err;
        }
        const program_output run = program_run({{"M=convert", dir.file(converted + ".mdl")},
                                                dir.file(""),
                                                {{"MDDXF_HOME", home.string()}}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        int audit = -1;
        const std::vector<Listed> drawn =
            dxf_listing::read_back(dir.file(converted + ".dxf"), &audit);
        ASSERT_EQ(audit, 0);
        EXPECT_TRUE(lines_match(of(drawn, "*Model_Space", "LINE"), assembly_lines(c.dx, c.dy)))
            << run.out;
        // The hole: radius 1 at (5, 2.5), and radius 2 at (25, 20) in the turned plate.
        std::vector<std::pair<Point, double>> holes;
        for (const Listed& circle : of(drawn, "*Model_Space", "CIRCLE"))
            holes.emplace_back(point_of(circle.values.at(0)), std::stod(circle.values.at(1)));
        ASSERT_EQ(holes.size(), 2u);
        std::sort(holes.begin(), holes.end());
        EXPECT_NEAR(holes[0].first[0], 5.0 + c.dx, 1e-9);
        EXPECT_NEAR(holes[0].first[1], 2.5 + c.dy, 1e-9);
        EXPECT_NEAR(holes[0].second, 1.0, 1e-9);
        EXPECT_NEAR(holes[1].first[0], 25.0 + c.dx, 1e-9);
        EXPECT_NEAR(holes[1].first[1], 20.0 + c.dy, 1e-9);
        EXPECT_NEAR(holes[1].second, 2.0, 1e-9);
    }
}

// A placed model that places another: the inner model's line goes through both placements, the
// middle model's (a move along x) and then the top model's (a quarter turn about z at twice the
// size, moved to (100, 0, 0)). The models are built by the model builder's command.
TEST(PlacementDrawing, NestedPlacementsComposeTheirTransforms) {
    testsupport::TempDir dir("nested.");
    const std::pair<const char*, const char*> models[] = {
        {"inner", "line 1 1  0 0 0  1 0 0\n"},
        {"middle", "line 1 1  0 0 0  0 1 0\nplace inner.mdl  0  5 0 0  1\n"},
        {"top", "place middle.mdl  90  100 0 0  2\n"}};
    for (const auto& [name, text] : models) {
        const fs::path description = dir.file(std::string(name) + ".model");
        testsupport::write_file(description.string(), text);
        const program_output built =
            program_run({{description.string(), dir.file(std::string(name) + ".mdl")},
                         dir.file(""),
                         {},
                         std::nullopt,
                         (fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model").string()});
        ASSERT_EQ(built.status, 0) << name << ": " << built.err;
    }
    const program_output run = program_run(
        {{"M=convert", dir.file("top.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int audit = -1;
    const std::vector<Listed> drawn = dxf_listing::read_back(dir.file("top.dxf"), &audit);
    ASSERT_EQ(audit, 0);
    EXPECT_TRUE(lines_match(of(drawn, "*Model_Space", "LINE"),
                            {{{{100, 0, 0}, {98, 0, 0}}}, {{{100, 10, 0}, {100, 12, 0}}}}))
        << run.out;
}

// The assembly alone beside another model: the part it places is not beside it (the directory
// stored with the placement, the build's, is never used), so the assembly fails with the message
// of the missing file and no drawing, the other model is converted and the run ends with 1.
TEST(PlacementDrawing, AMissingPlacedModelFailsItsInputAndTheRunGoesOn) {
    testsupport::TempDir dir("unplaced.");
    for (const char* file : {"assembly.mdl", "kinds.mdl"})
        fs::copy_file(samples / file, dir.file(file));
    const program_output run = program_run(
        {{"M=convert", dir.file("*.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("assembly.mdl cannot be opened: A referenced model file was not found"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(dir.file("assembly.dxf")));
    EXPECT_TRUE(fs::exists(dir.file("kinds.dxf")));
}

}  // namespace
