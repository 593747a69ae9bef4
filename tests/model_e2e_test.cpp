// The built program on model archives: good archives, the samples that the build made among
// them, are converted into drawings that the independent DXF reader accepts; an archive damaged
// in any of its sections is reported with its message and the run goes on with the next input,
// ending with status 1. The solids sample's bodies are faceted in a real run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "platform/process.h"
#include "services/model_data/model_data_test_support.h"
#include "testsupport/files.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path samples = fs::path(MDDXF_BINARY_DIR) / "samples";

bool independent_reader_accepts(const fs::path& path) {
    const std::string script = std::string(MDDXF_SOURCE_DIR) + "/tests/dxf_audit.py";
    const char* argv[] = {"/usr/bin/python3", script.c_str(), path.c_str(), nullptr};
    std::int32_t exit_status = -1;
    return plat_process_run_wait(argv, &exit_status) == 0 && exit_status == 0;
}

TEST(ModelArchives, DamagedArchivesAmongGoodOnesAreReportedAndTheRunGoesOn) {
    testsupport::TempDir dir("e2e.");
    const fs::path work = dir.file("run");
    fs::create_directory(work);

    // The good inputs: the two samples and a model with kernel data.
    fs::copy_file(samples / "lines_and_arcs.mdl", work / "b_lines.mdl");
    fs::copy_file(samples / "curves.mdl", work / "h_curves.mdl");
    const std::string kernel = dir.file("kernel.mdl");
    model_data_test::save_with_kernel_body(samples / "lines_and_arcs.mdl", kernel);
    fs::copy_file(kernel, work / "d_kernel.mdl");

    // The damaged ones: a copy of the model with kernel data damaged in one section each.
    const std::string bytes = testsupport::read_file(kernel);
    std::map<std::uint32_t, std::uint32_t> at;  // section kind -> where its data begin
    for (const archive_testing::Entry& entry : archive_testing::directory_of(kernel))
        at[entry.kind] = entry.position;
    ASSERT_EQ(at.count(SECTION_ENTITIES) + at.count(SECTION_KERNEL), 2u);
    const std::uint32_t directory = ARCHIVE_HEADER_BYTES + 4;
    using model_data_test::damaged;
    const std::map<std::string, std::string> broken = {
        {"a_head", damaged(bytes, ARCHIVE_AT_TAG, 6, 'X')},
        {"c_dir", damaged(bytes, directory, at[SECTION_ENTITIES] - directory - 4, '\xFF')},
        {"e_ents", damaged(bytes, at[SECTION_ENTITIES] + 8, 64, '\xA5')},
        {"f_kern", damaged(bytes, at[SECTION_KERNEL] + 12, 32, '\x5A')},
        {"g_recs", damaged(bytes, at[SECTION_RECORDS], 12, '\x7F')},
        {"i_cut", bytes.substr(0, at[SECTION_ENTITIES] + 100)},
    };
    for (const auto& [stem, data] : broken)
        testsupport::write_file((work / (stem + ".mdl")).string(), data);

    const fs::path parameters = dir.file("run.par");
    std::ofstream(parameters) << "log_file=" << dir.file("run.log") << "\n";
    const program_output run =
        program_run({{"M=convert", "D=" + parameters.string(), (work / "*.mdl").string()},
                     work,
                     {{"MDDXF_HOME", home.string()}}});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string printed = run.out + run.err;

    // Every report says in words what is wrong with its input, not only a code's number.
    EXPECT_EQ(printed.find("Error with message code"), std::string::npos) << printed;
    // Each damaged input: what the model file says, naming it, and the input given up.
    for (const auto& [stem, data] : broken) {
        const std::string path = (work / (stem + ".mdl")).string();
        EXPECT_NE(printed.find("    " + path + ": "), std::string::npos) << stem << printed;
        EXPECT_NE(printed.find("The model " + path + " cannot be opened: "), std::string::npos)
            << stem;
        EXPECT_NE(printed.find("The model " + path + " is not converted."), std::string::npos)
            << stem;
        EXPECT_FALSE(fs::exists(work / (stem + ".dxf"))) << stem;
    }
    // Each good input, also after damaged ones: converted into a drawing the reader accepts.
    for (const char* stem : {"b_lines", "d_kernel", "h_curves"}) {
        const std::string path = (work / (std::string(stem) + ".mdl")).string();
        EXPECT_EQ(printed.find("The model " + path + " is not converted."), std::string::npos)
            << stem;
        const fs::path drawing = work / (std::string(stem) + ".dxf");
        ASSERT_TRUE(fs::exists(drawing)) << stem << printed;
        EXPECT_TRUE(independent_reader_accepts(drawing)) << stem;
    }
    // The inputs ran in their order: the last input, a damaged one, came after good ones.
    const std::size_t last = printed.find("Input: " + (work / "i_cut.mdl").string());
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(printed.find("Input: " + (work / "h_curves.mdl").string()), last);
}

// The solids sample in a run that facets: its kernel bodies come back from the archive joined to
// their entities, and the program facets each solid through the display pass it set up at
// start-up. Without that pass every faceting ended with "A solid could not be faceted" (37201).
TEST(ModelArchives, TheSolidsOfTheSampleAreFacetedInARealRun) {
    testsupport::TempDir dir("solids.");
    const fs::path model = dir.file("solids.mdl");
    fs::copy_file(samples / "solids.mdl", model);
    const fs::path parameters = dir.file("run.par");
    std::ofstream(parameters) << "facet_mode=1\n";
    const program_output run =
        program_run({{"M=convert", "D=" + parameters.string(), model.string()},
                     dir.file(""),
                     {{"MDDXF_HOME", home.string()}}});
    const std::string printed = run.out + run.err;
    EXPECT_EQ(run.status, 0) << printed;
    // The block, the cylinder and the swept body (the sheet is no solid).
    EXPECT_NE(printed.find("compound bodies                 3\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("could not be faceted"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Faceting failed"), std::string::npos) << printed;
    const fs::path drawing = dir.file("solids.dxf");
    ASSERT_TRUE(fs::exists(drawing)) << printed;
    EXPECT_TRUE(independent_reader_accepts(drawing));
}

}  // namespace
