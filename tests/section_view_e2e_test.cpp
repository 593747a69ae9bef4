// The built program on the section sample (samples/section.model: a block (0, 0, 0) to
// (10, 8, 6) and a cylinder of radius 2 standing at (22, 4), seen from the side in a sheet view
// and cut by a section through the plan point (5, 4) along x). The drawing, read back by the
// independent reader with its audit, holds the block's section where the cut plane y = 4 meets
// it (x 0 to 10, height 0 to 6, in the view's coordinates), the cylinder the cut misses drawn
// whole (x 20 to 24), and the section line across the plan's window with a stroke at each end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
using Line = std::array<Point, 2>;

Point point_of(const std::string& text) {
    Point p{};
    std::istringstream in(text);
    char comma = 0;
    in >> p[0] >> comma >> p[1] >> comma >> p[2];
    return p;
}

bool near(const Point& a, const Point& b) {
    for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > 1e-9) return false;
    return true;
}

// How many of the listed lines run between the two ends, in either direction.
std::size_t count_of(const std::vector<Line>& lines, const Line& wanted) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) {
        return (near(l[0], wanted[0]) && near(l[1], wanted[1])) ||
               (near(l[0], wanted[1]) && near(l[1], wanted[0]));
    }));
}

TEST(SectionDrawing, TheViewDrawsTheCutWhereThePlaneMeetsTheBlock) {
    testsupport::TempDir dir("section.");
    fs::copy_file(samples / "section.mdl", dir.file("section.mdl"));
    const program_output run = program_run(
        {{"M=convert", std::string("D=") + MDDXF_SOURCE_DIR + "/samples/demo.par",
          dir.file("section.mdl")},
         dir.file(""),
         {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int audit = -1;
    const std::vector<Listed> drawn = dxf_listing::read_back(dir.file("section.dxf"), &audit);
    ASSERT_EQ(audit, 0);

    // The view's items, in its own coordinates (model x and z), apart from the rest.
    std::vector<Line> view_lines, other_lines;
    for (const Listed& line : of(drawn, "*Model_Space", "LINE"))
        (line.layer == "256" ? view_lines : other_lines)
            .push_back({point_of(line.values.at(0)), point_of(line.values.at(1))});

    // The section: the four edges of the cut rectangle, each as a section item and again as the
    // outline of the cut copy of the block seen from the side.
    const Line section[] = {{{{0, 0, 0}, {10, 0, 0}}},
                            {{{10, 0, 0}, {10, 6, 0}}},
                            {{{10, 6, 0}, {0, 6, 0}}},
                            {{{0, 6, 0}, {0, 0, 0}}}};
    for (const Line& edge : section)
        EXPECT_EQ(count_of(view_lines, edge), 2u)
            << "the edge " << edge[0][0] << "," << edge[0][1] << " - " << edge[1][0] << ","
            << edge[1][1];
    // Nothing else of the block: every other item of the view is the cylinder's, whole from x 20
    // to 24 through the height 0 to 6.
    double low = 1e9, high = -1e9;
    for (const Line& line : view_lines) {
        if (std::any_of(std::begin(section), std::end(section),
                        [&](const Line& edge) { return count_of({line}, edge) == 1; }))
            continue;
        for (const Point& end : line) {
            EXPECT_GE(end[0], 20.0 - 1e-9);
            EXPECT_GE(end[1], -1e-9);
            EXPECT_LE(end[1], 6.0 + 1e-9);
            low = std::min(low, end[0]);
            high = std::max(high, end[0]);
        }
    }
    EXPECT_NEAR(low, 20.0, 1e-3);
    EXPECT_NEAR(high, 24.0, 1e-3);

    // The section line in the plan through (5, 4) along x, carried past the window (-2 to 12)
    // over the block, and a stroke at each end.
    EXPECT_EQ(count_of(other_lines, {{{-4, 4, 0}, {14, 4, 0}}}), 1u) << run.out;
    EXPECT_EQ(count_of(other_lines, {{{-4, 9, 0}, {-4, 4, 0}}}), 1u);
    EXPECT_EQ(count_of(other_lines, {{{14, 9, 0}, {14, 4, 0}}}), 1u);
}

}  // namespace
