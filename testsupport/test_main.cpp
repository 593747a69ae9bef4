// Main of every test executable: each test process works in a directory of its own
// (run_directory.h), and the diagnostics are set up before the first case, as the program's
// start does, so that guards can be pushed, and the exporter's rooms are linked to each other as
// the program's start links them (exporter_links_install), and so are the entity database and
// the rooms above it (library_links_install). Started as a case server
// (case_server.h), the executable serves cases until idle, and each case's forked process goes on
// from here as a process started for that case alone would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/run/exporter.h"
#include "runtime/log.h"
#include "startup/startup.h"
#include "testsupport/case_server.h"
#include "testsupport/run_directory.h"

int main(int argc, char** argv) {
    std::vector<std::string> case_args;
    std::vector<char*> case_argv;
    if (testsupport::case_server_requested()) {
        testsupport::case_server_run(case_args);
        for (std::string& arg : case_args) case_argv.push_back(arg.data());
        case_argv.push_back(nullptr);
        argc = static_cast<int>(case_args.size());
        argv = case_argv.data();
    }
    testing::InitGoogleTest(&argc, argv);
    testsupport::run_directory_enter();
    diag_setup();
    exporter_links_install();
    library_links_install();
    return RUN_ALL_TESTS();
}
