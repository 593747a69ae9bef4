// Child programs: the argument list as the program receives it, run modes and paths, waiting,
// polling and forgetting, message and result files in the private directory, the command runs,
// and device files converted by a conversion program on reading and at close.
#include "runtime/child.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/fileunit_testing.h"
#include "runtime/machfmt.h"
#include "services/system/osfile.h"

using namespace fileunit_testing;

namespace {

// A program of the test: a shell script that lists its arguments, one a line, in the file that
// ARGS_OUT names, then runs `body` and ends with the status EXIT_WITH names (0 by default).
std::string script(const TempDir& dir, const std::string& name, const std::string& body = "") {
    const std::string path = dir.file(name);
    write_file(path,
               "#!/bin/sh\n"
               "[ -n \"$ARGS_OUT\" ] && for a in \"$@\"; do printf '%s\\n' \"$a\"; done "
               ">> \"$ARGS_OUT\"\n" +
                   body + "\nexit ${EXIT_WITH:-0}\n");
    chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        all.push_back(text.substr(from, end - from));
    return all;
}

struct run_result {
    std::int32_t status;
    std::int32_t exit_status;
    std::int32_t process_id;
};
run_result run(std::int32_t mode, const std::string& program, const std::string& argument = "") {
    const counted_string p = name(program), a = name(argument);
    run_result result{-1, -1, -1};
    child_run(&mode, &p, &a, &result.process_id, &result.exit_status, &result.status);
    return result;
}

void args_reset() {
    std::int32_t status = -1;
    child_args_reset(&status);
    ASSERT_EQ(status, 0);
}
std::int32_t arg(std::int32_t kind, const std::string& text) {
    const counted_string t = name(text);
    std::int32_t status = 0;
    return child_args_add(&kind, &t, &status);
}
std::int32_t pair(const std::string& key, const std::string& value) {
    const counted_string k = name(key), v = name(value);
    std::int32_t status = -1;
    child_args_add_pair(&k, &v, &status);
    return status;
}

class ChildPrograms : public testing::Test {
protected:
    void SetUp() override {
        layer_start();
        setenv("ARGS_OUT", dir.file("args").c_str(), 1);
        args_reset();
    }
    void TearDown() override {
        unsetenv("ARGS_OUT");
        unsetenv("EXIT_WITH");
    }
    std::vector<std::string> received() { return lines(read_file(dir.file("args"))); }

    TempDir dir{"ch."};
};

}  // namespace

TEST_F(ChildPrograms, ArgumentsReachTheProgramUnchangedOneEach) {
    // Texts that a shell would take apart or run reach the program as they are, one argument
    // each: the program is started from an argument vector.
    const std::string path = "/data/it's \"odd\" $(touch " + dir.file("ran") + ") `id` a;b";
    EXPECT_EQ(arg(2, "first"), 2);  // the first argument as it stands, whatever its kind
    EXPECT_EQ(arg(1, path), 3);
    EXPECT_EQ(arg(7, "v"), 4);  // an option
    EXPECT_EQ(pair("in", path), 0);
    EXPECT_EQ(pair("quiet", ""), 0);
    const run_result result = run(3, script(dir, "prog"));
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"first", path, "-v", "-in=" + path, "-quiet"}));
    EXPECT_FALSE(exists(dir.file("ran")));

    // Lengths: a text of 130 characters fits (130 + 2), one of 131 does not; a pair counts
    // key + value + 3.
    args_reset();
    EXPECT_EQ(arg(1, std::string(130, 'x')), 2);
    EXPECT_EQ(arg(1, std::string(131, 'x')), FILE_BAD_VALUE);
    EXPECT_EQ(pair(std::string(64, 'k'), std::string(65, 'v')), 0);
    EXPECT_EQ(pair(std::string(64, 'k'), std::string(66, 'v')), FILE_BAD_VALUE);
}

TEST_F(ChildPrograms, RunModesAndExitStatuses) {
    const std::string program = script(dir, "prog");
    struct {
        std::int32_t mode;
        std::string program;
        std::int32_t status;
    } const refused[] = {
        {0, program, FILE_BAD_VALUE},
        {6, program, FILE_BAD_VALUE},
        {100, program, FILE_BAD_VALUE},
        {303, program, FILE_BAD_VALUE},
        {-103, program, FILE_BAD_VALUE},
        {3, std::string(133, 'p'), FILE_BAD_VALUE},
        {3, dir.file("missing"), FILE_NOT_FOUND},
    };
    for (const auto& c : refused) EXPECT_EQ(run(c.mode, c.program).status, c.status) << c.mode;

    setenv("EXIT_WITH", "3", 1);
    const run_result failed = run(3, program);
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(failed.exit_status, 3);
    unsetenv("EXIT_WITH");

    // Path kind 1 looks the program up in the directory of programs; kind 4 in the current one.
    setenv("MDDXF_PROGRAMS", dir.path().c_str(), 1);
    EXPECT_EQ(run(1, "prog").status, 0);
    unsetenv("MDDXF_PROGRAMS");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(run(4, "prog").status, 0);
    std::filesystem::current_path(here);
    EXPECT_EQ(received().size(), 0u);  // no arguments were listed
}

