// How a conversion run ends when something other than the model is at fault: drawings whose
// names meet in one run, a drawing or a log that cannot be written, a setting that is refused.
// Each run says what was not done, names the file and the reason, keeps what was there and
// ends with a status that says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const std::string build_home = std::string(MDDXF_BINARY_DIR) + "/home";
const std::string samples = std::string(MDDXF_BINARY_DIR) + "/samples";

program_output convert(const fs::path& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "M=convert");
    return program_run({arguments, directory, {{"MDDXF_HOME", build_home}}});
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Two models whose titles agree in their first 8 characters (the default title length) both
// name the drawing bracket_.dxf. The later one once replaced the earlier's drawing and the run
// ended with 0; now it fails, naming both inputs, and the first drawing stays byte for byte.
TEST(RunOutcome, ADrawingWrittenInTheRunIsNotReplacedByAnotherInput) {
    const testsupport::TempDir scratch("names.");
    const fs::path work = scratch.path();
    fs::create_directories(work / "models");
    fs::create_directories(work / "alone");
    fs::copy_file(samples + "/lines_and_arcs.mdl", work / "models" / "bracket_a.mdl");
    fs::copy_file(samples + "/curves.mdl", work / "models" / "bracket_b.mdl");
    testsupport::write_file(scratch.file("longer.par"), "title_length=9\n");

    const program_output alone = convert(work / "alone", {"../models/bracket_a.mdl"});
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const std::string first = testsupport::read_file((work / "alone" / "bracket_.dxf").string());
    ASSERT_FALSE(first.empty());

    const program_output both = convert(work, {"models/bracket_*.mdl"});
    const std::string said = both.out + both.err;
    EXPECT_EQ(both.status, 1) << said;
    EXPECT_TRUE(holds(said,
                      "The drawing bracket_.dxf was written for models/bracket_a.mdl in this "
                      "run: models/bracket_b.mdl is not converted"))
        << said;
    EXPECT_EQ(testsupport::read_file(scratch.file("bracket_.dxf")), first);
    EXPECT_FALSE(fs::exists(work / "bracket_b.dxf"));

    // A drawing left by an earlier run is no drawing of this run: it is replaced as ever.
    const program_output again = convert(work / "alone", {"../models/bracket_a.mdl"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;

    // With titles long enough to tell the models apart, both drawings are written.
    fs::remove(work / "bracket_.dxf");
    const program_output longer = convert(work, {"D=longer.par", "models/bracket_*.mdl"});
    EXPECT_EQ(longer.status, 0) << longer.out << longer.err;
    EXPECT_EQ(testsupport::read_file(scratch.file("bracket_a.dxf")), first);
    EXPECT_TRUE(fs::exists(work / "bracket_b.dxf"));
    EXPECT_FALSE(fs::exists(work / "bracket_.dxf"));
}

// A drawing that cannot be written is named with the system's reason; its counts are not shown
// as written, what stood under its name stays, and the input fails.
TEST(RunOutcome, ADrawingThatCannotBeWrittenIsNamedWithItsReason) {
    const testsupport::TempDir scratch("unwritable.");
    const fs::path work = scratch.path();
    fs::copy_file(samples + "/lines_and_arcs.mdl", work / "lines_and_arcs.mdl");
    struct Case {
        const char* what;
        bool needs_permissions;  // the system's superuser may write any file
        std::string reason;
    };
    const Case cases[] = {
        {"a directory in the drawing's place", false, "Is a directory"},
        {"a read-only drawing", true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_permissions && geteuid() == 0) continue;
        const fs::path drawing = work / "lines_an.dxf";
        fs::remove_all(drawing);
        if (c.needs_permissions) {
            testsupport::write_file(drawing.string(), "kept\n");
            fs::permissions(drawing, fs::perms::owner_read);
        } else {
            fs::create_directory(drawing);
        }
        const program_output run = convert(work, {"lines_and_arcs.mdl"});
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.status, 1) << said;
        EXPECT_TRUE(holds(said, "The drawing lines_an.dxf was not written: " + c.reason + "."))
            << said;
        EXPECT_FALSE(holds(said, "Entities written")) << said;
        if (c.needs_permissions) {
            EXPECT_EQ(testsupport::read_file(drawing.string()), "kept\n");
            fs::permissions(drawing, fs::perms::owner_all);
        } else {
            EXPECT_TRUE(fs::is_directory(drawing));
        }
    }
}

// A working directory in which no file can be made: the logs there cannot be opened. The run
// once said that the model could not be opened, after a traceback of 50 frames; now it names
// each log with the system's reason and ends with 1, without a traceback.
TEST(RunOutcome, AWorkingDirectoryWithoutRoomForTheLogsNamesThem) {
    const testsupport::TempDir scratch("nolog.");
    const fs::path model = fs::path(scratch.path()) / "lines_and_arcs.mdl";
    fs::copy_file(samples + "/lines_and_arcs.mdl", model);
    const program_output run = convert("/proc", {model.string()});
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.status, 1) << said;
    const std::string reason = "No such file or directory";
    for (const std::string& part :
         {"The log file mddxf.log cannot be opened: " + reason,
          std::string("Log file: mddxfrt.log"), "Reason: " + reason,
          std::string("The run cannot go on.")})
        EXPECT_TRUE(holds(said, part)) << part << "\n" << said;
    // The scratch directory's random name may itself hold "0x"; only the rest is searched for
    // the addresses of a traceback.
    std::string told = said;
    for (std::size_t at; (at = told.find(scratch.path())) != std::string::npos;)
        told.erase(at, scratch.path().size());
    for (const char* part : {"ERROR at line", "cannot be opened: Error", "0x"})
        EXPECT_FALSE(holds(told, part)) << part << "\n" << said;
}

