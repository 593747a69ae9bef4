// The built program on the parameters sample (samples/parameters.model): a plate with a slot and a
// hole whose file keeps the named parameters of its sizes with the model. The model opens with its
// parameters and its drawing, read back by the independent reader, holds the sample's geometry.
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

using Values = std::vector<std::string>;

// The listed values of the entities, each as one text, sorted.
std::vector<std::string> texts_of(const std::vector<Listed>& entities) {
    std::vector<std::string> texts;
    for (const Listed& entity : entities) {
        std::string text = entity.layer;
        for (const std::string& value : entity.values) text += " " + value;
        texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(ParametersDrawing, AModelWithParametersIsDrawnWithItsGeometry) {
    testsupport::TempDir dir("parameters.");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / "parameters.mdl",
                  dir.file("parameters.mdl"));
    const program_output run =
        program_run({{"M=convert", dir.file("parameters.mdl")},
                     dir.file(""),
                     {{"MDDXF_HOME", (fs::path(MDDXF_BINARY_DIR) / "home").string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("cannot be opened"), std::string::npos) << run.out;
    int audit = -1;
    const std::vector<Listed> drawn = dxf_listing::read_back(dir.file("paramete.dxf"), &audit);
    ASSERT_EQ(audit, 0);
    // The outline (120 by 60), the slot's sides and rounded ends, the hole of diameter 16.
    EXPECT_EQ(
        texts_of(of(drawn, "*Model_Space", "LINE")),
        (std::vector<std::string>{"1 0,0,0 120,0,0", "1 0,60,0 0,0,0", "1 120,0,0 120,60,0",
                                  "1 120,60,0 0,60,0", "2 20,25,0 60,25,0", "2 60,35,0 20,35,0"}));
    EXPECT_EQ(texts_of(of(drawn, "*Model_Space", "ARC")),
              (std::vector<std::string>{"2 20,30,0 5 90.0 270.0", "2 60,30,0 5 -90.0 90.0"}));
    EXPECT_EQ(texts_of(of(drawn, "*Model_Space", "CIRCLE")),
              (std::vector<std::string>{"2 90,30,0 8"}));
}

}  // namespace