TEST_F(ChildPrograms, PathsOfEachKind) {
    struct {
        std::int32_t mode;
        std::string program;
        std::string directory;
        std::string path;  // empty: a refusal
    } const cases[] = {
        {1, "conv", "", dir.file("conv")},
        {101, "conv", dir.path(), dir.file("conv")},  // detached: the directory argument
        {3, "ls", "", "ls"},
        {4, "tool", "", "./tool"},
        {5, "named", "", "named"},
        {5, "", "", "/bin/true"},  // the program the variable names
        {7, "x", "", ""},
    };
    setenv("MDDXF_PROGRAMS", dir.path().c_str(), 1);
    setenv("MDDXF_CHILD_PROGRAM", "/bin/true", 1);
    for (const auto& c : cases) {
        const counted_string program = name(c.program), directory = name(c.directory);
        counted_string path{};
        std::int32_t status = -1;
        child_path(&c.mode, &program, &directory, &path, &status);
        if (c.path.empty()) {
            EXPECT_EQ(status, FILE_BAD_VALUE) << c.mode;
            continue;
        }
        EXPECT_EQ(status, 0) << c.mode;
        EXPECT_EQ(text(path), c.path) << c.mode;
    }
    unsetenv("MDDXF_CHILD_PROGRAM");
    const std::int32_t self_mode = 5;
    const counted_string none{};
    counted_string path{};
    std::int32_t status = -1;
    child_path(&self_mode, &none, &none, &path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text(path).find("runtime_test"), std::string::npos) << text(path);
    unsetenv("MDDXF_PROGRAMS");
}

TEST_F(ChildPrograms, WaitPollAndForget) {
    const std::string program = script(dir, "slow", "while [ ! -e \"$GO\" ]; do sleep 0.01; done");
    setenv("GO", dir.file("go").c_str(), 1);
    setenv("EXIT_WITH", "5", 1);
    const run_result started = run(203, program);  // no waiting
    ASSERT_EQ(started.status, 0);
    EXPECT_EQ(started.exit_status, 0);
    ASSERT_GT(started.process_id, 0);
    std::int32_t status = -1;
    child_poll(&started.process_id, &status);
    EXPECT_EQ(status, 1);
    const std::int32_t all = 0;
    child_poll(&all, &status);
    EXPECT_EQ(status, 1);
    child_forget(&started.process_id, &status);
    EXPECT_EQ(status, CHILD_RUNNING);

    write_file(dir.file("go"), "");
    std::int32_t exit_status = -1;
    child_wait(&started.process_id, &exit_status, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exit_status, 5);
    child_poll(&started.process_id, &status);
    EXPECT_EQ(status, 0);
    child_forget(&started.process_id, &status);
    EXPECT_EQ(status, 0);
    child_wait(&started.process_id, &exit_status, &status);
    EXPECT_EQ(status, CHILD_UNKNOWN);
    const std::int32_t negative = -4;
    child_wait(&negative, &exit_status, &status);
    EXPECT_EQ(status, CHILD_UNKNOWN);
    child_forget(&negative, &status);  // unknown: nothing to do
    EXPECT_EQ(status, 0);
    child_refused(nullptr, &status);
    EXPECT_EQ(status, CHILD_RUNNING);
    unsetenv("GO");

    // A detached start waits only for the start.
    EXPECT_EQ(run(103, script(dir, "quick")).status, 0);
}

