// The built program on a model of points, lines and arcs made by the model builder: the drawing
// it writes holds exactly those entities, at the model's coordinates, and the independent
// reader accepts it; the statistics of the input count them by class.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/printed_rows.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path builder = fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model";

// Two points, two lines, an arc of 30 to 120 degrees and a circle, on three layers.
constexpr const char* DESCRIPTION =
    "point  1 1   1.5 2.5 0\n"
    "point  2 3   -4 5 6\n"
    "line   1 1   0 0 0   10 0 0\n"
    "line   2 2   10 0 0  10 5 2.5\n"
    "arc    1 4   3 4 0   2   30 120\n"
    "circle 3 5   -1 -1 0 1.5\n";

int run_status(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::int32_t exit_status = -1;
    if (plat_process_run_wait(argv.data(), &exit_status) != 0) return -1;
    return exit_status;
}

// One entity of the drawing's ENTITIES section: its type and its groups by code (the first of
// each code).
struct DrawnEntity {
    std::string type;
    std::map<int, std::string> groups;
    double real(int code) const { return std::stod(groups.at(code)); }
};

std::vector<DrawnEntity> entities_of(const fs::path& drawing) {
    std::ifstream in(drawing);
    std::vector<DrawnEntity> entities;
    std::string code, value;
    bool inside = false;
    while (std::getline(in, code) && std::getline(in, value)) {
        const int number = std::stoi(code);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (number == 2 && value == "ENTITIES") inside = true;
        if (!inside) continue;
        if (number == 0) {
            if (value == "ENDSEC") break;
            entities.push_back({value, {}});
        } else if (!entities.empty()) {
            entities.back().groups.emplace(number, value);
        }
    }
    return entities;
}

