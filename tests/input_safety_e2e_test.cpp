// The built program on inputs that must not cost it anything: a named pipe among the inputs, a
// drawing whose write a signal interrupts, temporaries that a killed run left, file faults while
// the models an assembly places are loaded, and external definitions whose stored names point
// outside the model's directory. Each input either converts whole or fails with its message;
// no other file is read and nothing is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/access.h"
#include "archive/archive_save.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_definitions.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path home = fs::path(MDDXF_BINARY_DIR) / "home";
const fs::path samples = fs::path(MDDXF_BINARY_DIR) / "samples";
const fs::path builder = fs::path(MDDXF_BINARY_DIR) / "tools" / "mddxf_build_model";

// The names of the directory's entries, sorted.
std::vector<std::string> entries_of(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the model of the description into the archive at path with the model builder's command.
bool built(const fs::path& description, const std::string& text, const fs::path& path) {
    testsupport::write_file(description.string(), text);
    const program_output run = program_run({{description.string(), path.string()},
                                            description.parent_path(),
                                            {},
                                            std::nullopt,
                                            builder.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0;
}

// A named pipe among the inputs once held the whole run: its open waited for a writer for ever.
// It is refused with its reason and the next input converts; the run ends with 1.
TEST(InputSafety, ANamedPipeAmongTheInputsIsRefusedAndTheNextConverts) {
    testsupport::TempDir dir("fifo.");
    ASSERT_EQ(mkfifo(dir.file("a.mdl").c_str(), 0600), 0);
    fs::copy_file(samples / "part.mdl", dir.file("b.mdl"));
    const program_output run = program_run(
        {{"M=convert", dir.file("*.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("a.mdl cannot be opened: not a regular file"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(dir.file("a.dxf")));
    EXPECT_TRUE(fs::exists(dir.file("b.dxf")));
}

// ---- Interrupted writes ----------------------------------------------------------------------

// A model of a few thousand lines.
void large_model(const testsupport::TempDir& dir) {
    std::ostringstream text;
    for (int k = 0; k < 2000; ++k) text << "line 1 1  " << k << " 0 0  " << k << " 5 0\n";
    ASSERT_TRUE(built(dir.file("big.model"), text.str(), dir.file("big.mdl")));
}

// Starts the program without waiting for it; extra holds further environment entries.
pid_t program_start(const std::vector<std::string>& arguments, const fs::path& directory,
                    const std::string& out, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> all = {MDDXF_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string home_entry = "MDDXF_HOME=" + home.string();
    std::vector<std::string> environment = program_environment({{}, {}, {}});
    environment.push_back(home_entry);
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A temporary of the drawing: big.dxf followed by a further part.
bool temporary_present(const fs::path& directory) {
    for (const std::string& name : entries_of(directory))
        if (name.rfind("big.dxf.", 0) == 0) return true;
    return false;
}

// A signal that the program handles, sent while the drawing is written (its temporary stands):
// the run ends with 1, no temporary is left (a 1 to 7 MB temporary once stayed behind after
// each) and the drawing that stood before is kept. The run stops itself inside the write, so the
// signal lands there however fast the write is.
TEST(InterruptedWrite, ASignalDuringTheWriteLeavesNoTemporary) {
    testsupport::TempDir dir("signal.");
    large_model(dir);
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        testsupport::write_file(dir.file("big.dxf"), "the drawing before\n");
        const std::string out = dir.file("out.txt");
        const pid_t pid = program_start({"M=convert", dir.file("big.mdl")}, dir.file(""), out,
                                        {"MDDXF_TEST_STOP_IN_WRITE=1"});
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << program_file_text(out);
        EXPECT_TRUE(temporary_present(dir.file("")));
        // The signal waits while the run is stopped and is taken as soon as it goes on.
        ASSERT_EQ(kill(pid, number), 0);
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << program_file_text(out);
        EXPECT_FALSE(temporary_present(dir.file(""))) << program_file_text(out);
        EXPECT_EQ(program_file_text(dir.file("big.dxf")), "the drawing before\n");
        fs::remove(out);
    }
}

// A run killed while it wrote (no handler runs) leaves its temporary; the next write of the same
// drawing removes it. A temporary of a process that still runs, and one of another drawing, stay.
TEST(InterruptedWrite, TheNextWriteRemovesTheTemporaryOfADeadWriter) {
    testsupport::TempDir dir("stale.");
    fs::copy_file(samples / "part.mdl", dir.file("part.mdl"));
    // The number of a process that has ended: a child that was waited for.
    pid_t dead = -1;
    const char* true_argv[] = {"/bin/true", nullptr};
    ASSERT_EQ(
        posix_spawn(&dead, "/bin/true", nullptr, nullptr, const_cast<char**>(true_argv), environ),
        0);
    int ignored = 0;
    ASSERT_EQ(waitpid(dead, &ignored, 0), dead);
    const std::string stale = "part.dxf." + std::to_string(dead) + ".a1B2c3";
    const std::string live = "part.dxf." + std::to_string(getpid()) + ".d4E5f6";
    const std::string other = "other.dxf." + std::to_string(dead) + ".g7H8i9";
    for (const std::string& name : {stale, live, other})
        testsupport::write_file(dir.file(name), "x");

    const program_output run = program_run(
        {{"M=convert", dir.file("part.mdl")}, dir.file(""), {{"MDDXF_HOME", home.string()}}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(dir.file(stale)));
    EXPECT_TRUE(fs::exists(dir.file(live)));
    EXPECT_TRUE(fs::exists(dir.file(other)));
    EXPECT_TRUE(fs::exists(dir.file("part.dxf")));
}

// ---- Placed models under file faults ---------------------------------------------------------

// The k-th exists check of the run fails, for every k that a run of the assembly reaches: the
// input converts whole (a check that does not concern it), or fails with no drawing. Failing the
// 5th or 6th check once drew the assembly with one placed plate missing, with exit 0.
TEST(PlacedModelFaults, AFailedExistsCheckFailsTheInputOrLosesNothing) {
    std::int32_t failed = 0;
    for (std::int32_t k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        testsupport::TempDir dir("fault.");
        for (const char* file : {"part.mdl", "assembly.mdl"})
            fs::copy_file(samples / file, dir.file(file));
        const program_output run =
            program_run({{"M=convert", dir.file("assembly.mdl")},
                         dir.file(""),
                         {{"MDDXF_HOME", home.string()},
                          {"MDDXF_FILE_OPTIONS", "fail=1500:" + std::to_string(k)}}});
        if (run.status == 0) {
            // Its base line and the four lines of each placed plate.
            EXPECT_EQ(dxf_listing::model_space_lines(dir.file("assembly.dxf")), 9u) << run.out;
            continue;
        }
        ++failed;
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_FALSE(fs::exists(dir.file("assembly.dxf"))) << run.out;
    }
    EXPECT_GT(failed, 0) << "no exists check of the placed models was reached";
}

// A read of the model file that fails, at each call of each kind of read the restore makes
// (typed reads, the buffered engine, positions, unit information): the input fails, and its
// message names the file and the file layer's reason. Such failures were once shown as "not a
// model file" or as the object stream's failure, hiding the system's error.
TEST(ReadFaults, AFailedReadNamesTheFileAndTheReason) {
    const std::int32_t ids[] = {1100, 1104, 1150, 1300, 1310, 1440};
    std::int32_t failed = 0;
    for (const std::int32_t id : ids) {
        for (const std::int32_t k : {1, 2, 3, 4, 5, 6, 12, 20}) {
            const std::string fault = std::to_string(id) + ":" + std::to_string(k);
            SCOPED_TRACE(fault);
            testsupport::TempDir dir("read.");
            fs::copy_file(samples / "part.mdl", dir.file("part.mdl"));
            const program_output run = program_run(
                {{"M=convert", dir.file("part.mdl")},
                 dir.file(""),
                 {{"MDDXF_HOME", home.string()}, {"MDDXF_FILE_OPTIONS", "fail=" + fault}}});
            if (run.status == 0) continue;  // the k-th call of that kind was never made
            ++failed;
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_FALSE(fs::exists(dir.file("part.dxf")));
            EXPECT_NE(run.out.find(dir.file("part.mdl") +
                                   ": operation failed on purpose (fault injection)"),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(run.out.find("not a model file"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("Object stream"), std::string::npos) << run.out;
        }
    }
    EXPECT_GT(failed, 20) << "too few of the reads were reached";
}

// ---- External definitions --------------------------------------------------------------------

// A model of one line and one external definition whose definition name and model file are the
// given name, saved at path (by the library's own save path, in this process).
void referring_model_save(const std::string& path, const std::string& name) {
    model_data_start();
    std::int32_t handle = model_data_test::built_model_open("line 1 1  0 0 0  5 0 0\n", path);
    ASSERT_NE(handle, 0);
    std::int32_t class_code = 63, subtype = 1;
    entity_tag reference = 0;
    entity_create_in_context(&class_code, &subtype, &reference);
    ASSERT_NE(reference, 0);
    definition_reference_record record;
    std::snprintf(record.names[0], sizeof record.names[0], "%s", name.c_str());
    std::snprintf(record.names[1], sizeof record.names[1], "%s", "outside");
    std::snprintf(record.names[2], sizeof record.names[2], "%s", name.c_str());
    definition_reference_set(reference, record);
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(static_cast<std::uint32_t>(handle), path.c_str(), &status), 0);
    input_model_close();
}

// A definition whose stored names point at a system file, outside the model's directory or at
// a device: none of them is opened (the file layer's trace of opens names only the input and the
// files the run itself reads), and the input fails with the message of the missing model.
TEST(ExternalDefinitions, AStoredNameOutsideTheModelsDirectoryIsNeverOpened) {
    testsupport::TempDir top("outside.");
    fs::create_directories(top.file("models"));
    fs::create_directories(top.file("secret"));
    fs::copy_file(samples / "part.mdl", top.file("secret/x.mdl"));
    const std::string targets[] = {"/etc/passwd", "../secret/x.mdl", "/dev/zero"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const std::string model = top.file("models/ref.mdl");
        referring_model_save(model, target);
        const std::string trace = top.file("trace.txt");
        const program_output run =
            program_run({{"M=convert", model},
                         top.file("models"),
                         {{"MDDXF_HOME", home.string()}, {"MDDXF_FILE_TRACE", trace}}});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_FALSE(fs::exists(top.file("models/ref.dxf")));
        const std::string opened = program_file_text(trace);
        EXPECT_NE(opened.find("ref.mdl"), std::string::npos) << opened;
        for (const char* outside : {"passwd", "secret", "x.mdl", "/dev/zero"})
            EXPECT_EQ(opened.find(outside), std::string::npos) << outside << " in\n" << opened;
        fs::remove(trace);
        fs::remove(model);
    }
}

}  // namespace
