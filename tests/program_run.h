// Starting the built program from an end-to-end test and collecting what it says: its exit status
// and the texts of its standard output and standard error streams. The program is started with an
// argument vector (no shell), reads its standard input from a file of the text the test gives
// (/dev/null when none), runs in the directory the test names and sees the test's environment
// with the changes the test asks for.
//
// Its two output streams go to files in a private directory of their own, not to pipes: a program
// that starts a detached child (run mode 1) would otherwise keep the pipes open after it ended.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

struct program_call {
    std::vector<std::string> arguments;  // after the program's name
    std::filesystem::path directory;     // where it runs; empty: the test's own directory
    // Changes to the test's environment: a value sets the variable, no value removes it.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::string> input = {};  // what the standard input holds; none: /dev/null
    std::string program = MDDXF_PROGRAM;    // the program started: the built program unless named
};

struct program_output {
    // The exit status; 128 + the signal's number when a signal ended the program; -1 when it
    // could not be started.
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string program_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test's environment with the call's changes, as "NAME=value" entries.
inline std::vector<std::string> program_environment(const program_call& call) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (call.environment.count(name) == 0) entries.push_back(text);
    }
    for (const auto& [name, value] : call.environment)
        if (value) entries.push_back(name + "=" + *value);
    return entries;
}

// Runs the program (the build's, MDDXF_PROGRAM, unless the call names another) and waits for it
// to end.
inline program_output program_run(const program_call& call) {
    namespace fs = std::filesystem;
    program_output run;
    std::string pattern = (fs::temp_directory_path() / "mddxf-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return run;
    const fs::path captures = pattern;
    const std::string out = (captures / "stdout.txt").string();
    const std::string err = (captures / "stderr.txt").string();
    const std::string in = call.input ? (captures / "stdin.txt").string() : "/dev/null";
    if (call.input) std::ofstream(in, std::ios::binary) << *call.input;

    std::vector<std::string> all = {call.program};
    all.insert(all.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = program_environment(call);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!call.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, call.directory.c_str());
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child)
            run.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                         : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                               : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = program_file_text(out);
    run.err = program_file_text(err);
    std::error_code ignored;
    fs::remove_all(captures, ignored);
    return run;
}