TEST(FirstDrawing, PointsLinesAndArcsReachTheDrawingAtTheModelsCoordinates) {
    testsupport::TempDir dir("drawing.");
    const fs::path description = dir.file("shapes.model");
    std::ofstream(description) << DESCRIPTION;
    const fs::path model = dir.file("shapes.mdl");
    ASSERT_EQ(run_status({builder.string(), description.string(), model.string()}), 0);

    const fs::path parameters = dir.file("run.par");
    std::ofstream(parameters) << "log_file=" << dir.file("run.log") << "\n";
    const program_output run =
        program_run({{"M=convert", "D=" + parameters.string(), model.string()},
                     dir.file(""),
                     {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // The statistics of the input count the entities by class (the arc and circle share the
    // model's one frame entity).
    const std::size_t converted = run.out.find("Entities converted from " + model.string());
    ASSERT_NE(converted, std::string::npos) << run.out;
    const std::string statistics =
        run.out.substr(converted, run.out.find("total", converted) - converted);
    const std::pair<const char*, const char*> counted[] = {
        {"points", "2"}, {"lines", "2"}, {"arcs", "2"}, {"frames", "1"}};
    for (const auto& [label, count] : counted)
        EXPECT_TRUE(printed_row(statistics, label, count)) << label << statistics;

    const fs::path drawing = dir.file("shapes.dxf");
    ASSERT_TRUE(fs::exists(drawing)) << run.out;
    const std::string script = std::string(MDDXF_SOURCE_DIR) + "/tests/dxf_audit.py";
    EXPECT_EQ(run_status({"/usr/bin/python3", script, drawing.string()}), 0);

    std::map<std::string, std::vector<DrawnEntity>> by_type;
    for (const DrawnEntity& entity : entities_of(drawing)) by_type[entity.type].push_back(entity);
    ASSERT_EQ(by_type.size(), 4u) << "only points, lines, arcs and circles";
    ASSERT_EQ(by_type["POINT"].size(), 2u);
    ASSERT_EQ(by_type["LINE"].size(), 2u);
    ASSERT_EQ(by_type["ARC"].size(), 1u);
    ASSERT_EQ(by_type["CIRCLE"].size(), 1u);

    const DrawnEntity& point = by_type["POINT"][1];
    EXPECT_EQ(point.real(10), -4.0);
    EXPECT_EQ(point.real(20), 5.0);
    EXPECT_EQ(point.real(30), 6.0);
    const DrawnEntity& line = by_type["LINE"][1];
    EXPECT_EQ(line.real(10), 10.0);
    EXPECT_EQ(line.real(11), 10.0);
    EXPECT_EQ(line.real(21), 5.0);
    EXPECT_EQ(line.real(31), 2.5);
    const DrawnEntity& arc = by_type["ARC"][0];
    EXPECT_EQ(arc.real(10), 3.0);
    EXPECT_EQ(arc.real(20), 4.0);
    EXPECT_EQ(arc.real(40), 2.0);
    EXPECT_NEAR(arc.real(50), 30.0, 1e-9);
    EXPECT_NEAR(arc.real(51), 120.0, 1e-9);
    const DrawnEntity& circle = by_type["CIRCLE"][0];
    EXPECT_EQ(circle.real(10), -1.0);
    EXPECT_EQ(circle.real(20), -1.0);
    EXPECT_EQ(circle.real(40), 1.5);
    EXPECT_EQ(point.groups.at(8), "2") << "the entity's layer";
}

// The free-form curves of the curves sample come out as polylines of their samples: the
// cubic spline 8 a knot step over two steps, the parabola 16, the piecewise curve 8 a vertex
// interval over two, and the half ellipse 8 a radian.
TEST(FirstDrawing, FreeFormCurvesBecomePolylinesOfTheirSamples) {
    testsupport::TempDir dir("curves.");
    const fs::path model = dir.file("curves.mdl");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / "curves.mdl", model);
    const program_output run =
        program_run({{"M=convert", model.string()}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path drawing = dir.file("curves.dxf");
    const std::string script = std::string(MDDXF_SOURCE_DIR) + "/tests/dxf_audit.py";
    EXPECT_EQ(run_status({"/usr/bin/python3", script, drawing.string()}), 0);

    std::vector<std::size_t> vertices;
    for (const DrawnEntity& entity : entities_of(drawing)) {
        if (entity.type == "POLYLINE")
            vertices.push_back(0);
        else if (entity.type == "VERTEX" && !vertices.empty())
            ++vertices.back();
        else
            EXPECT_EQ(entity.type, "SEQEND");
    }
    std::sort(vertices.begin(), vertices.end());
    EXPECT_EQ(vertices, (std::vector<std::size_t>{17, 17, 17, 26}));
}

// The kinds sample (a line, a quarter arc, a parabola and a cubic B-spline) converts into
// one LINE at the model's end points, one ARC with its angles in degrees and two polylines: the
// parabola's 16 samples and the spline's 8 a knot step over three steps, each with its end point.
TEST(FirstDrawing, TheKindsSampleConvertsWholeIntoADrawing) {
    testsupport::TempDir dir("kinds.");
    const fs::path model = dir.file("kinds.mdl");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / "kinds.mdl", model);
    const program_output run =
        program_run({{"M=convert", model.string()}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path drawing = dir.file("kinds.dxf");
    const std::string script = std::string(MDDXF_SOURCE_DIR) + "/tests/dxf_audit.py";
    EXPECT_EQ(run_status({"/usr/bin/python3", script, drawing.string()}), 0);

    std::map<std::string, std::vector<DrawnEntity>> by_type;
    std::vector<std::size_t> vertices;
    for (const DrawnEntity& entity : entities_of(drawing)) {
        by_type[entity.type].push_back(entity);
        if (entity.type == "POLYLINE") vertices.push_back(0);
        if (entity.type == "VERTEX" && !vertices.empty()) ++vertices.back();
    }
    ASSERT_EQ(by_type["LINE"].size(), 1u);
    const DrawnEntity& line = by_type["LINE"][0];
    EXPECT_EQ(line.real(10), 0.0);
    EXPECT_EQ(line.real(20), 0.0);
    EXPECT_EQ(line.real(30), 0.0);
    EXPECT_EQ(line.real(11), 40.0);
    EXPECT_EQ(line.real(21), 10.0);
    EXPECT_EQ(line.real(31), 0.0);
    ASSERT_EQ(by_type["ARC"].size(), 1u);
    const DrawnEntity& arc = by_type["ARC"][0];
    EXPECT_EQ(arc.real(10), 20.0);
    EXPECT_EQ(arc.real(20), 20.0);
    EXPECT_EQ(arc.real(40), 10.0);
    EXPECT_NEAR(arc.real(50), 45.0, 1e-9);
    EXPECT_NEAR(arc.real(51), 135.0, 1e-9);
    std::sort(vertices.begin(), vertices.end());
    EXPECT_EQ(vertices, (std::vector<std::size_t>{17, 25}));
    EXPECT_EQ(by_type.size(), 5u) << "LINE, ARC, POLYLINE, VERTEX and SEQEND only";
}

// The drawing has layers 1 to 256: entities of the model layers above 256 are drawn on layer 256,
// and the run says once for the input which model layers those were (it used to merge them
// without a word). The next input of the run, whose layers fit, is told nothing.
TEST(FirstDrawing, ModelLayersAbove256AreDrawnOnLayer256AndNamedOnce) {
    testsupport::TempDir dir("layers.");
    std::ofstream(dir.file("high.model")) << "line 1 1  0 0 0  1 0 0\n"
                                             "line 256 1  0 1 0  1 1 0\n"
                                             "line 257 1  0 2 0  1 2 0\n"
                                             "line 1000 1  0 3 0  1 3 0\n"
                                             "line 1001 1  0 4 0  1 4 0\n"
                                             "line 1002 1  0 5 0  1 5 0\n"
                                             "line 32767 1  0 6 0  1 6 0\n"
                                             "line 1001 1  0 7 0  1 7 0\n";
    std::ofstream(dir.file("low.model")) << "line 5 1  0 0 0  1 0 0\n";
    for (const char* name : {"high", "low"})
        ASSERT_EQ(run_status({builder.string(), dir.file(std::string(name) + ".model"),
                              dir.file(std::string(name) + ".mdl")}),
                  0);
    const program_output run = program_run(
        {{"M=convert", dir.file("*.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string merged = "model layers 257, 1000 to 1002, 32767 are drawn on layer 256";
    const std::size_t at = run.out.find(merged);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("are drawn on layer 256", at + merged.size()), std::string::npos)
        << run.out;

    int audit = -1;
    const std::vector<dxf_listing::Listed> drawn =
        dxf_listing::read_back(dir.file("high.dxf"), &audit);
    ASSERT_EQ(audit, 0);
    std::vector<std::string> layers;
    for (const dxf_listing::Listed& line : dxf_listing::of(drawn, "*Model_Space", "LINE"))
        layers.push_back(line.layer);
    EXPECT_EQ(layers,
              (std::vector<std::string>{"1", "256", "256", "256", "256", "256", "256", "256"}));
}

}  // namespace
