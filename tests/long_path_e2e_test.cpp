// Paths longer than a counted name holds: the model builder saves and the program converts models
// whose full names run far past 132 characters, up to the system's limit, and a name past that
// limit is refused with its reason rather than cut to another file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/format.h"
#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path sources = fs::path(MDDXF_SOURCE_DIR) / "samples";
const fs::path builder = fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model";

// The builder saves the sample's description as an archive at path; the run's log goes to the
// archive's directory.
void sample_built(const std::string& sample, const fs::path& path) {
    const program_output run =
        program_run({{(sources / (sample + ".model")).string(), path.string()},
                     path.parent_path(),
                     {},
                     std::nullopt,
                     builder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::is_regular_file(path));
}

// Under a directory of 200 characters (past the 132 of a counted name with the first component):
// the samples are built there, and the program, working in that directory, with its home and
// parameter file there too, converts the assembly, whose placed part is found beside it. Saving
// such a sample once failed as soon as its full name passed the counted name's length.
TEST(LongPaths, ModelsUnderADeepDirectoryAreBuiltAndConverted) {
    testsupport::TempDir top("long.");
    const fs::path deep = fs::path(top.path()) / std::string(100, 'd') / std::string(99, 'e');
    ASSERT_GE(deep.string().size() - top.path().size(), 200u);
    fs::create_directories(deep / "home");
    for (const auto& entry : fs::directory_iterator(home))
        fs::copy(entry.path(), deep / "home" / entry.path().filename(),
                 fs::copy_options::recursive);
    fs::copy_file(sources / "demo.par", deep / "demo.par");
    sample_built("part", deep / "part.mdl");
    sample_built("assembly", deep / "assembly.mdl");

    const program_output run = program_run(
        {{"M=convert", "D=" + (deep / "demo.par").string(), (deep / "assembly.mdl").string()},
         deep,
         {{"MDDXF_HOME", (deep / "home").string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Input: " + (deep / "assembly.mdl").string()), std::string::npos)
        << run.out;
    ASSERT_TRUE(fs::is_regular_file(deep / "assembly.dxf"));
    // The assembly's base line and the four lines of each of its two placed plates.
    EXPECT_EQ(dxf_listing::model_space_lines(deep / "assembly.dxf"), 9u);
}

// A base name longer than the header's model name field is stored cut to the field, and the
// model is saved and converted all the same.
TEST(LongPaths, ABaseNameLongerThanItsStoredFieldIsCut) {
    testsupport::TempDir dir("long.");
    const std::string base = std::string(150, 'p');
    const fs::path model = fs::path(dir.path()) / (base + ".mdl");
    sample_built("part", model);
    const std::string bytes = testsupport::read_file(model.string());
    ASSERT_GT(bytes.size(),
              static_cast<std::size_t>(ARCHIVE_AT_MODEL_NAME + ARCHIVE_MODEL_NAME_BYTES));
    const std::string stored = bytes.substr(ARCHIVE_AT_MODEL_NAME, ARCHIVE_MODEL_NAME_BYTES);
    EXPECT_EQ(stored, base.substr(0, ARCHIVE_MODEL_NAME_BYTES - 1) + '\0');

    const program_output run =
        program_run({{"M=convert", model.string()}, dir.path(), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(dxf_listing::model_space_lines(dir.file("pppppppp.dxf")), 4u);
}

// A name longer than the system takes is refused with its reason and the run fails; nothing is
// opened under a cut name.
TEST(LongPaths, ANamePastTheSystemsLimitIsRefused) {
    testsupport::TempDir dir("long.");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / "part.mdl", dir.file("part.mdl"));
    std::string name = dir.path();
    while (name.size() < 4200) name += "/.";
    name += "/part.mdl";
    const program_output run =
        program_run({{"M=convert", name}, dir.path(), {{"MDDXF_HOME", home.string()}}});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("File name too long"), std::string::npos)
        << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("no such file"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("part.dxf")));
}

}  // namespace
