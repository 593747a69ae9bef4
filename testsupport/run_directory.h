// A directory of its own for a test or benchmark process: made under the system's temporary
// directory before the first case, entered as the current directory and named by TMPDIR and
// TEST_TMPDIR, and removed with everything in it when the process ends. Log files that the code
// under test writes into the current directory, the files of testing::TempDir(),
// std::filesystem::temp_directory_path() and testsupport::TempDir, and those of the programs a
// test starts all land in it, so that a run leaves the system's temporary directory as it found
// it. ctest runs each case in a process of its own: each case has its own directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

struct RunDirectory {
    std::string path;  // empty until made
    pid_t owner = 0;   // the process that made it: forked children (death tests) leave it alone
};

inline RunDirectory& run_directory() {
    static RunDirectory directory;
    return directory;
}

inline void run_directory_remove() {
    const RunDirectory& directory = run_directory();
    if (directory.path.empty() || getpid() != directory.owner) return;
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(directory.path, ignored);
}

// Makes and enters the directory; ends the process when it cannot.
inline void run_directory_enter() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
    pattern += "/mddxf.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::fprintf(stderr, "no directory of its own under %s\n", pattern.c_str());
        std::exit(1);
    }
    run_directory() = {pattern, getpid()};
    setenv("TMPDIR", pattern.c_str(), 1);
    setenv("TEST_TMPDIR", pattern.c_str(), 1);
    std::atexit(run_directory_remove);
}

}  // namespace testsupport