// A several-of setting written with commas is refused: it once left the log mask empty, so that
// the log received nothing. The mask keeps its value, the message says how several choices are
// written, and the log receives its lines.
TEST(RunOutcome, ARefusedLogMaskKeepsTheLogWritten) {
    const testsupport::TempDir scratch("mask.");
    const fs::path work = scratch.path();
    fs::copy_file(samples + "/lines_and_arcs.mdl", work / "lines_and_arcs.mdl");
    testsupport::write_file(scratch.file("mask.par"), "log_mask=errors,warnings\n");
    const program_output run = convert(work, {"D=mask.par", "lines_and_arcs.mdl"});
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_TRUE(holds(said, "log_mask=errors,warnings: not one of the choices: errors, warnings"))
        << said;
    EXPECT_TRUE(holds(said, "separated by the character of code 3")) << said;
    const std::string log = testsupport::read_file(scratch.file("mddxf.log"));
    EXPECT_TRUE(holds(log, "lines_and_arcs.mdl")) << log;
    EXPECT_TRUE(holds(log, "Entities written:")) << log;
}

// A directory whose name is longer than the 30 characters of a component of a backslash name:
// the model builder once could not save a model there ("code -5"), nor could the program open
// one. Both now work; the model is built, converted and its drawing written there.
TEST(RunOutcome, AModelIsBuiltAndConvertedInADirectoryOfALongName) {
    const testsupport::TempDir scratch("long.");
    // Its full name stays within the 132 characters that the file layer holds.
    const fs::path work = fs::path(scratch.path()) / std::string(45, 'd');
    fs::create_directories(work);
    const fs::path model = work / "lines_and_arcs.mdl";
    const program_output built =
        program_run({{std::string(MDDXF_SOURCE_DIR) + "/samples/lines_and_arcs.model",
                      model.string()},
                     work,
                     {},
                     std::nullopt,
                     (fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model").string()});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const program_output run = convert(work, {model.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_regular_file(work / "lines_an.dxf"));
}