TEST_F(ChildPrograms, MessageAndResultFilesInAPrivateDirectory) {
    const counted_string message = name("hello");
    std::int32_t status = -1;
    child_message_write(&message, &status);
    ASSERT_EQ(status, 0);
    const char* directory = std::getenv("MDDXF_CHILD_FILES");
    ASSERT_NE(directory, nullptr);
    struct stat info {};
    ASSERT_EQ(lstat(directory, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The file's name: the process id, with the message type's extension as the file layer adds
    // it; its bytes: a counted text (32-bit length, text padded to 4).
    std::int32_t id = 0;
    process_id_get(&id, &status);
    counted_string full{};
    const counted_string base = name(std::string(directory) + "/mddxf" + std::to_string(id));
    ASSERT_EQ(os_full_name(&base, 80, &full), 0);
    EXPECT_EQ(read_file(text(full)), std::string("\5\0\0\0hello\0\0\0", 12));
    const std::string extension = text(full).substr(base.length);

    // A child program writes its result where its own process id names it; reading removes it.
    const std::string writer = script(
        dir, "writer",
        "printf '\\003\\000\\000\\000abc\\000' > \"$MDDXF_CHILD_FILES/mddxf$$" + extension + "\"");
    const run_result child = run(203, writer);
    ASSERT_EQ(child.status, 0);
    counted_string result{};
    result.length = COUNTED_STRING_CAPACITY;
    child_result_read(&child.process_id, &result, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text(result), "abc");
    EXPECT_FALSE(
        exists(std::string(directory) + "/mddxf" + std::to_string(child.process_id) + extension));
    // No file: an empty text; an unknown child: -178.
    const run_result silent = run(3, script(dir, "silent"));
    result.length = COUNTED_STRING_CAPACITY;
    child_result_read(&silent.process_id, &result, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result.length, 0);
    const std::int32_t unknown = 1;
    child_result_read(&unknown, &result, &status);
    EXPECT_EQ(status, CHILD_UNKNOWN);
}

TEST_F(ChildPrograms, CommandRuns) {
    struct {
        const char* text;
        std::int32_t status;
    } const accounts[] = {{"root", 0}, {"no-such-account-here", 1}, {"ro", 1}};
    for (const auto& c : accounts) {
        const counted_string t = name(c.text);
        std::int32_t status = -1;
        child_command_matches(&t, &status);
        EXPECT_EQ(status, c.status) << c.text;
    }
    const std::string odd = dir.file("-made $(x) `y` 'z'");
    const counted_string file = name(odd);
    std::int32_t status = -1;
    child_command_run(&file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists(odd));
}

// ---- Device files
// ---------------------------------------------------------------------------------

namespace {

// The name of a machine format other than this machine's.
std::string foreign_format_name() {
    const machine_format* table = machine_format_table();
    for (std::int32_t k = 1; k < MACHINE_FORMAT_COUNT; ++k)
        if (k != machine_format_native_index() && table[k].name != nullptr &&
            table[k].name[0] != '\0')
            return table[k].name;
    return "";
}

class DeviceFiles : public ChildPrograms {
protected:
    void SetUp() override {
        ChildPrograms::SetUp();
        // The conversion program: upper-cases -in into -out on reading, and -file in place at
        // close.
        script(
            dir, "mddxfconv",
            "for a in \"$@\"; do case \"$a\" in -in=*) in=\"${a#-in=}\";; -out=*) "
            "out=\"${a#-out=}\";; -file=*) file=\"${a#-file=}\";; esac; done\n"
            "if [ -n \"$file\" ]; then tr a-z A-Z < \"$file\" > \"$file.new\" && mv \"$file.new\" "
            "\"$file\"; else tr a-z A-Z < \"$in\" > \"$out\"; fi");
        setenv("MDDXF_PROGRAMS", dir.path().c_str(), 1);
        format = foreign_format_name();
        ASSERT_FALSE(format.empty());
    }
    void TearDown() override {
        unsetenv("MDDXF_PROGRAMS");
        unsetenv("MDDXF_DEVICE_FORMAT");
        unsetenv("MDDXF_DEVICE_FORMAT_OUT");
        ChildPrograms::TearDown();
    }
    std::string format;
};

// The first three bytes of a unit opened for reading ("" when the read fails).
std::string first_three_bytes(std::int32_t unit) {
    char bytes[3] = {};
    const std::int32_t three = 3;
    std::int32_t status = 0;
    if (file_unit_read_bytes(&unit, &three, bytes, &status) != 0) return "";
    return std::string(bytes, 3);
}

std::string native_prefix() {
    char text[MACHINE_FORMAT_NAME_SIZE] = {};
    const std::int32_t native = machine_format_native_index();
    machine_format_name(&native, text);
    return std::string(text).substr(0, 3);
}

}  // namespace

TEST_F(DeviceFiles, ReadingGoesThroughANativeCopy) {
    const std::string path = dir.file("in $(x) 'q'.dva");
    write_file(path, "abc");
    setenv("MDDXF_DEVICE_FORMAT", format.c_str(), 1);
    const std::int32_t unit = open_stream(path, 1, 21);
    ASSERT_GE(unit, 0);
    EXPECT_EQ(first_three_bytes(unit), "ABC");
    const std::vector<std::string> args = received();
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "-code=a");
    EXPECT_EQ(args[1], "-convert");
    EXPECT_EQ(args[2], "-from=" + format);
    EXPECT_EQ(args[3], "-to=" + native_prefix());
    EXPECT_EQ(args[4], "-in=" + path);
    const std::string copy = args[5].substr(5);
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_FALSE(exists(copy));  // the native copy goes at close
    EXPECT_EQ(read_file(path), "abc");
}

TEST_F(DeviceFiles, ConvertedOnlyForAForeignFormat) {
    const std::string path = dir.file("plain.dva");
    write_file(path, "abc");
    char native[MACHINE_FORMAT_NAME_SIZE] = {};
    const std::int32_t native_index = machine_format_native_index();
    machine_format_name(&native_index, native);
    struct {
        const char* value;  // null: the variable is unset
        const char* read;
    } const cases[] = {
        {nullptr, "abc"},
        {"", "abc"},
        {native, "abc"},
        // A name of no format counts as format 0, which is not this machine's.
        {"NOTAFORMAT", machine_format_native_index() == 0 ? "abc" : "ABC"},
    };
    for (const auto& c : cases) {
        if (c.value == nullptr)
            unsetenv("MDDXF_DEVICE_FORMAT");
        else
            setenv("MDDXF_DEVICE_FORMAT", c.value, 1);
        const std::int32_t unit = open_stream(path, 1, 21);
        ASSERT_GE(unit, 0);
        EXPECT_EQ(first_three_bytes(unit), c.read) << (c.value ? c.value : "unset");
        EXPECT_EQ(close_unit(unit), 0);
    }
    EXPECT_EQ(read_file(path), "abc");
}

TEST_F(DeviceFiles, WritingIsConvertedAtClose) {
    const std::string path = dir.file("out.dvb");
    setenv("MDDXF_DEVICE_FORMAT", format.c_str(), 1);
    setenv("MDDXF_DEVICE_FORMAT_OUT", format.c_str(), 1);
    const std::int32_t unit = open_stream(path, 3, 26);
    ASSERT_GE(unit, 0);
    const std::int32_t three = 3;
    std::int32_t status = 0;
    EXPECT_EQ(file_unit_write_bytes(&unit, &three, "xyz", &status), 0);
    EXPECT_TRUE(received().empty());  // nothing converted before the close
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_EQ(read_file(path), "XYZ");
    EXPECT_EQ(received(),
              (std::vector<std::string>{"-code=B", "-convert", "-from=" + native_prefix(),
                                        "-to=" + format, "-file=" + path}));

    // A device mode without a code for the close.
    const std::string other = dir.file("out.dve");
    const std::int32_t second = open_stream(other, 3, 97);
    ASSERT_GE(second, 0);
    EXPECT_EQ(close_unit(second), CHILD_NO_DEVICE_CODE);
    EXPECT_TRUE(exists(other));

    // A device unit released without the device rules leaves no record behind: its number next
    // serves an ordinary file, which closes without a conversion.
    const std::int32_t bypassed = open_stream(dir.file("bypassed.dvb"), 3, 26);
    ASSERT_GE(bypassed, 0);
    EXPECT_EQ(close_unit(bypassed, 100), 0);
    const std::int32_t ordinary = open_stream(dir.file("ordinary.txt"), 3);
    EXPECT_EQ(ordinary, bypassed);
    EXPECT_EQ(close_unit(ordinary), 0);
    EXPECT_EQ(received().size(), 5u);  // the first conversion's arguments only
}

TEST_F(DeviceFiles, AFailedConversionLeavesNoUnitAndNoCopy) {
    const std::string path = dir.file("in.dvc");
    write_file(path, "abc");
    setenv("MDDXF_DEVICE_FORMAT", format.c_str(), 1);
    setenv("EXIT_WITH", "1", 1);
    EXPECT_EQ(open_stream(path, 1, 86), CHILD_CONVERSION_FAILED);
    const std::vector<std::string> args = received();
    ASSERT_EQ(args.size(), 6u);
    EXPECT_FALSE(exists(args[5].substr(5)));
    // Every unit is free again: 20 more opens succeed.
    unsetenv("MDDXF_DEVICE_FORMAT");
    std::vector<std::int32_t> units;
    for (int k = 0; k < FILE_UNIT_COUNT; ++k) units.push_back(open_stream(path, 1));
    for (const std::int32_t unit : units) EXPECT_GE(unit, 0);
    for (const std::int32_t unit : units) close_unit(unit);
}
